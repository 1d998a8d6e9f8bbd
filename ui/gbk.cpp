#include "ui/gbk.h"

#include <QByteArray>

#include "core/text_encoding.h"

namespace pelkora {

// Through the record layer's own conversion, so that a name the window
// shows or hands on is the name the file system has.
QString FromGbk(std::string_view text) {
  const std::string utf8 = GbkToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Text ToGbk(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace pelkora
