// Pelkora: the program's entry.
//
// How the program ends. There are two ways out: the window is closed (its
// close request passes ConfirmClose, which saves the record file and asks
// when that fails), or 按钮4 is clicked (the same save and question, then
// the end at once). Both end in Program::EndProgram, on the GUI thread:
//
// 1. The record file's lock is taken and never given back. A save that a
//    worker is writing finishes first; no save starts afterwards, so no
//    record file is ever cut off by the end.
// 2. ReleaseSharedState: the window port is detached (from here on nothing
//    a worker does reaches a control; a worker waiting at a message box
//    gets No), the tray icon goes, the shell lets go of the engine.
// 3. The process ends with std::_Exit(0). Worker threads may still be
//    running, polling or sleeping; they are not waited for and end with the
//    process. No static destructor and no atexit routine runs, so nothing
//    a live worker still uses (the engine, libcurl, Qt) is destroyed under
//    it. The record file needs no flushing: every save replaced it whole
//    and atomically before its lock was let go.
#include <QApplication>

#include "net/curl_http.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/start.h"

int main(int argc, char* argv[]) {
  if (auto exitCode = pelkora::HandleCommandLine(argc, argv, pelkora::DefaultStartOutput())) {
    return *exitCode;
  }

  // libcurl's global set-up is not thread-safe: before any thread exists,
  // also those that Qt may start.
  pelkora::InitHttp();

  // Qt sees the program's name only: the command line is read above.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  QCoreApplication::setApplicationName(QStringLiteral("Pelkora"));
  // The loop ends when the window has been closed, never because the last
  // visible window went: with the window hidden in the tray, closing a
  // worker's message box must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(pelkora::ProgramIcon());

  pelkora::Program program;
  return program.StartProgram();
}
