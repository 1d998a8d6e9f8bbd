// Pelkora: the program's entry.
//
// How the program ends. There are two ways out: the window is closed (its
// close request passes ConfirmClose, which saves the record file and asks
// when that fails), or 按钮4 is clicked (the same save and question). Both
// leave the event loop and end in Program::EndProgram, on the GUI thread:
//
// 1. The window is hidden and its port detached: from here on nothing a
//    worker does reaches a control, and a worker waiting at a message box
//    gets No.
// 2. The run becomes idle and the workers are woken: a sleeping worker
//    wakes at once, a transfer in progress is given up within a moment, and
//    every worker ends at its loop test. They are waited for, 2 s at most.
// 3. If a worker found a piece after the close's save, the record file is
//    saved once more. The shared state is released and main returns
//    normally, so QApplication's destructor runs (on X11 it hands the
//    clipboard, with the address copied for the last new piece, to the
//    clipboard manager).
//
// Only when a worker has not ended by the deadline does the process end
// through std::_Exit, with one line on stderr; the record file's lock is
// taken first, so no save is cut off.
#include <QApplication>
#include <utility>

#include "records/file_io.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/start.h"

int main(int argc, char* argv[]) {
  const pelkora::StartChoice choice =
      pelkora::HandleCommandLine(argc, argv, pelkora::DefaultStartOutput());
  if (choice.exitCode) return *choice.exitCode;

  // A save past a file size limit fails as a write error ("记录失败！").
  pelkora::IgnoreFileSizeSignal();

  // Qt sees the program's name only: the command line is read above.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  QCoreApplication::setApplicationName(QStringLiteral("Pelkora"));
  // Ties the window to its desktop entry (io.github.pelkora.Pelkora.desktop).
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.pelkora.Pelkora"));
  // The loop ends when the window has been closed, never because the last
  // visible window went: with the window hidden in the tray, closing a
  // worker's message box must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(pelkora::ProgramIcon());
  // Message boxes and the file dialog speak and look like the window.
  pelkora::InstallChineseTranslations();
  QApplication::setFont(pelkora::WindowFont());

  pelkora::Program::Parts parts;
  parts.eventBase = choice.eventBase;
  pelkora::Program program(std::move(parts));
  return program.StartProgram();
}
