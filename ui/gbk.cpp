#include "ui/gbk.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

namespace pelkora {

QString FromGbk(std::string_view text) {
  QStringDecoder decoder("GB18030");
  return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

Text ToGbk(const QString& text) {
  QStringEncoder encoder("GB18030");
  const QByteArray bytes = encoder(text);
  return Text(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace pelkora
