// The desktop on Windows: the shell opens addresses, Notepad the files.
#include <QDir>

#include "ui/desktop_actions.h"

namespace pelkora {

DesktopActions::LaunchRequest DesktopActions::BrowserRequest(const QString& url) {
  LaunchRequest request;
  request.kind = LaunchRequest::Kind::OpenUrl;
  request.url = url;
  return request;
}

DesktopActions::LaunchRequest DesktopActions::EditorRequest(const std::filesystem::path& file) {
  LaunchRequest request;
  request.program = QStringLiteral("notepad.exe");
  request.arguments = QStringList{QDir::toNativeSeparators(QString::fromStdWString(file.native()))};
  return request;
}

}  // namespace pelkora
