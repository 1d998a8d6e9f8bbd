// The window's edge between the engine's GBK texts and Qt's strings. Every
// text the window shows comes from the engine or from core/texts.h, so it
// passes through FromGbk; every text the engine reads from a control passes
// through ToGbk.
#pragma once

#include <QString>

#include "core/text.h"

namespace pelkora {

// GB18030 is a superset of GBK with the same bytes for every GBK character,
// so any text the engine holds decodes, and any QString encodes losslessly.
QString FromGbk(std::string_view text);
Text ToGbk(const QString& text);

}  // namespace pelkora
