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

namespace {

// The mailbox a thread tries first: threads take turns, so that the
// workers of a run start on mailboxes of their own.
unsigned FirstMailbox() {
  static std::atomic<unsigned> next{0};
  thread_local const unsigned first = next.fetch_add(1, std::memory_order_relaxed);
  return first;
}

}  // namespace

// A mailbox held for one call: claimed at its start, its batch put back and
// the mailbox let go at its end, also when the call fails.
class GuiOutput::Claim {
 public:
  explicit Claim(Mailbox* mailboxes) {
    for (unsigned i = FirstMailbox();; ++i) {
      Mailbox& mailbox = mailboxes[i % MailboxTotal];
      if (!mailbox.claimed.load(std::memory_order_relaxed) &&
          !mailbox.claimed.exchange(true, std::memory_order_acquire)) {
        mailbox_ = &mailbox;
        break;
      }
    }
  }
  ~Claim() {
    // Before the caller looks whether a flush is on its way (Publish).
    if (batch_ != nullptr) mailbox_->mail.store(batch_);
    mailbox_->claimed.store(false, std::memory_order_release);
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  // The mailbox's batch: what the GUI thread has not taken yet, else the
  // spare it left, else (the spare taken by a call while the GUI thread
  // reads the batch it took) a new one.
  Batch& Take() {
    batch_ = mailbox_->mail.exchange(nullptr, std::memory_order_acquire);
    if (batch_ == nullptr) batch_ = mailbox_->spare.exchange(nullptr, std::memory_order_acquire);
    if (batch_ == nullptr) batch_ = new Batch;
    return *batch_;
  }

 private:
  Mailbox* mailbox_ = nullptr;
  Batch* batch_ = nullptr;
};

GuiOutput::GuiOutput(GuiInbox& inbox)
    : inbox_(inbox),
      mailboxes_(std::make_unique<Mailbox[]>(MailboxTotal)),
      sequences_(std::make_unique<Sequence[]>(CellTarget + 1)) {}

GuiOutput::~GuiOutput() {
  // Nobody publishes any more: whoever called holds what owns this.
  for (int i = 0; i < MailboxTotal; ++i) {
    delete mailboxes_[i].mail.load();
    delete mailboxes_[i].spare.load();
  }
  for (Batch* batch : pool_) delete batch;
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
  targets_ = targets;
  attached_.store(true);
}

void GuiOutput::Detach() {
  attached_.store(false);
  // The targets are the GUI thread's: a flush may be using them. They are
  // not used again once detached.
  if (inbox_.OnGuiThread()) targets_ = Targets();
}

void GuiOutput::Publish(int target, const Text& text) {
  {
    Claim claim(mailboxes_.get());
    Batch& batch = claim.Take();
    batch.texts[target] = text;
    batch.sequences[target] =
        sequences_[std::min<int>(target, CellTarget)].last.fetch_add(1, std::memory_order_relaxed) +
        1;
    batch.published.set(target);
  }
  if (inbox_.OnGuiThread()) {
    Flush(false);
    return;
  }
  // Unless a flush is due: a flush that clears the flag after the batch was
  // put back takes the batch along (Flush).
  if (attached_.load() && !flushDue_.load() && !flushDue_.exchange(true)) {
    postedFlushes_.fetch_add(1);
    inbox_.Post([this] { OnFlushRequest(); });
  }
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

bool GuiOutput::Collect() {
  // Every batch first, then their values: fetching the batches from the
  // threads that wrote them overlaps instead of waiting one for another.
  // Meanwhile each of those mailboxes has a spare from the pool, so that a
  // call finds a batch to write into while this one is read.
  struct Taken {
    Mailbox* mailbox;
    Batch* batch;
  };
  std::array<Taken, MailboxTotal> taken;
  int count = 0;
  for (int i = 0; i < MailboxTotal; ++i) {
    Mailbox& mailbox = mailboxes_[i];
    Batch* batch = mailbox.mail.exchange(nullptr);
    if (batch == nullptr) continue;
    __builtin_prefetch(batch);
    taken[count++] = {&mailbox, batch};
    Batch* spare = pool_.empty() ? new Batch : pool_.back();
    if (!pool_.empty()) pool_.pop_back();
    // A spare still there (no call took it) goes back to the pool.
    if (Batch* unused = mailbox.spare.exchange(spare, std::memory_order_acq_rel)) {
      pool_.push_back(unused);
    }
  }
  for (int i = 0; i < count; ++i) {
    Batch* batch = taken[i].batch;
    for (int target = 0; target < TargetTotal; ++target) {
      if (!batch->published.test(target)) continue;
      const uint64_t sequence = batch->sequences[target];
      Latest& latest = latest_[target];
      // A value numbered before the one kept came too late.
      if (sequence <= latest.sequence) continue;
      latest.sequence = sequence;
      // Copied into the room this side keeps: the call's text stays in the
      // room of its batch, for a later call's.
      latest.text = batch->texts[target];
      latest.shown = false;
    }
    batch->published.reset();
    pool_.push_back(batch);
  }
  return count > 0;
}

const Text* GuiOutput::TakeNew(int target) {
  Latest& latest = latest_[target];
  if (latest.shown) return nullptr;
  latest.shown = true;
  return &latest.text;
}

void GuiOutput::Flush(bool posted) {
  if (!attached_.load()) return;
  bool arrived = Collect();
  if (posted) {
    // While output keeps coming the frame timer looks again a frame later,
    // and no worker needs to post a request; after a frame without any, the
    // next output posts one. What comes while the flag is cleared is taken
    // along (the clearing and the mailboxes' reading on this side, a call's
    // putting back its batch and reading the flag on the other, are
    // sequentially consistent).
    if (!arrived) {
      flushDue_.store(false);
      arrived = Collect() && !flushDue_.exchange(true);
    }
    if (arrived && frameTimer_) {
      postedFlushes_.fetch_add(1);
      frameTimer_->start(frameIntervalMs_);
    } else if (arrived) {
      flushDue_.store(false);
    }
  }
  const auto now = std::chrono::steady_clock::now();
  const auto statisticsInterval = std::chrono::milliseconds(statisticsIntervalMs_);
  if (posted) lastFlush_ = now;
  const bool newStatistics = !latest_[StatisticsTarget].shown;
  const bool statisticsWait = posted && newStatistics &&
                              now - lastStatistics_ < statisticsInterval && targets_.runActive &&
                              targets_.runActive();
  if (newStatistics && !statisticsWait) {
    lastStatistics_ = now;
    if (statisticsTimer_) statisticsTimer_->stop();  // nothing waits any more
  }
  if (statisticsWait && statisticsTimer_ && !statisticsTimer_->isActive()) {
    statisticsTimer_->start(static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(lastStatistics_ + statisticsInterval - now)
            .count()));
  }
  // Only the GUI thread deletes the controls, and they are detached first.
  Apply(statisticsWait);
}

void GuiOutput::Apply(bool holdStatistics) {
  const Targets& targets = targets_;
  // A tooltip holds the whole of a text that may be cut short.
  const auto setToolTip = [](QWidget* widget, const QString& text) {
    if (widget->toolTip() != text) widget->setToolTip(text);
  };
  if (const Text* text = TakeNew(StatusTarget)) {
    const QString status = FromGbk(*text);
    targets.status->setText(status);
    setToolTip(targets.status, status);
  }
  if (const Text* text = TakeNew(CaptionTarget)) targets.runButton->setText(FromGbk(*text));
  if (!holdStatistics) {
    if (const Text* text = TakeNew(StatisticsTarget)) targets.statistics->setText(FromGbk(*text));
  }
  if (const Text* text = TakeNew(FailureCauseTarget)) {
    const QString cause = FromGbk(*text);
    if (targets.showFailureCause) targets.showFailureCause(cause);
  }
  for (int row = 0; row < SlotCount; ++row) {
    QTreeWidgetItem* item = targets.list->topLevelItem(row);
    for (int column = 0; column < ResultTable::ColumnTotal; ++column) {
      const Text* text = TakeNew(CellTarget + row * ResultTable::ColumnTotal + column);
      if (item == nullptr || text == nullptr) continue;
      const QString shown = ListCellText(*text);
      if (item->text(column) != shown) item->setText(column, shown);
      // An address may be longer than its column.
      const QString tip = column == AddressColumn ? shown : QString();
      if (item->toolTip(column) != tip) item->setToolTip(column, tip);
    }
  }
}

void GuiOutput::ShowStatus(const Text& text) { Publish(StatusTarget, text); }

void GuiOutput::ShowRunCaption(const Text& caption) { Publish(CaptionTarget, caption); }

void GuiOutput::ShowStatistics(const Text& line) { Publish(StatisticsTarget, line); }

void GuiOutput::ShowFailureCause(const Text& cause) { Publish(FailureCauseTarget, cause); }

void GuiOutput::ShowCell(int row, int column, const Text& text) {
  if (row < 0 || row >= SlotCount || column < 0 || column >= ResultTable::ColumnTotal) return;
  Publish(CellTarget + row * ResultTable::ColumnTotal + column, text);
}

}  // namespace pelkora
