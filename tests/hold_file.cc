// hold_file: for the Windows tests, holds a file open with no sharing, as
// a virus scanner or an editor may, so that it can be neither renamed nor
// deleted meanwhile.
//
//   hold_file NAME MILLISECONDS   (-1: until killed)
//
// Says "held" on standard output once the file is open.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: hold_file NAME MILLISECONDS\n", stderr);
    return 2;
  }
  HANDLE h = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  long ms = std::strtol(argv[2], nullptr, 10);
  Sleep(ms < 0 ? INFINITE : static_cast<DWORD>(ms));
  CloseHandle(h);
  return 0;
}
