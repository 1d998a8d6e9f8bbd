// Fakes of the platform ports for tests: a window that records what it is
// told and answers message boxes from a script, a clock that never really
// sleeps, and HTTP clients that answer from a function.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/ports.h"
#include "tests/support/test_files.h"

namespace pelkora::testing {

struct MessageBoxCall {
  Text text;
  int flags = 0;
  Text title;
};

struct LaunchCall {
  Text program;
  Text argument;
};

class FakeWindow : public WindowPort, public WindowGuiPort {
 public:
  // Settings (any thread).
  void SetThreadCount(const Text& t) { Set(threadCount_, t); }
  void SetDelay(const Text& t) { Set(delay_, t); }
  void SetMessageOnNew(bool v) { Set(messageOnNew_, v); }
  void SetSoundOnNew(bool v) { Set(soundOnNew_, v); }
  void SetOpenOnNew(bool v) { Set(openOnNew_, v); }
  void SetSoundFile(const Text& t) { Set(soundFile_, t); }
  void SetProgramDirectory(const Text& t) { Set(programDirectory_, t); }
  // Empty: the program's directory.
  void SetRecordDirectory(const Text& t) { Set(recordDirectory_, t); }
  void SetSelectedRow(int row) { Set(selectedRow_, row); }
  // Answer to every message box with no scripted answer left.
  void SetDefaultAnswer(int answer) { Set(defaultAnswer_, answer); }
  void QueueAnswer(int answer);
  // Called inside ShowMessageBox before it answers (on the caller's thread).
  void OnMessageBox(std::function<void(const MessageBoxCall&)> hook);
  // Called for each ProcessPendingEvents.
  void OnPendingEvents(std::function<void()> hook);

  // What the window was told.
  std::vector<Text> Statuses() const { return Get(statuses_); }
  Text LastStatus() const;
  std::vector<Text> Captions() const { return Get(captions_); }
  Text LastCaption() const;
  std::vector<Text> StatisticsLines() const { return Get(statistics_); }
  // Every failure cause shown, the clearing empty text included.
  std::vector<Text> FailureCauses() const { return Get(causes_); }
  std::vector<MessageBoxCall> MessageBoxes() const { return Get(boxes_); }
  std::vector<LaunchCall> Launches() const { return Get(launches_); }
  std::vector<Text> Sounds() const { return Get(sounds_); }
  std::vector<Text> ClipboardCopies() const { return Get(clipboard_); }
  // The cells as last shown (84 texts, row by row).
  std::vector<Text> ShownCells() const { return Get(cells_); }
  std::vector<bool> SettingsEnabledChanges() const { return Get(enabled_); }
  int PendingEventCalls() const { return Get(pendingCalls_); }
  // Every output call in order, as "kind:text" (status, caption, box,
  // launch, sound, clipboard, stats).
  std::vector<std::string> Journal() const { return Get(journal_); }
  void ClearJournal();

  // Blocks until `predicate` holds (checked after each output) or the
  // deadline passes; returns whether it holds.
  bool WaitFor(const std::function<bool()>& predicate,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));

  // WindowPort.
  void ShowStatus(const Text& text) override;
  void ShowRunCaption(const Text& caption) override;
  void ShowStatistics(const Text& line) override;
  void ShowCell(int row, int column, const Text& text) override;
  void ShowFailureCause(const Text& cause) override;
  Text ThreadCountText() override { return Get(threadCount_); }
  Text DelayText() override { return Get(delay_); }
  bool MessageOnNewPiece() override { return Get(messageOnNew_); }
  bool SoundOnNewPiece() override { return Get(soundOnNew_); }
  bool OpenOnNewPiece() override { return Get(openOnNew_); }
  Text SoundFileText() override { return Get(soundFile_); }
  int ShowMessageBox(const Text& text, int flags, const Text& title) override;
  void LaunchProgram(const Text& program, const Text& argument) override;
  void PlaySound(const Text& path) override;
  void CopyToClipboard(const Text& address) override;
  Text ProgramDirectory() override { return Get(programDirectory_); }
  Text RecordDirectory() override {
    const Text directory = Get(recordDirectory_);
    return directory.empty() ? ProgramDirectory() : directory;
  }

  // WindowGuiPort.
  void ProcessPendingEvents() override;
  int SelectedRow() override { return Get(selectedRow_); }
  void SetSettingsEnabled(bool enabled) override;
  // Queued; run by RunPosted() (as the event loop would, after the handler
  // that posted) and by ProcessPendingEvents.
  void Post(std::function<void()> task) override;
  // Runs the posted tasks, also those they post; returns how many ran.
  int RunPosted();

 private:
  template <class T>
  T Get(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  template <class T, class V>
  void Set(T& field, const V& value) {
    std::lock_guard lock(mutex_);
    field = value;
  }
  void Record(const std::string& kind, const Text& text);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Text threadCount_ = "2";
  Text delay_ = "0";
  bool messageOnNew_ = false;
  bool soundOnNew_ = false;
  bool openOnNew_ = false;
  Text soundFile_ = "canyon.mp3";
  Text programDirectory_ = "/tmp";
  Text recordDirectory_;
  int selectedRow_ = -1;
  int defaultAnswer_ = IdNo;
  std::deque<int> answers_;
  std::function<void(const MessageBoxCall&)> boxHook_;
  std::function<void()> pendingHook_;
  std::deque<std::function<void()>> posted_;
  std::vector<Text> statuses_, captions_, statistics_, sounds_, clipboard_, causes_;
  std::vector<Text> cells_ = std::vector<Text>(84);
  std::vector<MessageBoxCall> boxes_;
  std::vector<LaunchCall> launches_;
  std::vector<bool> enabled_;
  std::vector<std::string> journal_;
  int pendingCalls_ = 0;
};

// A clock whose time is set by the test. SleepMs does not sleep: it records
// the request and moves the time on by it (and runs an optional hook).
class FakeClock : public Clock {
 public:
  explicit FakeClock(DateTime start = 38760.0) : now_(start) {}  // 2006-02-12
  DateTime Now() override;
  void SleepMs(int64_t milliseconds, const WakeCondition& wakeWhen = {}) override;
  void WakeSleepers() override;
  int Wakes() const;
  void Set(DateTime now);
  void AdvanceSeconds(double seconds);
  std::vector<int64_t> Sleeps() const;
  void OnSleep(std::function<void(int64_t)> hook);

 private:
  mutable std::mutex mutex_;
  DateTime now_;
  std::vector<int64_t> sleeps_;
  int wakes_ = 0;
  std::function<void(int64_t)> hook_;
};

// Holds every sleep of a FakeClock until Release(): a worker then stays in
// its delay for as long as the test needs. Releases itself when destroyed.
class SleepGate {
 public:
  explicit SleepGate(FakeClock& clock);
  ~SleepGate();
  SleepGate(const SleepGate&) = delete;
  SleepGate& operator=(const SleepGate&) = delete;

  // Waits until a worker has entered its sleep; false at the deadline.
  bool WaitAsleep(std::chrono::milliseconds deadline = std::chrono::seconds(20));
  // Lets the sleeping workers go on, and every later sleep pass.
  void Release();

 private:
  FakeClock& clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asleep_ = false;
  bool released_ = false;
};

// HTTP answered by a function of the url (called on the worker's thread),
// and, when given, by a function that says how each exchange ended (a
// successful one otherwise).
class FakeHttp : public HttpClient {
 public:
  using Responder = std::function<Text(const Text& url)>;
  using OutcomeSource = std::function<HttpOutcome()>;
  explicit FakeHttp(Responder responder, OutcomeSource outcome = {})
      : responder_(std::move(responder)), outcome_(std::move(outcome)) {}
  Text Get(const Text& url) override {
    last_ = outcome_ ? outcome_() : HttpOutcome();
    return responder_(url);
  }
  HttpOutcome LastOutcome() const override { return last_; }

 private:
  Responder responder_;
  OutcomeSource outcome_;
  HttpOutcome last_;
};

inline HttpClientFactory FakeHttpFactory(FakeHttp::Responder responder,
                                         FakeHttp::OutcomeSource outcome = {}) {
  return [responder, outcome] { return std::make_unique<FakeHttp>(responder, outcome); };
}

// A write to a connection the other end has closed fails instead of ending
// the process (the in-process test servers meet clients that give up).
void IgnoreBrokenPipes();

// The record file saved from a fresh table: 28 lines "k、没有记录".
std::string InitialFile();

}  // namespace pelkora::testing
