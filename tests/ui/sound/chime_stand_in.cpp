// Plays the chime's helper in the tests: "crash" ends it by SIGSEGV,
// "linger" keeps it running until it is ended; anything else ends it at once.
#include <unistd.h>

#include <csignal>
#include <string_view>

int main(int argc, char* argv[]) {
  const std::string_view what = argc == 2 ? argv[1] : "";
  if (what == "crash") {
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
  }
  if (what == "linger") {
    for (;;) pause();
  }
  return 0;
}
