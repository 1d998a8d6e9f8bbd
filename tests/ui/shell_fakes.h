// The window's and the program's shells as tests answer them: what they
// were asked is recorded.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "ui/shell_ports.h"

namespace pelkora::testing {

class FakeWindowShell : public WindowShell {
 public:
  bool TrayAvailable() override { return trayAvailable; }
  std::optional<QString> PickSoundFile(QFileDialog& dialog) override {
    askedThrough = &dialog;
    return pickedFile;
  }

  bool trayAvailable = true;
  std::optional<QString> pickedFile;  // nullopt: the dialog is cancelled
  QFileDialog* askedThrough = nullptr;
};

class FakeProcessShell : public ProcessShell {
 public:
  void ShowAlreadyRunning(const QString& text) override { shown.push_back(text); }
  void ExitProcess(int exitCode) override { exits.push_back(exitCode); }

  std::vector<QString> shown;
  std::vector<int> exits;
};

}  // namespace pelkora::testing
