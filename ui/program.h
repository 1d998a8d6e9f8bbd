// The program's shell: it creates the shared state and the window, runs the
// event loop and ends the program (EndProgram tells how).
#pragma once

#include <QString>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/engine.h"
#include "records/instance_lock.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"
#include "ui/shell_ports.h"

namespace pelkora {

// Qt's own texts (dialog buttons, the file dialog) in Chinese, from Qt's
// translations (qtbase_zh_CN). Returns whether they were found.
bool InstallChineseTranslations();

class Program {
 public:
  struct Parts {
    std::shared_ptr<Clock> clock;       // SystemClock when empty
    HttpClientFactory http;             // libcurl clients when empty
    RunControl::ThreadStarter starter;  // detached std::threads when empty
    // The program's directory as the file system names it; the
    // executable's when empty.
    std::optional<std::filesystem::path> programDirectory;
    // The event server to poll, as the start decided it (HandleCommandLine).
    // Required.
    Text eventBase;
    // The box of a second start and the process's fallback end; the
    // system's when empty.
    std::shared_ptr<ProcessShell> process;
  };

  explicit Program(Parts parts);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The whole life of the program: the shared state, the window, the event
  // loop until the window is closed or 按钮4 ends it, then EndProgram.
  // Needs a running QApplication. Returns the exit code, 0. When another
  // program already runs in the same directory (it holds the record file's
  // lock), a message box says so and the program ends with exit code 0
  // before any window shows.
  int StartProgram();

  // The window port and the engine, which holds the table, the statistics,
  // the record file, SortDirections (all false) and SortAllowed (false).
  void InitSharedState();
  // Creates MainWindow, runs its set-up (the created event) and shows it.
  MainWindow* CreateMainWindow();
  // At the program's end: the window is no longer touched by anyone, its
  // tray icon goes, and the shell lets go of the engine.
  void ReleaseSharedState();
  // How the program ends. There are two ways out: the window is closed (its
  // close request passes ConfirmClose, which saves the record file and
  // asks when that fails), or 按钮4 is clicked (the same save and
  // question). Both leave the event loop and end here, on the GUI thread:
  //
  // 1. The window is hidden and its port detached: from here on nothing a
  //    worker does reaches a control, and a worker waiting at a message
  //    box gets No.
  // 2. The run becomes idle and the workers are woken: a sleeping worker
  //    wakes at once, a transfer in progress is given up within a moment,
  //    and every worker ends at its loop test. They are waited for,
  //    WorkerEndDeadline at most.
  // 3. If a worker found a piece after the close's save, the record file
  //    is saved once more. The shared state is released and main returns
  //    normally, so QApplication's destructor runs (on X11 it hands the
  //    clipboard, with the address copied for the last new piece, to the
  //    clipboard manager).
  //
  // Only when a worker has not ended by the deadline does the process end
  // through the ProcessShell's ExitProcess, with one line on stderr; the
  // record file's lock is taken first, so no save is cut off.
  void EndProgram(int exitCode);

  static constexpr std::chrono::milliseconds WorkerEndDeadline{2000};

  std::shared_ptr<Engine> GetEngine() const { return engine_; }
  std::shared_ptr<QtWindowPort> Port() const { return port_; }
  MainWindow* Window() const { return window_; }

 private:
  Parts parts_;
  std::shared_ptr<QtWindowPort> port_;
  std::shared_ptr<Engine> engine_;
  MainWindow* window_ = nullptr;
  std::unique_ptr<InstanceLock> instanceLock_;  // held until the process ends
  bool ending_ = false;
};

}  // namespace pelkora
