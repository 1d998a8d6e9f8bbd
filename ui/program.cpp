#include "ui/program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

#include "core/texts.h"
#include "net/curl_http.h"
#include "ui/gbk.h"

namespace pelkora {

bool InstallChineseTranslations() {
  // Everything the program shows is Chinese, whatever the system's locale.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  auto* translator = new QTranslator(QCoreApplication::instance());
  // Qt's own place, or beside the program (where a Windows package puts
  // them).
  for (const QString& directory :
       {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
    if (translator->load(QStringLiteral("qtbase_zh_CN"), directory)) {
      return QCoreApplication::installTranslator(translator);
    }
  }
  delete translator;
  return false;
}

Program::Program(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.clock) parts_.clock = std::make_shared<SystemClock>();
  if (!parts_.http) parts_.http = CurlHttpClientFactory();
  if (!parts_.process) parts_.process = SystemProcessShell();
}

Program::~Program() { delete window_; }

int Program::StartProgram() {
  InitSharedState();
  // One program per record file. Where the lock cannot be had at all (the
  // directory cannot be opened), the program runs as it would without it.
  instanceLock_ = std::make_unique<InstanceLock>(NativePath(engine_->Records().RecordPath()));
  if (instanceLock_->GetState() == InstanceLock::State::Taken) {
    parts_.process->ShowAlreadyRunning(FromGbk(texts::AlreadyRunning));
    EndProgram(0);
    return 0;
  }
  CreateMainWindow();
  // Until the window is closed (ConfirmClose let it close) or 按钮4 ends
  // the program; both passed the close's save.
  const int exitCode = QApplication::exec();
  EndProgram(exitCode);
  return exitCode;
}

void Program::InitSharedState() {
  port_ = std::make_shared<QtWindowPort>();
  if (parts_.programDirectory) port_->Directories().SetProgramDirectory(*parts_.programDirectory);
  engine_ = std::make_shared<Engine>(
      Engine::Ports{port_, port_, parts_.clock, parts_.http, parts_.eventBase, parts_.starter});
}

MainWindow* Program::CreateMainWindow() {
  window_ = new MainWindow(engine_, port_, parts_.clock);
  // 按钮4: the loop ends, then StartProgram ends the program.
  QObject::connect(window_, &MainWindow::exitRequested, window_,
                   [](int exitCode) { QCoreApplication::exit(exitCode); });
  QObject::connect(window_, &MainWindow::closed, window_, [] { QCoreApplication::quit(); });
  window_->SetupMainWindow();
  window_->show();
  return window_;
}

void Program::ReleaseSharedState() {
  if (window_ != nullptr) window_->RemoveTrayIcon();
  if (port_) port_->Detach();
  port_.reset();
  engine_.reset();
}

void Program::EndProgram(int exitCode) {
  if (ending_ || !engine_) return;
  ending_ = true;
  RecordFile& records = engine_->Records();
  // The table as the close's save (just before) wrote it.
  const Text savedAtClose = records.RecordBytes();
  if (window_ != nullptr) window_->hide();
  // From here on nothing a worker does reaches the window; a worker waiting
  // at a message box gets No.
  port_->Detach();
  engine_->StopWorkers();
  if (!engine_->Workers().WaitUntilNone(WorkerEndDeadline)) {
    std::fprintf(stderr,
                 "pelkora: %d worker(s) still running %lld ms after the end was asked for; "
                 "ending the process without them\n",
                 engine_->Workers().Live(), static_cast<long long>(WorkerEndDeadline.count()));
    // The engine is held on purpose and never let go: the record lock stays
    // taken until the process is gone (a save being written finishes first,
    // none starts afterwards), and a worker may still use the engine.
    auto* keep = new std::shared_ptr<Engine>(engine_);
    (*keep)->Records().RecordLock().lock();  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
    ReleaseSharedState();
    parts_.process->ExitProcess(exitCode);
    return;
  }
  // Every worker has ended and let go of the engine. A piece found after
  // the close's save is saved now.
  if (records.RecordBytes() != savedAtClose) records.SaveRecords();
  ReleaseSharedState();
}

}  // namespace pelkora
