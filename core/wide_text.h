// Windows' own UTF-16, as its wide API takes and gives names and settings,
// to and from the program's GBK and UTF-8. Windows only (defined in
// core/text_encoding_windows.cpp, beside the conversions of
// core/text_encoding.h).
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"

namespace pelkora {

std::wstring GbkToWide(std::string_view text);
Text WideToGbk(std::wstring_view wide);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace pelkora
