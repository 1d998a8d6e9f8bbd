// Writes what `pelkora --help` prints, as the GBK bytes of HelpText(), to
// standard output: tests/man_page_test.py compares it with the manual page
// without building the window.
#include <cstdio>

#include "core/command_line.h"

int main() {
  const pelkora::Text help = pelkora::HelpText();
  return std::fwrite(help.data(), 1, help.size(), stdout) == help.size() ? 0 : 1;
}
