// The program's shell: it creates the shared state and the window, runs the
// event loop and ends the program. How the end works is told in main.cpp.
#pragma once

#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/engine.h"
#include "records/instance_lock.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"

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

  // Shows the message box of a second start (a QMessageBox by default).
  std::function<void(const QString& text)> ShowAlreadyRunning;

  // The window port and the engine, which holds the table, the statistics,
  // the record file, SortDirections (all false) and SortAllowed (false).
  void InitSharedState();
  // Creates MainWindow, runs its set-up (the created event) and shows it.
  MainWindow* CreateMainWindow();
  // At the program's end: the window is no longer touched by anyone, its
  // tray icon goes, and the shell lets go of the engine.
  void ReleaseSharedState();
  // Every way out of the program ends here, on the GUI thread, after the
  // close's save: the window goes, the workers are stopped and waited for
  // (WorkerEndDeadline at most), the record file is saved once more if the
  // table changed since the close's save, and the shared state is
  // released; the caller then returns from main. Only when a worker does
  // not end in time does the process end through ExitProcess, with one
  // line on stderr.
  void EndProgram(int exitCode);

  static constexpr std::chrono::milliseconds WorkerEndDeadline{2000};

  // Ends the process at once (the fallback above). std::_Exit by default;
  // tests record the call instead.
  std::function<void(int)> ExitProcess;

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
