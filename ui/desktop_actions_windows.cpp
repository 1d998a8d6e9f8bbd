// The desktop on Windows: the shell opens addresses, Notepad the files, and
// the player takes any name.
#include <QDir>

#include "ui/desktop_actions.h"

namespace pelkora {

DesktopActions::LaunchRequest DesktopActions::BrowserRequest(const QString& url) {
  LaunchRequest request;
  request.kind = LaunchRequest::Kind::OpenUrl;
  request.url = url;
  return request;
}

DesktopActions::LaunchRequest DesktopActions::EditorRequest(const QString& file) {
  LaunchRequest request;
  request.program = QStringLiteral("notepad.exe");
  request.arguments = QStringList{QDir::toNativeSeparators(file)};
  return request;
}

QString DesktopActions::PlayableName(const std::filesystem::path& native) {
  return QString::fromStdWString(native.generic_wstring());
}

// The program's sockets are made not inheritable where they are opened;
// the standard handles the child is given must be inherited.
void DesktopActions::KeepDescriptorsFromChild(QProcess&) {}

}  // namespace pelkora
