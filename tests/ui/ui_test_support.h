// Helpers for the window tests: the fixture builds the real window on an
// engine with a fake clock and fake HTTP, with every seam of the port and
// the window answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/texts.h"
#include "engine/engine.h"
#include "tests/support/fakes.h"
#include "tests/ui/shell_fakes.h"
#include "ui/gbk.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"

namespace pelkora::testing {

// The longest wait for a condition (QTest::qWaitFor), in milliseconds.
inline constexpr int DeadlineMs = 20000;

inline QString Q(const char* gbk) { return FromGbk(gbk); }

inline DateTime EventEndValue() { return TextToDateTime(EventEnd); }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { Build(); }

  // (Re)builds port, engine and window; `directory` defaults to a fresh
  // temporary directory, `http` to clients whose every poll fails.
  void Build(std::optional<QString> directory = std::nullopt, HttpClientFactory http = {}) {
    window.reset();
    port = std::make_shared<QtWindowPort>();
    port->Directories().SetProgramDirectory(directory ? *directory
                                                      : QString::fromStdString(dir.Path()));
    // The record file stays beside the program, also in a directory that
    // does not exist (where saving fails).
    port->Directories().SetRecordDirectory(directory ? *directory
                                                     : QString::fromStdString(dir.Path()));
    port->Desktop().SetLauncher(
        [this](const DesktopActions::LaunchRequest& r) { launches.push_back(r); });
    port->Desktop().SetSoundPlayer(
        [this](const std::filesystem::path& file) { sounds.push_back(file); });
    port->Boxes().SetPresenter(
        [this](const MessageBoxes::Request& request, std::function<void(int)> answer) {
          boxes.push_back(request);
          int value = IdNo;
          if (!answers.empty()) {
            value = answers.front();
            answers.pop_front();
          }
          answer(value);
        });
    if (!http) http = FakeHttpFactory([](const Text&) { return Text(); });
    engine = std::make_shared<Engine>(Engine::Ports{port, port, clock, http, EventBaseAddress});
    window = std::make_unique<MainWindow>(engine, port, clock, shell);
    QObject::connect(window.get(), &MainWindow::exitRequested,
                     [this](int code) { endedWith.push_back(code); });
    QObject::connect(window.get(), &MainWindow::closed, [this] { ++closed; });
    window->SetupMainWindow();
    window->show();
  }

  void TearDown() override {
    window.reset();
    engine.reset();
    port.reset();
  }

  template <class T>
  T* Find(const char* name) {
    T* widget = window->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  TempDir dir;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(EventEndValue() - 3.2);
  std::shared_ptr<QtWindowPort> port;
  std::shared_ptr<Engine> engine;
  std::unique_ptr<MainWindow> window;

  std::vector<DesktopActions::LaunchRequest> launches;
  std::vector<std::filesystem::path> sounds;
  std::vector<MessageBoxes::Request> boxes;
  std::deque<int> answers;  // for the boxes in order; IdNo when none is left
  std::shared_ptr<FakeWindowShell> shell = std::make_shared<FakeWindowShell>();
  std::vector<int> endedWith;  // what exitRequested told
  int closed = 0;              // how often closed was told
};

}  // namespace pelkora::testing
