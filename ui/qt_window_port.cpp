#include "ui/qt_window_port.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <future>
#include <thread>

#include "core/texts.h"
#include "records/directories.h"
#include "records/record_file.h"
#include "ui/fitted_label.h"
#include "ui/gbk.h"
#include "ui/sound_module.h"

namespace pelkora {

// One message box being waited for. Answered exactly once: by the box, or
// with IdNo by Detach when the window goes first.
class QtWindowPort::BoxWait {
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
  // Runs after the answer has been given (immediately when it already was).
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

QtWindowPort::QtWindowPort() : guiThread_(QCoreApplication::instance()->thread()) {
  // Every output asks which thread it is on: made on the GUI thread (as the
  // window makes it), the port answers by the thread's id, which costs next
  // to nothing, instead of by Qt's thread object.
  if (QThread::currentThread() == guiThread_) guiThreadId_ = std::this_thread::get_id();
}

QtWindowPort::~QtWindowPort() {
  Detach();
  // The frame timer belongs to the window but calls back into this port.
  if (OnGuiThread()) delete frameTimer_.data();
}

bool QtWindowPort::OnGuiThread() const {
  if (guiThreadId_ != std::thread::id()) return std::this_thread::get_id() == guiThreadId_;
  return QThread::currentThread() == guiThread_;
}

void QtWindowPort::Attach(const Controls& controls) {
  {
    std::lock_guard lock(mutex_);
    controls_ = controls;
    context_ = controls.window;
    attached_ = true;
  }
  inbox_.Open(controls.window);
  ReadSettings();
  ReadSelection();

  // The settings copy follows the controls. The controls are the context of
  // these connections, so they end with the controls.
  auto settingsChanged = [this] { ReadSettings(); };
  QObject::connect(controls.threadCount, &QSpinBox::textChanged, controls.threadCount,
                   settingsChanged);
  QObject::connect(controls.delay, &QSpinBox::textChanged, controls.delay, settingsChanged);
  for (QCheckBox* box : {controls.messageOnNew, controls.soundOnNew, controls.openOnNew}) {
    QObject::connect(box, &QCheckBox::toggled, box, settingsChanged);
  }
  QObject::connect(controls.soundFile, &QLineEdit::textChanged, controls.soundFile,
                   settingsChanged);
  QObject::connect(controls.list, &QTreeWidget::itemSelectionChanged, controls.list,
                   [this] { ReadSelection(); });
}

void QtWindowPort::Detach() {
  std::vector<std::shared_ptr<BoxWait>> waiting;
  {
    std::lock_guard lock(mutex_);
    if (detached_) return;
    detached_ = true;
    controls_ = Controls();
    context_ = nullptr;
    waiting.swap(waitingBoxes_);
  }
  inbox_.Close();
  for (auto& box : waiting) box->Answer(IdNo);
}

bool QtWindowPort::Detached() const {
  std::lock_guard lock(mutex_);
  return detached_;
}

int QtWindowPort::PostedFlushes() const {
  std::lock_guard lock(mutex_);
  return postedFlushes_;
}

void QtWindowPort::SetBoxPresenter(BoxPresenter presenter) { presenter_ = std::move(presenter); }
void QtWindowPort::SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
void QtWindowPort::SetSoundPlayer(SoundPlayer player) { soundPlayer_ = std::move(player); }

void QtWindowPort::SetProgramDirectory(const QString& directory) {
  QString native = QDir::toNativeSeparators(directory);
  while (native.size() > 1 && native.endsWith(QDir::separator())) native.chop(1);
  std::lock_guard lock(mutex_);
  programDirectory_ = ToGbk(native);
  recordDirectory_.reset();
  soundDirectory_.reset();
}

void QtWindowPort::SetRecordDirectory(const QString& directory) {
  QString native = QDir::toNativeSeparators(directory);
  while (native.size() > 1 && native.endsWith(QDir::separator())) native.chop(1);
  std::lock_guard lock(mutex_);
  recordDirectory_ = ToGbk(native);
}

// ---------------------------------------------------------------- output

void QtWindowPort::SetFrameIntervalMs(int milliseconds) { frameIntervalMs_ = milliseconds; }

bool QtWindowPort::NeedFlushLocked() {
  if (flushPending_ || !attached_ || detached_ || context_.isNull()) return false;
  flushPending_ = true;
  ++postedFlushes_;
  return true;
}

void QtWindowPort::PostFlushRequest() {
  // Outside `mutex_`: the workers' output never waits for the inbox.
  inbox_.Post([this] { OnFlushRequest(); });
}

void QtWindowPort::OnFlushRequest() {
  const auto now = std::chrono::steady_clock::now();
  const auto frame = std::chrono::milliseconds(frameIntervalMs_);
  if (!lastPostedFlush_ || now - *lastPostedFlush_ >= frame) {
    lastPostedFlush_ = now;
    Flush(true);
    return;
  }
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(*lastPostedFlush_ + frame - now).count();
  if (frameTimer_.isNull()) {
    QPointer<QWidget> context;
    {
      std::lock_guard lock(mutex_);
      context = context_;
    }
    if (context.isNull()) return;
    // One timer for every frame, in the window's name: it goes with the
    // window, and with it a flush still waiting.
    frameTimer_ = new QTimer(context.data());
    frameTimer_->setSingleShot(true);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(frameTimer_.data(), &QTimer::timeout, frameTimer_.data(), [this] {
      lastPostedFlush_ = std::chrono::steady_clock::now();
      Flush(true);
    });
  }
  if (!frameTimer_->isActive()) frameTimer_->start(static_cast<int>(wait));
}

void QtWindowPort::PendingOutput::Clear() {
  status.Clear();
  caption.Clear();
  statistics.Clear();
  failureCause.Clear();
  for (PendingText& cell : cells) cell.Clear();
  anyCell = false;
}

void QtWindowPort::Flush(bool posted) {
  // The two buffers trade places at every flush and keep their capacity. A
  // flush started while one is being applied (a control's signal that ends
  // in an output) takes a buffer of its own.
  PendingOutput local;
  PendingOutput& pending = inFlush_ ? local : flushing_;
  Controls controls;
  {
    std::lock_guard lock(mutex_);
    if (posted) flushPending_ = false;
    if (detached_ || !attached_) return;
    std::swap(pending, pending_);
    controls = controls_;
  }
  const bool outer = !inFlush_;
  inFlush_ = true;
  Apply(pending, controls);
  pending.Clear();
  if (outer) inFlush_ = false;
}

namespace {

// A control is only told of a text that differs from what it shows: each
// change costs a relayout and a repaint, and most flushes bring the same
// status and cause again. A new text repaints only the characters that
// changed.
void SetLabelText(FittedLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

void SetToolTip(QWidget* widget, const QString& text) {
  if (widget->toolTip() != text) widget->setToolTip(text);
}

}  // namespace

const QString& QtWindowPort::Converted::Of(const Text& bytes) {
  if (!valid || gbk != bytes) {
    text = FromGbk(bytes);
    gbk = bytes;
    valid = true;
  }
  return text;
}

void QtWindowPort::Apply(const PendingOutput& pending, const Controls& controls) {
  // Only the GUI thread deletes the controls, and this is the GUI thread:
  // they stay valid for the whole flush.
  if (pending.status) {
    // A status holding an address may be longer than the bar shows.
    const QString& status = status_.Of(*pending.status);
    SetLabelText(controls.status, status);
    SetToolTip(controls.status, status);
  }
  if (pending.caption) {
    const QString caption = FromGbk(*pending.caption);
    if (controls.runButton->text() != caption) controls.runButton->setText(caption);
  }
  if (pending.statistics) SetLabelText(controls.statistics, statistics_.Of(*pending.statistics));
  if (pending.failureCause && controls.showFailureCause) {
    controls.showFailureCause(failureCause_.Of(*pending.failureCause));
  }
  if (pending.anyCell) {
    for (int row = 0; row < SlotCount; ++row) {
      QTreeWidgetItem* item = controls.list->topLevelItem(row);
      for (int column = 0; column < ResultTable::ColumnTotal; ++column) {
        const PendingText& text = pending.cells[row * ResultTable::ColumnTotal + column];
        if (item == nullptr || !text) continue;
        // An address may be longer than its column: the whole text shows
        // as the cell's tooltip.
        const QString shown = FromGbk(*text);
        if (item->text(column) != shown) item->setText(column, shown);
        const QString tip = column == AddressColumn ? shown : QString();
        if (item->toolTip(column) != tip) item->setToolTip(column, tip);
      }
    }
  }
}

void QtWindowPort::Store(const std::function<void(PendingOutput&)>& store) {
  const bool gui = OnGuiThread();
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    store(pending_);
    if (!gui) post = NeedFlushLocked();
  }
  if (post) PostFlushRequest();
  // On the GUI thread the change shows at once, with whatever the workers
  // left pending before it; a flush already posted finds less to do.
  if (gui) Flush(false);
}

void QtWindowPort::ShowStatus(const Text& text) {
  Store([&text](PendingOutput& pending) { pending.status = text; });
}

void QtWindowPort::ShowRunCaption(const Text& caption) {
  Store([&caption](PendingOutput& pending) { pending.caption = caption; });
}

void QtWindowPort::ShowStatistics(const Text& line) {
  Store([&line](PendingOutput& pending) { pending.statistics = line; });
}

void QtWindowPort::ShowFailureCause(const Text& cause) {
  // A clear that races a cause being stored is taken as the earlier of the
  // two, as it would be had it come a moment sooner.
  if (cause.empty() && causeClear_.load(std::memory_order_acquire)) return;
  Store([this, &cause](PendingOutput& pending) {
    pending.failureCause = cause;
    causeClear_.store(cause.empty(), std::memory_order_release);
  });
}

void QtWindowPort::ShowCell(int row, int column, const Text& text) {
  if (row < 0 || row >= SlotCount || column < 0 || column >= ResultTable::ColumnTotal) return;
  Store([row, column, &text](PendingOutput& pending) {
    pending.cells[row * ResultTable::ColumnTotal + column] = text;
    pending.anyCell = true;
  });
}

void QtWindowPort::RunOnGui(std::function<void()> task) {
  if (OnGuiThread()) {
    if (!Detached()) task();
    return;
  }
  // Dropped unrun if the window goes first.
  inbox_.Post([this, task = std::move(task)] {
    if (!Detached()) task();
  });
}

void QtWindowPort::Post(std::function<void()> task) {
  // Queued even on the GUI thread: it runs after the handler that posts.
  inbox_.Post([this, task = std::move(task)] {
    if (!Detached()) task();
  });
}

void QtWindowPort::SetSettingsEnabled(bool enabled) {
  RunOnGui([this, enabled] {
    Controls controls;
    {
      std::lock_guard lock(mutex_);
      controls = controls_;
    }
    if (controls.threadCount == nullptr) return;
    controls.threadCount->setEnabled(enabled);
    controls.delay->setEnabled(enabled);
  });
}

// -------------------------------------------------------------- settings

void QtWindowPort::ReadSettings() {
  Controls controls;
  {
    std::lock_guard lock(mutex_);
    controls = controls_;
  }
  if (controls.threadCount == nullptr) return;
  Settings settings;
  settings.threadCount = ToGbk(controls.threadCount->cleanText());
  settings.delay = ToGbk(controls.delay->cleanText());
  settings.messageOnNew = controls.messageOnNew->isChecked();
  settings.soundOnNew = controls.soundOnNew->isChecked();
  settings.openOnNew = controls.openOnNew->isChecked();
  settings.soundFile = ToGbk(controls.soundFile->text());
  std::lock_guard lock(settingsMutex_);
  settings_ = std::move(settings);
}

void QtWindowPort::ReadSelection() {
  QTreeWidget* list = nullptr;
  {
    std::lock_guard lock(mutex_);
    list = controls_.list;
  }
  if (list == nullptr) return;
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  const int row = selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
  std::lock_guard lock(settingsMutex_);
  selectedRow_ = row;
}

Text QtWindowPort::ThreadCountText() {
  std::lock_guard lock(settingsMutex_);
  return settings_.threadCount;
}

Text QtWindowPort::DelayText() {
  std::lock_guard lock(settingsMutex_);
  return settings_.delay;
}

bool QtWindowPort::MessageOnNewPiece() {
  std::lock_guard lock(settingsMutex_);
  return settings_.messageOnNew;
}

bool QtWindowPort::SoundOnNewPiece() {
  std::lock_guard lock(settingsMutex_);
  return settings_.soundOnNew;
}

bool QtWindowPort::OpenOnNewPiece() {
  std::lock_guard lock(settingsMutex_);
  return settings_.openOnNew;
}

Text QtWindowPort::SoundFileText() {
  std::lock_guard lock(settingsMutex_);
  return settings_.soundFile;
}

int QtWindowPort::SelectedRow() {
  std::lock_guard lock(settingsMutex_);
  return selectedRow_;
}

Text QtWindowPort::ProgramDirectory() {
  std::lock_guard lock(mutex_);
  if (!programDirectory_) {
    // The executable's own directory, by its raw name where that is not
    // valid in the locale (Qt's decoded path would be empty or wrong).
    const std::filesystem::path directory = ExecutableDirectory();
    programDirectory_ =
        directory.empty() ? ToGbk(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()))
                          : DirectoryText(directory);
  }
  return *programDirectory_;
}

Text QtWindowPort::RecordDirectory() {
  const Text program = ProgramDirectory();
  std::lock_guard lock(mutex_);
  if (!recordDirectory_) recordDirectory_ = ChooseRecordDirectory(program);
  return *recordDirectory_;
}

Text QtWindowPort::SoundDirectory() {
  const Text program = ProgramDirectory();
  std::lock_guard lock(mutex_);
  if (!soundDirectory_) soundDirectory_ = ChooseSoundDirectory(program);
  return *soundDirectory_;
}

void QtWindowPort::ProcessPendingEvents() {
  if (OnGuiThread()) QCoreApplication::processEvents();
}

// ---------------------------------------------------------- message boxes

QString QtWindowPort::DefaultBoxTitle() {
  const QString name = QGuiApplication::applicationDisplayName();
  return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

int QtWindowPort::ShowMessageBox(const Text& text, int flags, const Text& title) {
  MessageBoxRequest request;
  request.text = FromGbk(text);
  request.flags = flags;
  request.title = title.empty() ? DefaultBoxTitle() : FromGbk(title);
  request.modal = OnGuiThread();

  auto wait = std::make_shared<BoxWait>();
  std::future<int> answer = wait->Future();
  auto present = [this, request, wait] {
    if (Detached()) return;  // answered No already
    auto deliver = [wait](int value) { wait->Answer(value); };
    if (presenter_) {
      presenter_(request, deliver);
    } else {
      PresentDefault(request, deliver);
    }
  };
  {
    std::lock_guard lock(mutex_);
    if (detached_ || context_.isNull()) return IdNo;
    waitingBoxes_.push_back(wait);
  }
  if (!request.modal) inbox_.Post(present);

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
  }
  const int result = answer.get();
  std::lock_guard lock(mutex_);
  std::erase(waitingBoxes_, wait);
  return result;
}

void QtWindowPort::PresentDefault(const MessageBoxRequest& request,
                                  std::function<void(int)> answer) {
  QWidget* parent = nullptr;
  {
    std::lock_guard lock(mutex_);
    parent = context_.data();
  }
  auto* box = new QMessageBox(parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(request.title);
  // The text may carry a server's reply: never read it as markup. Line
  // ends come as CR LF.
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
  // several boxes may be open at once. Each one opens a little below and
  // to the right of the last, so that none hides another.
  box->setWindowModality(request.modal ? Qt::ApplicationModal : Qt::NonModal);
  const int flags = request.flags;
  const bool cascaded = !request.modal;
  QObject::connect(box, &QMessageBox::finished, box, [this, box, answer, flags, cascaded] {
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

// ------------------------------------------------------- program starts

std::optional<QtWindowPort::LaunchRequest> QtWindowPort::MapLaunch(const Text& program,
                                                                   const Text& argument) {
  const QString target = FromGbk(argument);
  LaunchRequest request;
  if (CompareTexts(program, texts::BrowserProgram) == 0) {
    const QUrl url(target, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
      return std::nullopt;
    }
#ifdef Q_OS_WIN
    request.kind = LaunchRequest::Kind::OpenUrl;
    request.url = target;
#else
    request.program = QStringLiteral("xdg-open");
    request.arguments = QStringList{target};
#endif
    return request;
  }
  if (CompareTexts(program, texts::EditorProgram) == 0) {
#ifdef Q_OS_WIN
    request.program = QStringLiteral("notepad.exe");
    request.arguments = QStringList{QDir::toNativeSeparators(target)};
#else
    request.program = QStringLiteral("xdg-open");
    request.arguments = QStringList{target};
#endif
    return request;
  }
  request.program = FromGbk(program);
  request.arguments = QStringList{target};
  return request;
}

Text QtWindowPort::OpenerFailurePrefix(const Text& program) {
  if (CompareTexts(program, texts::BrowserProgram) == 0) return texts::OpenBrowserFailed;
  if (CompareTexts(program, texts::EditorProgram) == 0) return texts::OpenEditorFailed;
  return JoinTexts(texts::OpenProgramFailed, program, texts::OpenProgramFailedEnd);
}

void QtWindowPort::LaunchProgram(const Text& program, const Text& argument) {
  const std::optional<LaunchRequest> request = MapLaunch(program, argument);
  if (!request) return;
  RunOnGui([this, request = *request, prefix = OpenerFailurePrefix(program)] {
    Launch(request, prefix);
  });
}

void QtWindowPort::Launch(const LaunchRequest& request, const Text& failurePrefix) {
  if (launcher_) {
    launcher_(request);
    return;
  }
  if (request.kind == LaunchRequest::Kind::OpenUrl) {
    if (!QDesktopServices::openUrl(QUrl(request.url, QUrl::TolerantMode))) {
      ShowFailureCause(JoinTexts(failurePrefix, texts::OpenerNoHandler));
    }
  } else {
    StartWatched(request, failurePrefix);
  }
}

void QtWindowPort::StartWatched(const LaunchRequest& request, const Text& failurePrefix) {
  QObject* context = nullptr;
  {
    std::lock_guard lock(mutex_);
    context = context_.data();
  }
  if (context == nullptr) return;
  // The process object has no parent: the opener (or the browser it became)
  // must not be killed when the window goes. It deletes itself once it has
  // ended or failed to start; one still running when the program ends goes
  // with the process. The reports are made in the window's name, so that
  // none arrives once the window is gone.
  auto* process = new QProcess();
  process->setProgram(request.program);
  process->setArguments(request.arguments);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setInputChannelMode(QProcess::ForwardedInputChannel);
  const Text name = ToGbk(request.program);
  QObject::connect(process, &QProcess::errorOccurred, context,
                   [this, name, failurePrefix](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     ShowFailureCause(JoinTexts(failurePrefix, texts::OpenerNotStarted, name));
                   });
  QObject::connect(process, &QProcess::finished, context,
                   [this, name, failurePrefix](int exitCode, QProcess::ExitStatus status) {
                     if (status == QProcess::CrashExit) {
                       ShowFailureCause(JoinTexts(failurePrefix, name, texts::OpenerCrashed));
                     } else if (exitCode != 0) {
                       ShowFailureCause(JoinTexts(failurePrefix, name, texts::OpenerExitCode,
                                                  NumberToText(exitCode)));
                     }
                   });
  QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) process->deleteLater();
  });
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->start();
}

// ----------------------------------------------------------------- sound

void QtWindowPort::PlaySound(const Text& path) {
  // A relative name resolves against the current directory, now.
  const QString absolute = QFileInfo(FromGbk(path)).absoluteFilePath();
  RunOnGui([this, absolute] {
    if (soundPlayer_) {
      soundPlayer_(absolute);
    } else {
      PlayDefault(absolute);
    }
  });
}

void QtWindowPort::PlayDefault(const QString& path) {
  // Every way this can fail passes silently: no file, no sound module, no
  // audio device, no multimedia back end, a file the back end cannot play.
  if (!QFileInfo(path).isFile()) return;
  // The module, and with it Qt Multimedia, is loaded on the first sound.
  static const PlaySoundFunction play = LoadSoundModule(SoundModuleDirectories());
  if (play == nullptr) return;
  QWidget* context = nullptr;
  {
    std::lock_guard lock(mutex_);
    context = context_.data();
  }
  if (context == nullptr) return;
  play(context, path);
}

// -------------------------------------------------------------- clipboard

void QtWindowPort::CopyToClipboard(const Text& address) {
  // The new piece's address goes to the clipboard, ready to paste.
  const QString text = FromGbk(address);
  RunOnGui([text] {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  });
}

}  // namespace pelkora
