// The program's first step: its command line, read before anything else
// starts (libcurl, Qt). Nothing else reads the command line; Qt is given the
// program's name only.
#pragma once

#include <QString>
#include <cstdio>
#include <optional>

#include "core/text.h"

namespace pelkora {

// Where the start's words go; tests pass one that records.
class StartOutput {
 public:
  virtual ~StartOutput() = default;
  virtual void Out(const QString& text) = 0;  // standard output
  virtual void Err(const QString& text) = 0;  // standard error
  // A modal error box with `text` and `title`.
  virtual void ErrorBox(const QString& text, const QString& title) = 0;
};

// Writes to the process's standard streams in the locale's encoding and
// shows the box with Qt, when a display is there to show it on.
StartOutput& DefaultStartOutput();

// What the command line decided.
struct StartChoice {
  // The exit code when the program ends here (--help, --version: 0; an
  // argument not understood: 2, after a line on standard error and the error
  // box); nullopt when the program runs.
  std::optional<int> exitCode;
  // The event server to poll: the one given, or the configured one.
  Text eventBase;
};

StartChoice HandleCommandLine(int argc, char* argv[], StartOutput& output);

// The process's own set-up, once at the program's start: a save past the
// process's file size limit fails as a write error ("记录失败！") instead
// of ending the process (SIGXFSZ, where the platform has it).
void PrepareProcess();

// Between start.cpp and the platform's file (start_posix.cpp,
// start_windows.cpp).
namespace start {

// Makes `stream` (stdout or stderr) ready for a write.
void OpenStream(std::FILE* stream);
// Without a display, or on a platform where nobody could answer it, the box
// would stop the program for good: the line on standard error must do.
bool CanShowBox();

}  // namespace start

}  // namespace pelkora
