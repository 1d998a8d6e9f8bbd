// The window as the engine sees it, on Qt.
//
// This class is THE hand-off between the worker threads and the GUI thread.
// Workers never touch a widget: everything they tell the window goes through
// here, and so does everything they read from it.
//
// - Output (status text, run caption, statistics line, list cells): a call
//   from any thread stores the latest value per target under `mutex_` and
//   posts at most one flush to the GUI thread. The flush
//   applies whatever is pending at that moment, so the latest value always
//   wins and the event queue stays bounded however fast the workers write.
//   A call made on the GUI thread applies at once, together with anything
//   still pending, so its order against earlier calls is kept.
// - Settings: the GUI thread keeps a copy of the controls' values current
//   (as they change) under `mutex_`; workers read the copy.
// - Message boxes: a worker's box is posted to the GUI thread and shown
//   without blocking the GUI; the worker waits for the answer. A box asked
//   for on the GUI thread is modal.
// - Sounds, program starts and the clipboard copy are carried to the GUI
//   thread and done there.
// - The calls of WindowGuiPort are made on the GUI thread only.
//
// The object outlives the window: workers hold the Engine, which holds this
// port. Detach(), called when the window goes, turns every later call into
// a no-op and answers any box still waiting with IdNo.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/ports.h"
#include "core/result_table.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMediaPlayer;
class QObject;
class QPushButton;
class QSpinBox;
class QThread;
class QTreeWidget;
class QWidget;

namespace pelkora {

class QtWindowPort : public WindowPort, public WindowGuiPort {
 public:
  // The controls the port drives. They belong to the window.
  struct Controls {
    QWidget* window = nullptr;
    QTreeWidget* list = nullptr;
    QLabel* status = nullptr;  // part 0 of 状态条1
    QPushButton* runButton = nullptr;
    QLabel* statistics = nullptr;
    QSpinBox* threadCount = nullptr;
    QSpinBox* delay = nullptr;
    QCheckBox* messageOnNew = nullptr;
    QCheckBox* soundOnNew = nullptr;
    QCheckBox* openOnNew = nullptr;
    QLineEdit* soundFile = nullptr;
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
  struct PendingOutput {
    std::optional<Text> status, caption, statistics;
    std::array<std::optional<Text>, CellCount> cells;
    bool anyCell = false;
  };
  class BoxWait;

  bool OnGuiThread() const;
  // Stores nothing itself: call with `mutex_` held after storing a value.
  void ScheduleFlushLocked();
  // Stores an output value and has it applied (see the top of this file).
  void Store(const std::function<void(PendingOutput&)>& store);
  // GUI thread: applies everything pending. `posted`: run as the posted
  // flush, which lets the next output post a new one.
  void Flush(bool posted);
  // Runs `task` on the GUI thread: now when called there, else posted. Not
  // run once detached.
  void RunOnGui(std::function<void()> task);
  void ReadSettings();   // GUI thread
  void ReadSelection();  // GUI thread
  void PresentDefault(const MessageBoxRequest& request, std::function<void(int)> answer);
  void Launch(const LaunchRequest& request);
  void PlayDefault(const QString& path);

  QThread* guiThread_ = nullptr;

  mutable std::mutex mutex_;  // guards everything below up to the seams
  bool detached_ = false;
  bool attached_ = false;
  QPointer<QWidget> context_;  // the window: posted work runs in its name
  Controls controls_;
  PendingOutput pending_;
  bool flushPending_ = false;
  int postedFlushes_ = 0;
  Settings settings_;
  int selectedRow_ = -1;
  std::vector<std::shared_ptr<BoxWait>> waitingBoxes_;
  std::optional<Text> programDirectory_;
  std::optional<Text> recordDirectory_;
  std::optional<Text> soundDirectory_;

  // Seams; set and used on the GUI thread only.
  BoxPresenter presenter_;
  Launcher launcher_;
  SoundPlayer soundPlayer_;
  QPointer<QMediaPlayer> player_;
};

}  // namespace pelkora
