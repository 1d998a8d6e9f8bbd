// The desktop on the free desktops: xdg-open opens addresses and files.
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

}  // namespace pelkora
