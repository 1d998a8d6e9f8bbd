// The window's edge between the engine's GBK texts and Qt's strings. Every
// text the window shows comes from the engine or from core/texts.h, so it
// passes through FromGbk; every text the engine reads from a control passes
// through ToGbk.
#pragma once

#include <QString>

#include "core/text.h"

namespace pelkora {

// The conversion of core/text_encoding.h, the one the record file and the
// file names go through: a path the window hands on names the same file.
// Every GBK text decodes; every QString encodes but for the characters that
// conversion has no bytes for, which become '?'.
QString FromGbk(std::string_view text);
Text ToGbk(const QString& text);

}  // namespace pelkora
