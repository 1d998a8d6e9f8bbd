// MainWindow: the program's one window with its 17 controls at fixed places,
// the event bindings, and the shell's own handlers (set-up, countdown title,
// tray icon, sound-file controls, the exit button).
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>

#include "engine/engine.h"
#include "ui/qt_window_port.h"
#include "ui/shell_ports.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTreeWidget;

namespace pelkora {

class FittedLabel;

// The program's icon, built in from resources/pelkora.ico.
QIcon ProgramIcon();

// The window's font, chosen so that every text of the program fits its
// control: 11 px of WenQuanYi Micro Hei on the free desktops, of Microsoft
// YaHei (Windows' own Chinese UI font, of the same measure) on Windows.
QFont WindowFont();
// The list's font, a pixel smaller: the time column holds the longest
// date-time text whole.
QFont ListFont();

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Client area (the window less its frame and title bar).
  static constexpr int ClientWidth = 576;
  static constexpr int ClientHeight = 398;
  static constexpr int StatusPart0Width = 780;

  // `port` is the engine's window port. The window attaches itself to it and
  // detaches when destroyed. `clock` gives the time of the countdown title;
  // `shell` the tray's presence and the file dialog (the system's when
  // null).
  MainWindow(std::shared_ptr<Engine> engine, std::shared_ptr<QtWindowPort> port,
             std::shared_ptr<Clock> clock, std::shared_ptr<WindowShell> shell = nullptr,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // The created event: run once, after construction, before user input.
  void SetupMainWindow();
  void AttachTooltips();
  void ShowCountdownTitle();

  void HideWhenMinimised();
  void RestoreFromTray(int kind);
  void SyncSoundControls();
  void PickSoundFile();
  void ExitProgram();

  // Takes the icon out of the notification area (at the program's end).
  void RemoveTrayIcon();

  // Shows why the last poll or program start failed at the right end of
  // the status bar; the empty text clears it.
  void ShowFailureCause(const QString& cause);
  // 按钮4's way out: saves, then ends the program (after a sort going on).
  void RequestExit();

  // The tray event kind for a Qt activation: DoubleClick is kind 2. A tray
  // that never reports double-clicks (the D-Bus StatusNotifierItem tray)
  // reports the activating click as Trigger, which then counts as kind 2.
  static int TrayEventKind(QSystemTrayIcon::ActivationReason reason, bool trayReportsDoubleClicks);

  // 通用对话框1, made at its first use.
  QFileDialog* FileDialog();
  QSystemTrayIcon* TrayIcon() const { return tray_; }
  QMenu* TrayMenu() const { return trayMenu_; }

 signals:
  // 按钮4 ends the program, once the record file is saved or the user chose
  // to close anyway.
  void exitRequested(int exitCode);
  // A close request has been accepted and the window closed.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildList(QWidget* client);
  void BuildSettings(QWidget* client);
  void BuildButtons(QWidget* client);
  void BuildFileDialog();
  void BuildStatusBar();
  void BindEvents();
  void BuildTrayMenu();
  void OnHeaderClicked(int column);
  void ShowSortIndicator(int column, bool ascending);
  void QueueHideWhenMinimised();

  std::shared_ptr<Engine> engine_;
  std::shared_ptr<QtWindowPort> port_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<WindowShell> shell_;

  QTreeWidget* list_ = nullptr;
  QLabel* threadsLabel_ = nullptr;
  QSpinBox* threadCount_ = nullptr;
  QLabel* delayLabel_ = nullptr;
  QSpinBox* delay_ = nullptr;
  QPushButton* runButton_ = nullptr;
  QPushButton* viewButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QFileDialog* fileDialog_ = nullptr;
  QCheckBox* messageCheck_ = nullptr;
  QCheckBox* openCheck_ = nullptr;
  QCheckBox* soundCheck_ = nullptr;
  QPushButton* soundButton_ = nullptr;
  QLineEdit* soundFile_ = nullptr;
  FittedLabel* statistics_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  FittedLabel* statusPart0_ = nullptr;
  QLabel* statusPart1_ = nullptr;
  QLabel* failureCause_ = nullptr;
  std::optional<QString> shownFailureCause_;  // none before the first
  QMenu* trayMenu_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  std::optional<bool> trayReportsDoubleClicks_;  // asked at the first tray click
  int shownSortColumn_ = -1;                     // the header's sort indicator, -1: none
  Qt::SortOrder shownSortOrder_ = Qt::AscendingOrder;
  bool hideQueued_ = false;
  bool closeQueued_ = false;
};

}  // namespace pelkora
