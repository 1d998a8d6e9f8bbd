// The one hand-off of work from any thread to the GUI thread. (What the
// window shows waits in GuiOutput's mailboxes; a task posted here asks for
// its flush.)
//
// Tasks wait in a list under a mutex; the GUI thread is woken by Qt's
// queued call, which carries no data, and runs what the list holds, in the
// order posted. Everything a task carries therefore passes from the
// posting thread to the GUI thread through the mutex, which is the hand-off
// that ThreadSanitizer (and any reader) can see; Qt's own event queue
// carries only the wake-up.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

class QObject;
class QThread;

namespace pelkora {

class GuiInbox {
 public:
  // Made on the GUI thread.
  GuiInbox();
  ~GuiInbox();
  GuiInbox(const GuiInbox&) = delete;
  GuiInbox& operator=(const GuiInbox&) = delete;

  // GUI thread: tasks posted from now on run on the GUI thread while
  // `context` exists (the wake-up is queued to a child of it).
  void Open(QObject* context);
  // Any thread: drops the tasks still waiting; later ones are dropped too.
  void Close();
  bool IsOpen() const;

  bool OnGuiThread() const;
  // Any thread, the GUI thread included: runs `task` on the GUI thread from
  // its event loop, after the caller's own event handler has returned.
  void Post(std::function<void()> task);
  // Runs `task` now when called on the GUI thread, else posts it. Not run
  // once closed.
  void Run(std::function<void()> task);

 private:
  void Wake();  // with mutex_ held
  void Drain();

  QThread* guiThread_;
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  bool open_ = false;
  bool wakePending_ = false;
  QObject* waker_ = nullptr;  // the context's child that the wake-up is queued to
};

}  // namespace pelkora
