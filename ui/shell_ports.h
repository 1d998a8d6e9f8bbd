// What the window and the program ask of the desktop and the process around
// them, passed to their constructors: the system's own by default, a fake
// that records in the tests.
#pragma once

#include <QString>
#include <memory>
#include <optional>

class QFileDialog;

namespace pelkora {

class WindowShell {
 public:
  virtual ~WindowShell() = default;
  // Whether a notification area exists to hide into.
  virtual bool TrayAvailable() = 0;
  // Asks for the MP3 file through `dialog` (the window's 通用对话框1): its
  // full path, or nullopt when cancelled.
  virtual std::optional<QString> PickSoundFile(QFileDialog& dialog) = 0;
};

class ProcessShell {
 public:
  virtual ~ProcessShell() = default;
  // Shows the message box of a second start.
  virtual void ShowAlreadyRunning(const QString& text) = 0;
  // Ends the process at once: the fallback of Program::EndProgram.
  virtual void ExitProcess(int exitCode) = 0;
};

// The system's: the tray Qt finds, the file dialog; a QMessageBox and
// std::_Exit.
std::shared_ptr<WindowShell> SystemWindowShell();
std::shared_ptr<ProcessShell> SystemProcessShell();

}  // namespace pelkora
