// Message boxes asked for from any thread. A worker's box is posted to the
// GUI thread and shown without blocking the window; the worker waits for the
// answer. A box asked for on the GUI thread is modal. When the window goes,
// every box still waited for is answered No.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ports.h"

class QWidget;

namespace pelkora {

class GuiInbox;

class MessageBoxes {
 public:
  struct Request {
    QString text;
    int flags = MbOk;
    QString title;  // already the default title when none was given
    bool modal = false;
  };
  // Shows a box and calls `answer` (on the GUI thread) once with IdOk, IdYes
  // or IdNo. It may return before the box is answered.
  using Presenter = std::function<void(const Request& request, std::function<void(int)> answer)>;

  explicit MessageBoxes(GuiInbox& inbox) : inbox_(inbox) {}
  MessageBoxes(const MessageBoxes&) = delete;
  MessageBoxes& operator=(const MessageBoxes&) = delete;

  // GUI thread: boxes are shown over `window` from now on.
  void Attach(QWidget* window);
  // Any thread: answers every box still waited for with IdNo; later boxes
  // are answered IdNo at once.
  void Detach();

  // The seam for tests; set on the GUI thread. Default: a QMessageBox.
  void SetPresenter(Presenter presenter) { presenter_ = std::move(presenter); }

  // Any thread: shows the box and returns the button pressed. An empty
  // title means the default title.
  int Show(const Text& text, int flags, const Text& title);

  // The default title: the application's display name.
  static QString DefaultTitle();

 private:
  class Wait;
  void PresentDefault(const Request& request, std::function<void(int)> answer);

  GuiInbox& inbox_;
  std::mutex mutex_;  // guards the three below
  bool attached_ = false;
  QPointer<QWidget> window_;
  std::vector<std::shared_ptr<Wait>> waiting_;
  // GUI thread only.
  Presenter presenter_;
  int openBoxes_ = 0;  // worker boxes on screen, for cascading the next one
};

}  // namespace pelkora
