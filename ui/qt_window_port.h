// The window as the engine sees it, on Qt: the one way between the worker
// threads and the GUI thread. Workers never touch a widget; everything they
// tell the window or ask of it goes through here, to the part that does it:
//
// - GuiOutput: status text, run caption, statistics line, failure cause and
//   list cells, coalesced into at most one flush per display frame;
// - SettingsMirror: the settings, read at each use from a copy the GUI
//   thread keeps current;
// - MessageBoxes: boxes from any thread, blocking only the thread that asks;
// - DesktopActions: the browser, the text editor, the chime, the clipboard;
// - ProgramDirectories: where the program's files are.
//
// Whatever else crosses to the GUI thread goes through one GuiInbox, in the
// order posted; GuiOutput's values wait in its mailboxes, and the inbox
// carries the request to flush them. The port outlives the window (workers
// hold the Engine, which holds the port): Detach, when the window goes,
// turns every later call into a no-op and answers any box still waiting
// with IdNo.
#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "core/ports.h"
#include "ui/desktop_actions.h"
#include "ui/gui_inbox.h"
#include "ui/gui_output.h"
#include "ui/message_boxes.h"
#include "ui/program_directories.h"
#include "ui/settings_mirror.h"

class QWidget;

namespace pelkora {

class QtWindowPort : public WindowPort, public WindowGuiPort {
 public:
  // Create on the GUI thread, before the Engine that holds it.
  QtWindowPort();
  ~QtWindowPort() override;
  QtWindowPort(const QtWindowPort&) = delete;
  QtWindowPort& operator=(const QtWindowPort&) = delete;

  // GUI thread, once the window's controls exist.
  void Attach(QWidget* window, const GuiOutput::Targets& output,
              const SettingsMirror::Controls& settings);
  // Any thread; called when the window is destroyed. Idempotent.
  void Detach();
  bool Detached() const { return detached_; }

  GuiOutput& Output() { return output_; }
  SettingsMirror& Settings() { return settings_; }
  MessageBoxes& Boxes() { return boxes_; }
  DesktopActions& Desktop() { return desktop_; }
  ProgramDirectories& Directories() { return directories_; }

  // WindowPort.
  void ShowStatus(const Text& text) override { output_.ShowStatus(text); }
  void ShowRunCaption(const Text& caption) override { output_.ShowRunCaption(caption); }
  void ShowStatistics(const Text& line) override { output_.ShowStatistics(line); }
  void ShowCell(int row, int column, const Text& text) override {
    output_.ShowCell(row, column, text);
  }
  void ShowFailureCause(const Text& cause) override { output_.ShowFailureCause(cause); }
  Text ThreadCountText() override { return settings_.ThreadCountText(); }
  Text DelayText() override { return settings_.DelayText(); }
  bool MessageOnNewPiece() override { return settings_.MessageOnNewPiece(); }
  bool SoundOnNewPiece() override { return settings_.SoundOnNewPiece(); }
  bool OpenOnNewPiece() override { return settings_.OpenOnNewPiece(); }
  Text SoundFileText() override { return settings_.SoundFileText(); }
  int ShowMessageBox(const Text& text, int flags, const Text& title) override {
    return boxes_.Show(text, flags, title);
  }
  void LaunchProgram(const Text& program, const Text& argument) override {
    desktop_.LaunchProgram(program, argument);
  }
  void PlaySound(const Text& path) override { desktop_.PlaySound(path); }
  void CopyToClipboard(const Text& address) override { desktop_.CopyToClipboard(address); }
  Text ProgramDirectory() override { return directories_.Program(); }
  Text RecordDirectory() override { return directories_.Record(); }
  Text SoundDirectory() override { return directories_.Sound(); }

  // WindowGuiPort.
  void ProcessPendingEvents() override;
  int SelectedRow() override { return settings_.SelectedRow(); }
  void SetSettingsEnabled(bool enabled) override;
  void Post(std::function<void()> task) override { inbox_.Post(std::move(task)); }

 private:
  std::atomic<bool> detached_{false};
  GuiInbox inbox_;
  GuiOutput output_{inbox_};
  SettingsMirror settings_;
  MessageBoxes boxes_{inbox_};
  DesktopActions desktop_{inbox_, [this](const Text& cause) { output_.ShowFailureCause(cause); }};
  ProgramDirectories directories_;
};

}  // namespace pelkora
