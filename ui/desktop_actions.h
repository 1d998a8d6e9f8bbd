// What the engine asks of the desktop: starting the browser or the text
// editor, playing the chime, the clipboard. Asked from any thread, done on
// the GUI thread. A program start that fails (cannot start, or ends with a
// failure) shows as the failure cause; the engine is not told.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/text.h"

class QObject;

namespace pelkora {

class GuiInbox;

class DesktopActions {
 public:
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
  // The chime's file, absolute, as the file system names it.
  using SoundPlayer = std::function<void(const std::filesystem::path& file)>;
  // Shows a failure cause (a GBK text), from the GUI thread.
  using FailureReporter = std::function<void(const Text& cause)>;

  DesktopActions(GuiInbox& inbox, FailureReporter reportFailure);
  ~DesktopActions();
  DesktopActions(const DesktopActions&) = delete;
  DesktopActions& operator=(const DesktopActions&) = delete;

  // GUI thread: the window, in whose name the starts are watched and the
  // chime's player lives.
  void Attach(QObject* window);

  // Seams for tests; set on the GUI thread. Defaults: the desktop's own.
  void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
  void SetSoundPlayer(SoundPlayer player) { soundPlayer_ = std::move(player); }

  // Where a program start goes on this desktop: "IEXPLORE.EXE" opens an http
  // or https address in the default browser (nothing else: the address may
  // come from a server's reply or a hand-edited record file), and
  // "notepad.exe" opens a file in the default text editor. The argument
  // always stays one element of the argument vector. nullopt: not started.
  static std::optional<LaunchRequest> MapLaunch(const Text& program, const Text& argument);
  // What the opener's failure is called ("无法打开浏览器：" and so on).
  static Text OpenerFailurePrefix(const Text& program);

  // Any thread.
  void LaunchProgram(const Text& program, const Text& argument);
  void PlaySound(const Text& path);
  void CopyToClipboard(const Text& address);

 private:
  void Launch(const LaunchRequest& request, const Text& failurePrefix);
  void StartWatched(const LaunchRequest& request, const Text& failurePrefix);
  void PlayDefault(const std::filesystem::path& file);
  // Any thread: the file `path` (GBK) names, absolute, as the file system
  // names it.
  static std::filesystem::path PlayablePath(const Text& path);

  // The platform's own (desktop_actions_posix.cpp and _windows.cpp): how
  // an address and a file are opened.
  static LaunchRequest BrowserRequest(const QString& url);
  static LaunchRequest EditorRequest(const std::filesystem::path& file);

  GuiInbox& inbox_;
  FailureReporter reportFailure_;
  // GUI thread only.
  QPointer<QObject> window_;
  Launcher launcher_;
  SoundPlayer soundPlayer_;
};

}  // namespace pelkora
