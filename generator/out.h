#ifndef GENERATOR_OUT_H_
#define GENERATOR_OUT_H_

#include <cstddef>
#include <cstdio>
#include <string>

// Writes one case file safely: everything goes to a temporary file beside
// it, which replaces the real name only once it is complete, flushed and
// closed. A failed write leaves an earlier file of that name as it was.
struct Out {
  FILE* fp = nullptr;
  char name[32];       // the final name, for messages
  char temp[40];       // where the text goes until out_commit
  std::string reason;  // why it failed, once it has
  size_t len = 0;
  char buf[1 << 16];
};

// Starts writing name (shorter than 32 bytes). Returns false, with o.reason
// set, when the temporary file cannot be created.
bool out_open(Out& o, const char* name);

// Appends text. A write error is remembered and reported by out_commit.
void out_write(Out& o, const char* s, size_t n);
void out_int(Out& o, int v);
void out_drain(Out& o);  // hands the buffer to the file
inline void out_char(Out& o, char c) {
  if (o.len == sizeof o.buf) out_drain(o);
  o.buf[o.len++] = c;
}

// Flushes and closes the temporary file and renames it over the final name.
// On any failure removes the temporary file, sets o.reason and returns false.
bool out_commit(Out& o);

#endif  // GENERATOR_OUT_H_
