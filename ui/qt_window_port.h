// The window as the engine sees it, on Qt.
//
// This class is THE hand-off between the worker threads and the GUI thread.
// Workers never touch a widget: everything they tell the window goes through
// here, and so does everything they read from it.
//
// - Output (status text, run caption, statistics line, list cells): a call
//   from any thread stores the latest value per target under `mutex_` and,
//   unless one is on its way, asks the GUI thread for a flush (the request
//   is posted after `mutex_` is let go). The flush runs at once when the
//   last one is a frame (FrameInterval) ago, else when that frame ends, so
//   there is at most one flush per frame however fast the workers write,
//   and a value stored shows within a frame. The flush applies whatever is
//   pending at that moment: the latest value always wins and the event
//   queue stays bounded. A call made on the GUI thread applies at once,
//   together with anything still pending, so its order against earlier
//   calls is kept.
// - Settings: the GUI thread keeps a copy of the controls' values current
//   (as they change) under `settingsMutex_`, apart from the output, so that
//   a worker reading one does not wait for the others' output; workers read
//   the copy.
// - Message boxes: a worker's box is posted to the GUI thread and shown
//   without blocking the GUI; the worker waits for the answer. A box asked
//   for on the GUI thread is modal.
// - Sounds, program starts and the clipboard copy are carried to the GUI
//   thread and done there. A program start that fails (cannot start, or
//   ends with a failure) shows as the failure cause; the engine is not told.
// - The calls of WindowGuiPort are made on the GUI thread only.
// - Whatever is posted to the GUI thread (flush requests, boxes, program
//   starts, sounds, the clipboard, Post) goes through one GuiInbox, in the
//   order posted: a task list under a mutex and a data-free wake-up.
//
// The object outlives the window: workers hold the Engine, which holds this
// port. Detach(), called when the window goes, turns every later call into
// a no-op and answers any box still waiting with IdNo.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/ports.h"
#include "core/result_table.h"
#include "ui/gui_inbox.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QSpinBox;
class QThread;
class QTimer;
class QTreeWidget;
class QWidget;

namespace pelkora {

class FittedLabel;

class QtWindowPort : public WindowPort, public WindowGuiPort {
 public:
  // The controls the port drives. They belong to the window.
  struct Controls {
    QWidget* window = nullptr;
    QTreeWidget* list = nullptr;
    FittedLabel* status = nullptr;  // part 0 of 状态条1
    QPushButton* runButton = nullptr;
    FittedLabel* statistics = nullptr;
    QSpinBox* threadCount = nullptr;
    QSpinBox* delay = nullptr;
    QCheckBox* messageOnNew = nullptr;
    QCheckBox* soundOnNew = nullptr;
    QCheckBox* openOnNew = nullptr;
    QLineEdit* soundFile = nullptr;
    // Shows a failure cause beside the status texts (empty: none).
    std::function<void(const QString& cause)> showFailureCause;
  };

  struct MessageBoxRequest {
    QString text;
    int flags = MbOk;
    QString title;  // already the default title when none was given
    bool modal = false;
  };
  // Shows a box and calls `answer` (on the GUI thread) once with IdOk, IdYes
  // or IdNo. It may return before the box is answered.
  using BoxPresenter =
      std::function<void(const MessageBoxRequest& request, std::function<void(int)> answer)>;

  // A program start as the desktop does it: a program with its argument
  // vector (never a shell), or a URL handed to the desktop's browser.
  struct LaunchRequest {
    enum class Kind { StartProgram, OpenUrl };
    Kind kind = Kind::StartProgram;
    QString program;  // StartProgram
    QStringList arguments;
    QString url;  // OpenUrl
    bool operator==(const LaunchRequest&) const = default;
  };
  using Launcher = std::function<void(const LaunchRequest& request)>;
  // What the opener's failure is called ("无法打开浏览器：" and so on).
  static Text OpenerFailurePrefix(const Text& program);
  using SoundPlayer = std::function<void(const QString& absolutePath)>;

  // Create on the GUI thread, before the Engine that holds it.
  QtWindowPort();
  ~QtWindowPort() override;
  QtWindowPort(const QtWindowPort&) = delete;
  QtWindowPort& operator=(const QtWindowPort&) = delete;

  // GUI thread. Connects the controls and takes the settings' current
  // values.
  void Attach(const Controls& controls);
  // Any thread; called when the window is destroyed. Idempotent.
  void Detach();
  bool Detached() const;

  // Seams. Set on the GUI thread before the calls they serve.
  void SetBoxPresenter(BoxPresenter presenter);
  void SetLauncher(Launcher launcher);
  void SetSoundPlayer(SoundPlayer player);
  // Overrides the program's directory (QCoreApplication::applicationDirPath
  // otherwise); native separators or not.
  void SetProgramDirectory(const QString& directory);
  // Overrides the record file's directory (chosen by ChooseRecordDirectory
  // otherwise).
  void SetRecordDirectory(const QString& directory);

  // How many flushes have been posted to the GUI thread so far.
  int PostedFlushes() const;

  // The shortest time between two posted flushes: one display frame.
  static constexpr int DefaultFrameIntervalMs = 16;
  // GUI thread; tests stretch the frame to see a flush wait for its end.
  void SetFrameIntervalMs(int milliseconds);

  // Where a program start goes on this desktop: "IEXPLORE.EXE" opens an
  // http or https address in the default browser (nothing else: the address
  // may come from a server's reply or a hand-edited record file), and
  // "notepad.exe" opens a file in the default text editor. The argument
  // always stays one element of the argument vector. nullopt: not started.
  static std::optional<LaunchRequest> MapLaunch(const Text& program, const Text& argument);

  // The box's default title: the application's display name.
  static QString DefaultBoxTitle();

  // WindowPort.
  void ShowStatus(const Text& text) override;
  void ShowRunCaption(const Text& caption) override;
  void ShowStatistics(const Text& line) override;
  void ShowCell(int row, int column, const Text& text) override;
  void ShowFailureCause(const Text& cause) override;
  Text ThreadCountText() override;
  Text DelayText() override;
  bool MessageOnNewPiece() override;
  bool SoundOnNewPiece() override;
  bool OpenOnNewPiece() override;
  Text SoundFileText() override;
  int ShowMessageBox(const Text& text, int flags, const Text& title) override;
  void LaunchProgram(const Text& program, const Text& argument) override;
  void PlaySound(const Text& path) override;
  void CopyToClipboard(const Text& address) override;
  Text ProgramDirectory() override;
  // Chosen once, at the first call (records/directories.h).
  Text RecordDirectory() override;
  Text SoundDirectory() override;

  // WindowGuiPort.
  void ProcessPendingEvents() override;
  int SelectedRow() override;
  void SetSettingsEnabled(bool enabled) override;
  void Post(std::function<void()> task) override;

 private:
  struct Settings {
    Text threadCount;
    Text delay;
    bool messageOnNew = false;
    bool soundOnNew = false;
    bool openOnNew = false;
    Text soundFile;
  };
  static constexpr int CellCount = SlotCount * ResultTable::ColumnTotal;
  // A value waiting for the flush. Unlike an optional it keeps its buffer
  // when emptied, so that storing the next value allocates nothing.
  class PendingText {
   public:
    PendingText& operator=(const Text& text) {
      text_.assign(text);
      set_ = true;
      return *this;
    }
    explicit operator bool() const { return set_; }
    const Text& operator*() const { return text_; }
    void Clear() { set_ = false; }

   private:
    Text text_;
    bool set_ = false;
  };
  struct PendingOutput {
    PendingText status, caption, statistics, failureCause;
    std::array<PendingText, CellCount> cells;
    bool anyCell = false;
    void Clear();
  };
  class BoxWait;

  bool OnGuiThread() const;
  // Stores nothing itself: call with `mutex_` held after storing a value.
  // True when a flush request is to be posted (by PostFlushRequest, after
  // `mutex_` is let go).
  bool NeedFlushLocked();
  void PostFlushRequest();
  // GUI thread: runs the requested flush now or when the frame ends.
  void OnFlushRequest();
  // Stores an output value and has it applied (see the top of this file).
  void Store(const std::function<void(PendingOutput&)>& store);
  // GUI thread: applies everything pending. `posted`: run as the posted
  // flush, which lets the next output post a new one.
  void Flush(bool posted);
  void Apply(const PendingOutput& pending, const Controls& controls);
  // Runs `task` on the GUI thread: now when called there, else posted. Not
  // run once detached.
  void RunOnGui(std::function<void()> task);
  void ReadSettings();   // GUI thread
  void ReadSelection();  // GUI thread
  void PresentDefault(const MessageBoxRequest& request, std::function<void(int)> answer);
  void Launch(const LaunchRequest& request, const Text& failurePrefix);
  // Starts the program and shows `failurePrefix` with the reason when it
  // cannot start or ends with a failure.
  void StartWatched(const LaunchRequest& request, const Text& failurePrefix);
  void PlayDefault(const QString& path);

  QThread* guiThread_ = nullptr;
  std::thread::id guiThreadId_;  // none: not made on the GUI thread

  mutable std::mutex mutex_;  // guards everything below up to the seams
  bool detached_ = false;
  bool attached_ = false;
  QPointer<QWidget> context_;  // the window
  Controls controls_;
  PendingOutput pending_;
  PendingOutput flushing_;  // GUI thread: the values being applied
  // GUI thread: the last text of a kind and its conversion, which most
  // flushes bring again unchanged.
  struct Converted {
    bool valid = false;
    Text gbk;
    QString text;
    const QString& Of(const Text& bytes);
  };
  Converted status_, statistics_, failureCause_;
  bool inFlush_ = false;  // GUI thread
  bool flushPending_ = false;
  int postedFlushes_ = 0;
  // Whether the last failure cause stored was the empty one: clearing a
  // cause that is clear already (what most polls do) then takes no lock.
  // Written under `mutex_`.
  std::atomic<bool> causeClear_{true};
  std::vector<std::shared_ptr<BoxWait>> waitingBoxes_;
  std::optional<Text> programDirectory_;
  std::optional<Text> recordDirectory_;
  std::optional<Text> soundDirectory_;

  // Everything handed to the GUI thread from any thread goes through here.
  GuiInbox inbox_;

  mutable std::mutex settingsMutex_;  // guards the two below
  Settings settings_;
  int selectedRow_ = -1;

  // GUI thread only.
  int frameIntervalMs_ = DefaultFrameIntervalMs;
  std::optional<std::chrono::steady_clock::time_point> lastPostedFlush_;
  QPointer<QTimer> frameTimer_;  // runs a flush asked for within a frame, at its end

  // Seams; set and used on the GUI thread only.
  BoxPresenter presenter_;
  Launcher launcher_;
  SoundPlayer soundPlayer_;
  int openBoxes_ = 0;  // worker boxes on screen, for cascading the next one
};

}  // namespace pelkora
