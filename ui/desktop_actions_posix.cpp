// The desktop on the free desktops: xdg-open opens addresses and files.
#include "ui/desktop_actions.h"

namespace pelkora {

DesktopActions::LaunchRequest DesktopActions::BrowserRequest(const QString& url) {
  LaunchRequest request;
  request.program = QStringLiteral("xdg-open");
  request.arguments = QStringList{url};
  return request;
}

DesktopActions::LaunchRequest DesktopActions::EditorRequest(const std::filesystem::path& file) {
  LaunchRequest request;
  request.program = QStringLiteral("xdg-open");
  const QByteArray bytes = QByteArray::fromStdString(file.native());
  const QString name = QString::fromUtf8(bytes);
  // A name that is not UTF-8 (a folder named in another encoding, such as
  // the Windows archive's unpacked here) would lose its bytes in the
  // argument Qt makes of it: it goes as a file URL instead, every byte but
  // the letters, digits and "-._~/" written as %XX, which xdg-open turns
  // back into the same bytes.
  request.arguments =
      QStringList{name.toUtf8() == bytes
                      ? name
                      : QStringLiteral("file://") +
                            QString::fromLatin1(bytes.toPercentEncoding(QByteArrayLiteral("/")))};
  return request;
}

}  // namespace pelkora
