#include "ui/gbk.h"

#ifdef _WIN32
#include "core/text_encoding.h"
#else
#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>
#endif

namespace pelkora {

#ifdef _WIN32

// Through Windows' own code pages: Qt's converters know GB18030 only through
// ICU, which the Windows build leaves out.
QString FromGbk(std::string_view text) { return QString::fromStdWString(GbkToWide(text)); }

Text ToGbk(const QString& text) { return WideToGbk(text.toStdWString()); }

#else

QString FromGbk(std::string_view text) {
  QStringDecoder decoder("GB18030");
  return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

Text ToGbk(const QString& text) {
  QStringEncoder encoder("GB18030");
  const QByteArray bytes = encoder(text);
  return Text(bytes.constData(), static_cast<size_t>(bytes.size()));
}

#endif

}  // namespace pelkora
