// Pelkora: the program's entry. How it ends: Program::EndProgram
// (ui/program.h).
#include <QApplication>
#include <utility>

#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/start.h"

int main(int argc, char* argv[]) {
  const pelkora::StartChoice choice =
      pelkora::HandleCommandLine(argc, argv, pelkora::DefaultStartOutput());
  if (choice.exitCode) return *choice.exitCode;

  pelkora::PrepareProcess();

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
