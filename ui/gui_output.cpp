#include "ui/gui_output.h"

#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "core/texts.h"
#include "ui/fitted_label.h"
#include "ui/gbk.h"
#include "ui/gui_inbox.h"

namespace pelkora {

QString ListCellText(const Text& text) {
  // A character takes four bytes at most: these decode to more than is shown
  // whenever there is more.
  const size_t enough = 4 * static_cast<size_t>(ListCellLength + 1);
  QString shown = FromGbk(std::string_view(text).substr(0, enough));
  if (shown.size() <= ListCellLength) return shown;
  qsizetype length = ListCellLength;
  if (shown.at(length - 1).isHighSurrogate()) --length;  // not half a character
  shown.truncate(length);
  return shown + FromGbk(texts::CutMark);
}

void GuiOutput::Attach(QWidget* window, const Targets& targets) {
  frameTimer_ = new QTimer(window);
  frameTimer_->setSingleShot(true);
  frameTimer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(frameTimer_.data(), &QTimer::timeout, frameTimer_.data(),
                   [this] { Flush(true); });
  statisticsTimer_ = new QTimer(window);
  statisticsTimer_->setSingleShot(true);
  QObject::connect(statisticsTimer_.data(), &QTimer::timeout, statisticsTimer_.data(),
                   [this] { Flush(false); });
  std::lock_guard lock(mutex_);
  targets_ = targets;
  attached_ = true;
}

void GuiOutput::Detach() {
  std::lock_guard lock(mutex_);
  attached_ = false;
  targets_ = Targets();
}

int GuiOutput::PostedFlushes() const {
  std::lock_guard lock(mutex_);
  return postedFlushes_;
}

void GuiOutput::Store(const std::function<void(Stored&)>& store) {
  const bool gui = inbox_.OnGuiThread();
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    store(stored_);
    if (!gui && attached_ && !flushRequested_) {
      flushRequested_ = true;
      ++postedFlushes_;
      post = true;
    }
  }
  // Outside the lock: the workers' output never waits for the inbox.
  if (post) inbox_.Post([this] { OnFlushRequest(); });
  if (gui) Flush(false);
}

void GuiOutput::OnFlushRequest() {
  const auto sinceLast = std::chrono::steady_clock::now() - lastFlush_;
  const auto frame = std::chrono::milliseconds(frameIntervalMs_);
  if (sinceLast >= frame) {
    Flush(true);
  } else if (frameTimer_ && !frameTimer_->isActive()) {
    frameTimer_->start(
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(frame - sinceLast).count()));
  }
}

void GuiOutput::Flush(bool posted) {
  Stored stored;
  Targets targets;
  const auto now = std::chrono::steady_clock::now();
  const auto statisticsInterval = std::chrono::milliseconds(statisticsIntervalMs_);
  bool statisticsWait = false;
  {
    std::lock_guard lock(mutex_);
    if (posted) flushRequested_ = false;
    if (!attached_) return;
    std::swap(stored, stored_);
    if (posted && stored.statistics && now - lastStatistics_ < statisticsInterval &&
        targets_.runActive && targets_.runActive()) {
      stored_.statistics = std::move(stored.statistics);
      stored.statistics.reset();
      statisticsWait = true;
    }
    targets = targets_;
  }
  if (posted) lastFlush_ = now;
  if (stored.statistics) {
    lastStatistics_ = now;
    if (statisticsTimer_) statisticsTimer_->stop();  // nothing waits any more
  }
  if (statisticsWait && statisticsTimer_ && !statisticsTimer_->isActive()) {
    statisticsTimer_->start(static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(lastStatistics_ + statisticsInterval - now)
            .count()));
  }
  // Only the GUI thread deletes the controls, and they are detached first.
  Apply(stored, targets);
}

void GuiOutput::Apply(const Stored& stored, const Targets& targets) {
  // A tooltip holds the whole of a text that may be cut short.
  const auto setToolTip = [](QWidget* widget, const QString& text) {
    if (widget->toolTip() != text) widget->setToolTip(text);
  };
  if (stored.status) {
    const QString status = FromGbk(*stored.status);
    targets.status->setText(status);
    setToolTip(targets.status, status);
  }
  if (stored.caption) targets.runButton->setText(FromGbk(*stored.caption));
  if (stored.statistics) targets.statistics->setText(FromGbk(*stored.statistics));
  if (stored.failureCause && targets.showFailureCause) {
    targets.showFailureCause(FromGbk(*stored.failureCause));
  }
  for (int row = 0; row < SlotCount; ++row) {
    QTreeWidgetItem* item = targets.list->topLevelItem(row);
    for (int column = 0; column < ResultTable::ColumnTotal; ++column) {
      const std::optional<Text>& text = stored.cells[row * ResultTable::ColumnTotal + column];
      if (item == nullptr || !text) continue;
      const QString shown = ListCellText(*text);
      if (item->text(column) != shown) item->setText(column, shown);
      // An address may be longer than its column.
      const QString tip = column == AddressColumn ? shown : QString();
      if (item->toolTip(column) != tip) item->setToolTip(column, tip);
    }
  }
}

void GuiOutput::ShowStatus(const Text& text) {
  Store([&text](Stored& stored) { stored.status = text; });
}

void GuiOutput::ShowRunCaption(const Text& caption) {
  Store([&caption](Stored& stored) { stored.caption = caption; });
}

void GuiOutput::ShowStatistics(const Text& line) {
  Store([&line](Stored& stored) { stored.statistics = line; });
}

void GuiOutput::ShowFailureCause(const Text& cause) {
  Store([&cause](Stored& stored) { stored.failureCause = cause; });
}

void GuiOutput::ShowCell(int row, int column, const Text& text) {
  if (row < 0 || row >= SlotCount || column < 0 || column >= ResultTable::ColumnTotal) return;
  Store([row, column, &text](Stored& stored) {
    stored.cells[row * ResultTable::ColumnTotal + column] = text;
  });
}

}  // namespace pelkora
