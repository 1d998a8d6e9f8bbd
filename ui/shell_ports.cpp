#include "ui/shell_ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <cstdlib>

namespace pelkora {
namespace {

class SystemWindow : public WindowShell {
 public:
  bool TrayAvailable() override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  std::optional<QString> PickSoundFile(QFileDialog& dialog) override {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(files.first());
  }
};

class SystemProcess : public ProcessShell {
 public:
  void ShowAlreadyRunning(const QString& text) override {
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }

  void ExitProcess(int exitCode) override { std::_Exit(exitCode); }
};

}  // namespace

std::shared_ptr<WindowShell> SystemWindowShell() { return std::make_shared<SystemWindow>(); }

std::shared_ptr<ProcessShell> SystemProcessShell() { return std::make_shared<SystemProcess>(); }

}  // namespace pelkora
