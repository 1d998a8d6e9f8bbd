#include "ui/gui_inbox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <cstdint>

#ifdef __linux__
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace pelkora {

GuiInbox::GuiInbox() : guiThread_(QCoreApplication::instance()->thread()) {
#ifdef __linux__
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
}

GuiInbox::~GuiInbox() {
  Close();
#ifdef __linux__
  if (wakeFd_ >= 0) close(wakeFd_);
#endif
}

void GuiInbox::Open(QObject* context) {
  if (wakeFd_ >= 0) {
    auto* notifier = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { Drain(); });
  }
  std::lock_guard lock(mutex_);
  context_ = context;
  open_ = true;
  if (!tasks_.empty()) Wake();
}

void GuiInbox::Close() {
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    context_ = nullptr;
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
#ifdef __linux__
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) == sizeof one) return;
  }
#endif
  if (context_ != nullptr) {
    QMetaObject::invokeMethod(
        context_, [this] { Drain(); }, Qt::QueuedConnection);
  }
}

void GuiInbox::Drain() {
#ifdef __linux__
  if (wakeFd_ >= 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
  }
#endif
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
