// The desktop on the free desktops: xdg-open opens addresses and files, and
// the player opens a file by a name Qt can spell.
#include <QFile>
#include <QTemporaryDir>
#include <system_error>

#include "ui/desktop_actions.h"

namespace pelkora {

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
  const QString name = QFile::decodeName(bytes);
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

}  // namespace pelkora
