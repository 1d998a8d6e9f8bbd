#include "ui/program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>

#include "net/curl_http.h"

namespace pelkora {

bool InstallChineseTranslations() {
  // Everything the program shows is Chinese, whatever the system's locale.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

Program::Program(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.clock) parts_.clock = std::make_shared<SystemClock>();
  if (!parts_.http) parts_.http = CurlHttpClientFactory();
  ExitProcess = [](int exitCode) { std::_Exit(exitCode); };
}

int Program::StartProgram() {
  InitSharedState();
  CreateMainWindow();
  QApplication::exec();
  // The window is closed (ConfirmClose let it close).
  EndProgram(0);
  return 0;
}

void Program::InitSharedState() {
  port_ = std::make_shared<QtWindowPort>();
  if (parts_.programDirectory) port_->SetProgramDirectory(*parts_.programDirectory);
  engine_ = std::make_shared<Engine>(
      Engine::Ports{port_, port_, parts_.clock, parts_.http, parts_.starter});
}

MainWindow* Program::CreateMainWindow() {
  window_ = new MainWindow(engine_, port_, parts_.clock);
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
  (*keep)->Records().RecordLock().lock();
  ReleaseSharedState();
  ExitProcess(exitCode);
}

}  // namespace pelkora
