#include "ui/program.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

#include "core/curl_http.h"
#include "core/texts.h"
#include "ui/gbk.h"

namespace pelkora {

Program::Program(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.clock) parts_.clock = std::make_shared<SystemClock>();
  if (!parts_.http) parts_.http = CurlHttpClientFactory();
  ExitProcess = [](int exitCode) { std::_Exit(exitCode); };
  ShowAlreadyRunning = [](const QString& text) {
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
}

int Program::StartProgram() {
  InitSharedState();
  // One program per record file. Where the lock cannot be had at all (the
  // directory cannot be opened), the program runs as it would without it.
  instanceLock_ = std::make_unique<InstanceLock>(NativePath(engine_->Records.RecordPath()));
  if (instanceLock_->GetState() == InstanceLock::State::Taken) {
    ShowAlreadyRunning(FromGbk(texts::AlreadyRunning));
    EndProgram(0);
    return 0;
  }
  CreateMainWindow();
  QApplication::exec();
  // The window is closed (ConfirmClose let it close).
  EndProgram(0);
  return 0;
}

void Program::InitSharedState() {
  port_ = std::make_shared<QtWindowPort>();
  if (parts_.programDirectory) port_->SetProgramDirectory(*parts_.programDirectory);
  engine_ = std::make_shared<Engine>(port_, parts_.clock, parts_.http);
}

MainWindow* Program::CreateMainWindow() {
  window_ = new MainWindow(engine_, port_, parts_.starter);
  window_->ProgramEnder = [this](int exitCode) { EndProgram(exitCode); };
  window_->OnClosed = [] { QCoreApplication::quit(); };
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
  // The engine is held here on purpose and never let go: the record lock
  // below stays taken until the process is gone, and a worker may still
  // hold the engine as well.
  auto* keep = new std::shared_ptr<Engine>(engine_);
  (*keep)->Records.RecordLock().lock();
  ReleaseSharedState();
  ExitProcess(exitCode);
}

}  // namespace pelkora
