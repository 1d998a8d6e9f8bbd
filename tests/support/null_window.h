// A window port for the tests, the benchmarks and the fuzz targets alike
// (no test framework needed).
#pragma once

#include <functional>
#include <utility>

#include "core/ports.h"

namespace pelkora::testing {

// A window that shows nothing and never asks: the engine on its own.
class NullWindow : public WindowPort, public WindowGuiPort {
 public:
  NullWindow(Text threadCount, Text delay, Text programDirectory)
      : threadCount_(std::move(threadCount)),
        delay_(std::move(delay)),
        directory_(std::move(programDirectory)) {}
  void ShowStatus(const Text&) override {}
  void ShowRunCaption(const Text&) override {}
  void ShowStatistics(const Text&) override {}
  void ShowCell(int, int, const Text&) override {}
  void ShowFailureCause(const Text&) override {}
  Text ThreadCountText() override { return threadCount_; }
  Text DelayText() override { return delay_; }
  bool MessageOnNewPiece() override { return false; }
  bool SoundOnNewPiece() override { return false; }
  bool OpenOnNewPiece() override { return false; }
  Text SoundFileText() override { return Text(); }
  int ShowMessageBox(const Text&, int, const Text&) override { return IdNo; }
  void LaunchProgram(const Text&, const Text&) override {}
  void PlaySound(const Text&) override {}
  void CopyToClipboard(const Text&) override {}
  Text ProgramDirectory() override { return directory_; }
  void ProcessPendingEvents() override {}
  int SelectedRow() override { return -1; }
  void SetSettingsEnabled(bool) override {}
  void Post(std::function<void()> task) override { task(); }

 private:
  const Text threadCount_, delay_, directory_;
};

}  // namespace pelkora::testing
