#include "tests/support/fakes.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pelkora::testing {

void FakeWindow::Record(const std::string& kind, const Text& text) {
  {
    std::lock_guard lock(mutex_);
    journal_.push_back(kind + ":" + text);
  }
  changed_.notify_all();
}

void FakeWindow::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void FakeWindow::OnMessageBox(std::function<void(const MessageBoxCall&)> hook) {
  std::lock_guard lock(mutex_);
  boxHook_ = std::move(hook);
}

void FakeWindow::OnPendingEvents(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  pendingHook_ = std::move(hook);
}

Text FakeWindow::LastStatus() const {
  std::lock_guard lock(mutex_);
  return statuses_.empty() ? Text() : statuses_.back();
}

Text FakeWindow::LastCaption() const {
  std::lock_guard lock(mutex_);
  return captions_.empty() ? Text() : captions_.back();
}

void FakeWindow::ClearJournal() {
  std::lock_guard lock(mutex_);
  journal_.clear();
}

bool FakeWindow::WaitFor(const std::function<bool()>& predicate,
                         std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::unique_lock lock(mutex_);
  while (true) {
    lock.unlock();
    if (predicate()) return true;
    lock.lock();
    if (changed_.wait_until(lock, std::min(until, std::chrono::steady_clock::now() +
                                                      std::chrono::milliseconds(20))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= until) {
      lock.unlock();
      return predicate();
    }
  }
}

void FakeWindow::ShowStatus(const Text& text) {
  {
    std::lock_guard lock(mutex_);
    statuses_.push_back(text);
  }
  Record("status", text);
}

void FakeWindow::ShowRunCaption(const Text& caption) {
  {
    std::lock_guard lock(mutex_);
    captions_.push_back(caption);
  }
  Record("caption", caption);
}

void FakeWindow::ShowFailureCause(const Text& cause) {
  std::lock_guard lock(mutex_);
  causes_.push_back(cause);
}

void FakeWindow::ShowStatistics(const Text& line) {
  {
    std::lock_guard lock(mutex_);
    statistics_.push_back(line);
  }
  Record("stats", line);
}

void FakeWindow::SetSettingsEnabled(bool enabled) {
  {
    std::lock_guard lock(mutex_);
    enabled_.push_back(enabled);
  }
  Record("enabled", enabled ? "1" : "0");
}

int FakeWindow::ShowMessageBox(const Text& text, int flags, const Text& title) {
  MessageBoxCall call{text, flags, title};
  std::function<void(const MessageBoxCall&)> hook;
  int answer;
  {
    std::lock_guard lock(mutex_);
    boxes_.push_back(call);
    hook = boxHook_;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    } else {
      answer = defaultAnswer_;
    }
  }
  Record("box", text);
  if (hook) hook(call);
  if ((flags & MbYesNo) == 0) return IdOk;
  return answer;
}

void FakeWindow::LaunchProgram(const Text& program, const Text& argument) {
  {
    std::lock_guard lock(mutex_);
    launches_.push_back({program, argument});
  }
  Record("launch", program + " " + argument);
}

void FakeWindow::PlaySound(const Text& path) {
  {
    std::lock_guard lock(mutex_);
    sounds_.push_back(path);
  }
  Record("sound", path);
}

void FakeWindow::CopyToClipboard(const Text& address) {
  {
    std::lock_guard lock(mutex_);
    clipboard_.push_back(address);
  }
  Record("clipboard", address);
}

void FakeWindow::ShowCell(int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  const size_t index = static_cast<size_t>(row) * 3 + static_cast<size_t>(column);
  if (row >= 0 && column >= 0 && column < 3 && index < cells_.size()) cells_[index] = text;
}

void FakeWindow::ProcessPendingEvents() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    ++pendingCalls_;
    hook = pendingHook_;
  }
  if (hook) hook();
  RunPosted();
}

void FakeWindow::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
}

int FakeWindow::RunPosted() {
  int ran = 0;
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return ran;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
    ++ran;
  }
}

DateTime FakeClock::Now() {
  std::lock_guard lock(mutex_);
  return now_;
}

void FakeClock::SleepMs(int64_t milliseconds, const WakeCondition&) {
  std::function<void(int64_t)> hook;
  {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(milliseconds);
    if (milliseconds > 0) {
      now_ = DateFromLinear(LinearDate(now_) + static_cast<double>(milliseconds) / 86'400'000.0);
    }
    hook = hook_;
  }
  if (hook) hook(milliseconds);
}

void FakeClock::WakeSleepers() {
  std::lock_guard lock(mutex_);
  ++wakes_;
}

int FakeClock::Wakes() const {
  std::lock_guard lock(mutex_);
  return wakes_;
}

void FakeClock::Set(DateTime now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

void FakeClock::AdvanceSeconds(double seconds) {
  std::lock_guard lock(mutex_);
  now_ = DateFromLinear(LinearDate(now_) + seconds / 86'400.0);
}

std::vector<int64_t> FakeClock::Sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

void FakeClock::OnSleep(std::function<void(int64_t)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

SleepGate::SleepGate(FakeClock& clock) : clock_(clock) {
  clock_.OnSleep([this](int64_t) {
    std::unique_lock lock(mutex_);
    asleep_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  });
}

SleepGate::~SleepGate() {
  Release();
  clock_.OnSleep(nullptr);
}

bool SleepGate::WaitAsleep(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, deadline, [this] { return asleep_; });
}

void SleepGate::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

std::string InitialFile() {
  std::string bytes;
  for (int k = 1; k <= 28; ++k) bytes += std::to_string(k) + "、没有记录\r\n";
  return bytes;
}

void IgnoreBrokenPipes() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace pelkora::testing
