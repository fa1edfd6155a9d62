// read_floor: the least reading a check of many small cases must do, for
// timing --check against. Opens, reads (64 kB at most) and closes each
// .i.in and .i.out of the current directory, i = 1..T, the cases split
// among THREADS threads in contiguous ranges; says nothing but errors.
// With "own", each thread opens its files in a table of descriptors of
// its own (Linux), as the check's workers do with many small files.
//
//   read_floor T THREADS [own]
//
// POSIX only: the floor of the Linux build.

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

bool read_one(const char* name) {
  static thread_local char buf[64 * 1024];
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(name);
    return false;
  }
  bool ok = read(fd, buf, sizeof buf) >= 0;
  if (!ok) std::perror(name);
  close(fd);
  return ok;
}

void read_cases(long first, long last, bool& ok) {
  char name[32];
  for (long i = first; i <= last; i++) {
    std::snprintf(name, sizeof name, ".%ld.in", i);
    ok = read_one(name) && ok;
    std::snprintf(name, sizeof name, ".%ld.out", i);
    ok = read_one(name) && ok;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool own = argc == 4 && std::string(argv[3]) == "own";
  if (argc != 3 && !own) {
    std::fputs("usage: read_floor T THREADS [own]\n", stderr);
    return 2;
  }
  const long total = std::atol(argv[1]);
  const long threads = std::atol(argv[2]);
  if (total < 0 || threads < 1) {
    std::fputs("read_floor: T must be 0.., THREADS 1..\n", stderr);
    return 2;
  }
  std::vector<std::thread> pool;
  std::vector<char> ok(static_cast<size_t>(threads), 1);
  for (long t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
#ifdef __linux__
      if (own && unshare(CLONE_FILES) != 0) std::perror("unshare");
#endif
      bool fine = true;
      read_cases(total * t / threads + 1, total * (t + 1) / threads, fine);
      ok[static_cast<size_t>(t)] = fine;
    });
  for (std::thread& t : pool) t.join();
  for (char fine : ok)
    if (!fine) return 1;
  return 0;
}
