#include "ui/gbk.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

namespace pelkora {

// Opening a converter costs more than converting a line of text, and the
// window converts some at every display frame: each thread keeps one of
// each kind, its state reset before each text (a converter keeps state
// between calls).

QString FromGbk(std::string_view text) {
  thread_local QStringDecoder decoder("GB18030");
  decoder.resetState();
  return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

Text ToGbk(const QString& text) {
  thread_local QStringEncoder encoder("GB18030");
  encoder.resetState();
  const QByteArray bytes = encoder(text);
  return Text(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace pelkora
