#include "ui/message_boxes.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>
#include <future>
#include <utility>

#include "ui/gbk.h"
#include "ui/gui_inbox.h"

namespace pelkora {

// One box being waited for. Answered exactly once: by the box, or with IdNo
// when the window goes first.
class MessageBoxes::Wait {
 public:
  std::future<int> Future() { return promise_.get_future(); }
  void Answer(int answer) {
    std::function<void()> onAnswered;
    {
      std::lock_guard lock(mutex_);
      if (answered_) return;
      answered_ = true;
      onAnswered = std::move(onAnswered_);
    }
    promise_.set_value(answer);
    if (onAnswered) onAnswered();
  }
  bool Answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  // Runs after the answer has been given (at once when it already was).
  void OnAnswered(std::function<void()> callback) {
    {
      std::lock_guard lock(mutex_);
      if (!answered_) {
        onAnswered_ = std::move(callback);
        return;
      }
    }
    callback();
  }

 private:
  mutable std::mutex mutex_;
  bool answered_ = false;
  std::promise<int> promise_;
  std::function<void()> onAnswered_;
};

namespace {

int ButtonAnswer(QMessageBox::StandardButton button, int flags) {
  switch (button) {
    case QMessageBox::Yes:
      return IdYes;
    case QMessageBox::No:
      return IdNo;
    case QMessageBox::Ok:
      return IdOk;
    default:
      // Closed without a button: the box's escape answer.
      return (flags & 0x0F) == MbYesNo ? IdNo : IdOk;
  }
}

// Worker boxes cascade by this many pixels, starting over after a few.
constexpr int CascadeStep = 24;
constexpr int CascadeDepth = 8;

// A box is only as wide as its text and buttons; a short text would leave
// the title bar too narrow for its title.
void WidenForTitle(QMessageBox* box) {
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  if (grid == nullptr) return;
  // Room for the title and the title bar's buttons.
  const int width = box->fontMetrics().horizontalAdvance(box->windowTitle()) + 140;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

void MessageBoxes::Attach(QWidget* window) {
  std::lock_guard lock(mutex_);
  window_ = window;
  attached_ = true;
}

void MessageBoxes::Detach() {
  std::vector<std::shared_ptr<Wait>> waiting;
  {
    std::lock_guard lock(mutex_);
    attached_ = false;
    window_ = nullptr;
    waiting.swap(waiting_);
  }
  for (auto& wait : waiting) wait->Answer(IdNo);
}

QString MessageBoxes::DefaultTitle() {
  const QString name = QGuiApplication::applicationDisplayName();
  return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

int MessageBoxes::Show(const Text& text, int flags, const Text& title) {
  Request request;
  request.text = FromGbk(text);
  request.flags = flags;
  request.title = title.empty() ? DefaultTitle() : FromGbk(title);
  request.modal = inbox_.OnGuiThread();

  auto wait = std::make_shared<Wait>();
  std::future<int> answer = wait->Future();
  {
    std::lock_guard lock(mutex_);
    if (!attached_) return IdNo;
    waiting_.push_back(wait);
  }
  auto present = [this, request, wait] {
    if (wait->Answered()) return;  // answered No already: the window went
    auto deliver = [wait](int value) { wait->Answer(value); };
    if (presenter_) {
      presenter_(request, deliver);
    } else {
      PresentDefault(request, deliver);
    }
  };
  if (request.modal) {
    // Modal on the GUI thread: the window's events go on inside the box's
    // own loop, as with any modal dialog.
    present();
    if (!wait->Answered()) {
      QEventLoop loop;
      QPointer<QEventLoop> guard(&loop);
      wait->OnAnswered([guard] {
        if (guard) QMetaObject::invokeMethod(guard.data(), "quit", Qt::QueuedConnection);
      });
      if (!wait->Answered()) loop.exec();
    }
  } else {
    inbox_.Post(present);
  }
  const int result = answer.get();
  std::lock_guard lock(mutex_);
  std::erase(waiting_, wait);
  return result;
}

void MessageBoxes::PresentDefault(const Request& request, std::function<void(int)> answer) {
  QWidget* parent = nullptr;
  {
    std::lock_guard lock(mutex_);
    parent = window_.data();
  }
  auto* box = new QMessageBox(parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(request.title);
  // The text may carry a server's reply: never read it as markup. Line ends
  // come as CR LF.
  box->setTextFormat(Qt::PlainText);
  QString text = request.text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  box->setText(text);
  switch (request.flags & 0xF0) {
    case MbIconError:
      box->setIcon(QMessageBox::Critical);
      break;
    case MbIconQuestion:
      box->setIcon(QMessageBox::Question);
      break;
    default:
      box->setIcon(QMessageBox::NoIcon);
      break;
  }
  if ((request.flags & 0x0F) == MbYesNo) {
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
  } else {
    box->setStandardButtons(QMessageBox::Ok);
  }
  WidenForTitle(box);
  // A worker's box blocks only that worker: the window stays usable, and
  // several boxes may be open at once. Each one opens a little below and to
  // the right of the last, so that none hides another.
  box->setWindowModality(request.modal ? Qt::ApplicationModal : Qt::NonModal);
  const int flags = request.flags;
  const bool cascaded = !request.modal;
  QObject::connect(box, &QMessageBox::finished, box,
                   [this, box, answer = std::move(answer), flags, cascaded] {
                     if (cascaded) --openBoxes_;
                     answer(ButtonAnswer(box->standardButton(box->clickedButton()), flags));
                   });
  box->show();
  if (cascaded) {
    const int step = CascadeStep * (openBoxes_ % CascadeDepth);
    box->move(box->pos() + QPoint(step, step));
    ++openBoxes_;
  }
}

}  // namespace pelkora
