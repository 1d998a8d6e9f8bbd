#include "ui/gui_inbox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace pelkora {
namespace {

// Runs the inbox's tasks, on the thread of its parent. It is woken by the
// name of its method: the queued call is then made wholly inside Qt, and
// nothing this program allocates crosses threads through Qt's event queue,
// which ThreadSanitizer cannot see into.
class Waker : public QObject {
  Q_OBJECT

 public:
  Waker(std::function<void()> drain, QObject* parent) : QObject(parent), drain_(std::move(drain)) {}

  Q_INVOKABLE void drain() { drain_(); }

 private:
  std::function<void()> drain_;
};

}  // namespace

GuiInbox::GuiInbox() : guiThread_(QCoreApplication::instance()->thread()) {}

GuiInbox::~GuiInbox() { Close(); }

void GuiInbox::Open(QObject* context) {
  auto* waker = new Waker([this] { Drain(); }, context);
  std::lock_guard lock(mutex_);
  waker_ = waker;
  open_ = true;
  if (!tasks_.empty()) Wake();
}

void GuiInbox::Close() {
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    waker_ = nullptr;
    dropped.swap(tasks_);
  }
  // Destroyed outside the lock: a task may hold what posts again.
}

bool GuiInbox::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool GuiInbox::OnGuiThread() const { return QThread::currentThread() == guiThread_; }

void GuiInbox::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (!open_) return;
  tasks_.push_back(std::move(task));
  if (!wakePending_) Wake();
}

void GuiInbox::Run(std::function<void()> task) {
  if (!OnGuiThread()) {
    Post(std::move(task));
  } else if (IsOpen()) {
    task();
  }
}

void GuiInbox::Wake() {
  wakePending_ = true;
  if (waker_ != nullptr) QMetaObject::invokeMethod(waker_, "drain", Qt::QueuedConnection);
}

void GuiInbox::Drain() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    wakePending_ = false;
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) {
    // A task may close the inbox: the rest are dropped with it.
    if (!IsOpen()) break;
    task();
  }
}

}  // namespace pelkora

#include "gui_inbox.moc"
