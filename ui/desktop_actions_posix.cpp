// The desktop on the free desktops: xdg-open opens addresses and files, and
// the player opens a file by a name Qt can spell.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <system_error>

#include "ui/desktop_actions.h"

namespace pelkora {

namespace {

// In the started program's process, before it runs: every descriptor past
// standard input, output and error is closed when it does (Qt's own pipe,
// which tells a failed start, is so already). Whatever libcurl, Qt or a
// library leaves inheritable (libcurl's wake-up socket pair, say) does not
// reach the browser. Only async-signal-safe calls.
void CloseInheritedDescriptors() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // A kernel before 5.11: one descriptor at a time.
  rlimit limit{};
  const rlim_t end = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? limit.rlim_cur
                         : 65536;
  for (rlim_t fd = 3; fd < end; ++fd) {
    const int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

DesktopActions::LaunchRequest DesktopActions::BrowserRequest(const QString& url) {
  LaunchRequest request;
  request.program = QStringLiteral("xdg-open");
  request.arguments = QStringList{url};
  return request;
}

DesktopActions::LaunchRequest DesktopActions::EditorRequest(const QString& file) {
  LaunchRequest request;
  request.program = QStringLiteral("xdg-open");
  request.arguments = QStringList{file};
  return request;
}

QString DesktopActions::PlayableName(const std::filesystem::path& native) {
  const QByteArray bytes = QByteArray::fromStdString(native.native());
  QString name = QFile::decodeName(bytes);
  if (QFile::encodeName(name) == bytes) return name;
  // A name Qt cannot spell (a directory named in another encoding than the
  // locale's, such as the program's own unpacked from a Windows archive):
  // the player gets a copy under a name it can.
  std::lock_guard lock(copiesMutex_);
  if (!copies_) copies_ = std::make_unique<QTemporaryDir>();
  const QString copy = copies_->filePath(QStringLiteral("%1.mp3").arg(copyCount_++));
  std::error_code error;
  std::filesystem::copy_file(native, QFile::encodeName(copy).toStdString(), error);
  return error ? name : copy;
}

void DesktopActions::KeepDescriptorsFromChild(QProcess& process) {
  process.setChildProcessModifier(&CloseInheritedDescriptors);
}

}  // namespace pelkora
