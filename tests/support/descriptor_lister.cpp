// A stand-in for the desktop's opener: writes the descriptors it was started
// with, one number a line, to the file that PELKORA_DESCRIPTORS names, then
// ends with 0. Its arguments are ignored.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  std::string open;
  for (int fd = 0; fd < 4096; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) open += std::to_string(fd) + "\n";
  }
  const char* out = std::getenv("PELKORA_DESCRIPTORS");
  if (out == nullptr) return 2;
  // Written whole under another name first, so that a reader never sees a
  // part of it.
  const std::string partial = std::string(out) + ".part";
  FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return 2;
  const bool written = std::fputs(open.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written && std::rename(partial.c_str(), out) == 0 ? 0 : 2;
}
