// Plays the chime's helper in the tests, and the desktop's opener. It
// opens the file its argument names as the helper does (ui/chime_file.h)
// and does what the file holds: "crash" ends it by SIGSEGV, "linger" keeps
// it running until it is ended. Otherwise, when PELKORA_REPORT names a
// file, it writes there what it was started with: a line "fd N" for each
// descriptor it held, "argc N", and "read " followed by what its file
// holds, or "unopened" when it names none (an opener's address). The
// report is written whole under another name first, so that a reader never
// sees a part of it.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/chime_file.h"

int main(int argc, char* argv[]) {
  std::string report;
  for (int fd = 0; fd < 4096; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) report += "fd " + std::to_string(fd) + "\n";
  }
  report += "argc " + std::to_string(argc) + "\n";
  const int file = argc == 2 ? pelkora::OpenChimeFile(argv[1]) : -1;
  std::string content;
  char buffer[256];
  ssize_t got = 0;
  while (file >= 0 && (got = read(file, buffer, sizeof buffer)) > 0) content.append(buffer, got);
  if (content == "crash") {
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
  }
  if (content == "linger") {
    for (;;) pause();
  }
  report += file >= 0 ? "read " + content + "\n" : "unopened\n";
  const char* out = std::getenv("PELKORA_REPORT");
  if (out == nullptr) return 0;
  const std::string partial = std::string(out) + ".part";
  FILE* stream = std::fopen(partial.c_str(), "w");
  if (stream == nullptr) return 2;
  const bool written = std::fputs(report.c_str(), stream) >= 0;
  return std::fclose(stream) == 0 && written && std::rename(partial.c_str(), out) == 0 ? 0 : 2;
}
