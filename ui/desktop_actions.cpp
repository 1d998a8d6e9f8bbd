#include "ui/desktop_actions.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include "core/texts.h"
#include "records/paths.h"
#include "ui/gbk.h"
#include "ui/gui_inbox.h"
#include "ui/process_starter.h"
#include "ui/sound_module.h"

namespace pelkora {

DesktopActions::DesktopActions(GuiInbox& inbox, FailureReporter reportFailure)
    : inbox_(inbox), reportFailure_(std::move(reportFailure)) {}

DesktopActions::~DesktopActions() = default;

void DesktopActions::Attach(QObject* window) { window_ = window; }

std::optional<DesktopActions::LaunchRequest> DesktopActions::MapLaunch(const Text& program,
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
    return BrowserRequest(target);
  }
  if (CompareTexts(program, texts::EditorProgram) == 0) return EditorRequest(NativePath(argument));
  request.program = FromGbk(program);
  request.arguments = QStringList{target};
  return request;
}

Text DesktopActions::OpenerFailurePrefix(const Text& program) {
  if (CompareTexts(program, texts::BrowserProgram) == 0) return texts::OpenBrowserFailed;
  if (CompareTexts(program, texts::EditorProgram) == 0) return texts::OpenEditorFailed;
  return JoinTexts(texts::OpenProgramFailed, program, texts::OpenProgramFailedEnd);
}

void DesktopActions::LaunchProgram(const Text& program, const Text& argument) {
  const std::optional<LaunchRequest> request = MapLaunch(program, argument);
  if (!request) return;
  inbox_.Run([this, request = *request, prefix = OpenerFailurePrefix(program)] {
    Launch(request, prefix);
  });
}

void DesktopActions::Launch(const LaunchRequest& request, const Text& failurePrefix) {
  if (launcher_) {
    launcher_(request);
  } else if (request.kind == LaunchRequest::Kind::OpenUrl) {
    if (!QDesktopServices::openUrl(QUrl(request.url, QUrl::TolerantMode))) {
      reportFailure_(JoinTexts(failurePrefix, texts::OpenerNoHandler));
    }
  } else {
    StartWatched(request, failurePrefix);
  }
}

void DesktopActions::StartWatched(const LaunchRequest& request, const Text& failurePrefix) {
  if (window_.isNull()) return;
  // The process object has no parent: the opener (or the browser it became)
  // must not be killed when the window goes. It deletes itself once it has
  // ended or failed to start; one still running when the program ends goes
  // with the process. The reports are made in the window's name, so that
  // none arrives once the window is gone.
  QProcess* process =
      NewProcess(request.program, request.arguments, StandardChannels::Forwarded, nullptr);
  const Text name = ToGbk(request.program);
  QObject::connect(process, &QProcess::errorOccurred, window_.data(),
                   [this, name, failurePrefix](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     reportFailure_(JoinTexts(failurePrefix, texts::OpenerNotStarted, name));
                   });
  QObject::connect(process, &QProcess::finished, window_.data(),
                   [this, name, failurePrefix](int exitCode, QProcess::ExitStatus status) {
                     if (status == QProcess::CrashExit) {
                       reportFailure_(JoinTexts(failurePrefix, name, texts::OpenerCrashed));
                     } else if (exitCode != 0) {
                       reportFailure_(JoinTexts(failurePrefix, name, texts::OpenerExitCode,
                                                NumberToText(exitCode)));
                     }
                   });
  QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) process->deleteLater();
  });
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->start();
}

std::filesystem::path DesktopActions::PlayablePath(const Text& path) {
  // A relative name resolves against the current directory, now.
  const std::filesystem::path native = NativePath(path);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(native, error);
  return error ? native : absolute;
}

void DesktopActions::PlaySound(const Text& path) {
  const std::filesystem::path absolute = PlayablePath(path);
  inbox_.Run([this, absolute] {
    if (soundPlayer_) {
      soundPlayer_(absolute);
    } else {
      PlayDefault(absolute);
    }
  });
}

void DesktopActions::PlayDefault(const std::filesystem::path& file) {
  // Every way this can fail passes silently: no file, no sound module, no
  // audio device, no multimedia back end, a file the back end cannot play.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error) || window_.isNull()) return;
  // The player is looked for on the first sound.
  if (const PlaySoundFunction play = ChimePlayer()) play(window_.data(), file);
}

void DesktopActions::CopyToClipboard(const Text& address) {
  // The new piece's address goes to the clipboard, ready to paste.
  const QString text = FromGbk(address);
  inbox_.Run([text] {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  });
}

}  // namespace pelkora
