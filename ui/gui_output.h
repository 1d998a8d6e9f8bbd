// What the engine shows, handed from any thread to the window's controls.
//
// A call from any thread publishes the latest value for its target (status
// text, run caption, statistics line, failure cause, each list cell); a
// flush on the GUI thread applies whatever has been published at that
// moment, so the latest value always wins and the event queue stays
// bounded however fast the workers write. At most one flush per frame, and
// a value published shows within a frame: while output keeps coming the GUI
// thread looks again a frame after each flush, by its own timer; the first
// output after a frame without any posts one request through the inbox,
// which flushes at once or at the end of the frame of the last flush. A
// call made on the GUI thread is applied at once, with anything published
// before it, so its order against earlier calls is kept. While a run is
// active (the engine tells) the statistics line, which changes at every
// poll, is shown at most ten times a second, always the latest. Workers
// never touch a control.
//
// A publishing call waits neither for another worker nor for the GUI
// thread. It holds one of MailboxTotal mailboxes for the length of the call
// (its thread's own first; one that another call holds is passed over),
// writes its value into the mailbox's batch and puts the batch back with an
// atomic store. Every value carries a number from its target's publish
// sequence: of two values for a target, the one with the higher number is
// the latest. A flush takes each mailbox's batch with an atomic exchange,
// leaves an empty spare in its place for the mailbox's next call, and keeps
// for each target the value with the highest number; the batches it read
// are the next flush's spares. In a steady run nobody allocates (each side
// writes its texts into rooms it keeps) and nobody frees.
#pragma once

#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/result_table.h"
#include "core/text.h"

class QPushButton;
class QTimer;
class QTreeWidget;
class QWidget;

namespace pelkora {

class FittedLabel;
class GuiInbox;

// What a list cell (and its tooltip) shows of a cell's text: all of it up to
// ListCellLength characters, else that many and a cut mark. The column
// elides it anyway; an address may be as long as a reply (a megabyte), and
// every paint of the list would lay all of it out.
inline constexpr qsizetype ListCellLength = 2048;
QString ListCellText(const Text& text);

class GuiOutput {
 public:
  // The controls shown to; they belong to the window.
  struct Targets {
    FittedLabel* status = nullptr;  // part 0 of 状态条1
    QPushButton* runButton = nullptr;
    FittedLabel* statistics = nullptr;
    QTreeWidget* list = nullptr;
    // Shows a failure cause beside the status texts (empty: none).
    std::function<void(const QString& cause)> showFailureCause;
    // Whether a run is active, as the engine holds it; none: never.
    std::function<bool()> runActive;
  };

  explicit GuiOutput(GuiInbox& inbox);
  ~GuiOutput();
  GuiOutput(const GuiOutput&) = delete;
  GuiOutput& operator=(const GuiOutput&) = delete;

  // GUI thread, once the controls exist; the frame timer is a child of
  // `window`.
  void Attach(QWidget* window, const Targets& targets);
  // Any thread; nothing is shown afterwards.
  void Detach();

  // Any thread.
  void ShowStatus(const Text& text);
  void ShowRunCaption(const Text& caption);
  void ShowStatistics(const Text& line);
  void ShowCell(int row, int column, const Text& text);
  void ShowFailureCause(const Text& cause);

  // How many flushes the GUI thread has been asked for so far: by a request
  // posted when output comes after a quiet frame, or by its frame timer
  // while output keeps coming.
  int PostedFlushes() const { return postedFlushes_.load(); }
  // The shortest time between two posted flushes: a little over one frame
  // of a 60 Hz display, so never more than 60 flushes a second.
  static constexpr int DefaultFrameIntervalMs = 17;
  // GUI thread; tests stretch the frame to see a flush wait for its end.
  void SetFrameIntervalMs(int milliseconds) { frameIntervalMs_ = milliseconds; }
  // While a run is active, the statistics line changes at every poll: the
  // workers' flushes show it at most once in this time, always the latest,
  // which a timer shows at the interval's end. Once the run has ended, or
  // at a call on the GUI thread, it shows with the next flush.
  static constexpr int DefaultStatisticsIntervalMs = 100;
  // GUI thread; tests stretch the interval.
  void SetStatisticsIntervalMs(int milliseconds) { statisticsIntervalMs_ = milliseconds; }

  // Mailboxes: more than the calls that publish at the same moment (the
  // most workers a run starts, 99, those of a stopped run still ending, the
  // GUI thread), so that a call that finds its own held soon finds another.
  static constexpr int MailboxTotal = 256;

 private:
  // What a value is shown on: the four controls, then the list's cells row
  // by row.
  enum Target : int {
    StatusTarget,
    CaptionTarget,
    StatisticsTarget,
    FailureCauseTarget,
    CellTarget
  };
  static constexpr int TargetTotal = CellTarget + SlotCount * ResultTable::ColumnTotal;

  // The values published into a mailbox since the GUI thread last took it,
  // each with its number in its target's publish sequence. Which targets,
  // and the controls' numbers, share the batch's first cache line: a flush
  // reads them to pick the latest values, and the texts of those alone.
  struct alignas(64) Batch {
    std::bitset<TargetTotal> published;
    std::array<uint64_t, TargetTotal> sequences{};
    std::array<Text, TargetTotal> texts;
  };
  // Each on a cache line of its own, so that the calls of different workers
  // do not share one.
  struct alignas(64) Mailbox {
    std::atomic<bool> claimed{false};    // by a call, while it publishes
    std::atomic<Batch*> mail{nullptr};   // published, for the GUI thread
    std::atomic<Batch*> spare{nullptr};  // an empty one from the GUI thread, for a call
  };
  class Claim;

  void Publish(int target, const Text& text);
  void OnFlushRequest();  // GUI thread
  // GUI thread: applies what has been published. `posted`: a flush asked
  // for by a request or the frame timer, after which a frame without output
  // lets the next output post a request again.
  void Flush(bool posted);
  bool Collect();  // GUI thread: takes every mailbox's batch; false: there was none
  void Apply(bool holdStatistics);  // GUI thread
  const Text* TakeNew(int target);  // GUI thread: the value not yet shown, once

  GuiInbox& inbox_;
  const std::unique_ptr<Mailbox[]> mailboxes_;
  // The publish sequences: one for each control, one for all the cells (a
  // cell's changes come in order, under the table's lock). Each on a cache
  // line of its own: the status and the statistics line are numbered at
  // every poll.
  struct alignas(64) Sequence {
    std::atomic<uint64_t> last{0};
  };
  const std::unique_ptr<Sequence[]> sequences_;
  std::atomic<bool> attached_{false};
  // A flush is on its way: posted, or the frame timer's.
  std::atomic<bool> flushDue_{false};
  std::atomic<int> postedFlushes_{0};
  // GUI thread only.
  Targets targets_;
  struct Latest {
    uint64_t sequence = 0;
    Text text;
    bool shown = true;
  };
  std::array<Latest, TargetTotal> latest_;  // for each target
  // Batches that no mailbox holds: each mailbox a flush takes a batch from
  // gets a spare from here, and the batch comes back here once read.
  std::vector<Batch*> pool_;
  QPointer<QTimer> frameTimer_;
  QPointer<QTimer> statisticsTimer_;
  std::chrono::steady_clock::time_point lastFlush_;
  std::chrono::steady_clock::time_point lastStatistics_;
  int frameIntervalMs_ = DefaultFrameIntervalMs;
  int statisticsIntervalMs_ = DefaultStatisticsIntervalMs;
};

}  // namespace pelkora
