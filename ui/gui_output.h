// What the engine shows, handed from any thread to the window's controls.
//
// A call from any thread stores the latest value for its target (status
// text, run caption, statistics line, failure cause, each list cell) and,
// unless one is on its way, posts one flush request to the GUI thread. The
// flush applies whatever is stored at that moment, so the latest value
// always wins and the event queue stays bounded however fast the workers
// write. A request that comes within a frame of the last flush waits for
// that frame's end: at most one flush per frame, and a value stored shows
// within a frame. A call made on the GUI thread is applied at once, with
// anything still stored before it, so its order against earlier calls is
// kept. While a run is active the statistics line, which changes at every
// poll, is shown at most ten times a second, always the latest. Workers
// never touch a control.
#pragma once

#include <QPointer>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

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

  explicit GuiOutput(GuiInbox& inbox) : inbox_(inbox) {}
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

  // How many flushes have been posted to the GUI thread so far.
  int PostedFlushes() const;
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

 private:
  struct Stored {
    std::optional<Text> status, caption, statistics, failureCause;
    std::array<std::optional<Text>, std::size_t{SlotCount} * ResultTable::ColumnTotal> cells;
  };

  void Store(const std::function<void(Stored&)>& store);
  void OnFlushRequest();  // GUI thread
  // GUI thread: applies what is stored. `posted`: the flush the last
  // request asked for, after which the next output posts a new request.
  void Flush(bool posted);
  static void Apply(const Stored& stored, const Targets& targets);

  GuiInbox& inbox_;
  mutable std::mutex mutex_;  // guards the members up to postedFlushes_
  bool attached_ = false;
  Targets targets_;
  Stored stored_;
  bool flushRequested_ = false;
  int postedFlushes_ = 0;
  // GUI thread only.
  QPointer<QTimer> frameTimer_;
  QPointer<QTimer> statisticsTimer_;
  std::chrono::steady_clock::time_point lastFlush_;
  std::chrono::steady_clock::time_point lastStatistics_;
  int frameIntervalMs_ = DefaultFrameIntervalMs;
  int statisticsIntervalMs_ = DefaultStatisticsIntervalMs;
};

}  // namespace pelkora
