// Conversions between the program's GBK texts and the encodings the
// platform names files in and text editors save in: UTF-8, and on Windows
// the wide API's UTF-16. One file per platform does the conversion
// (text_encoding_posix.cpp with glibc's iconv, text_encoding_windows.cpp
// with Windows' code pages). Windows' UTF-16 is in core/wide_text.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text.h"

namespace pelkora {

// The length of the longest prefix of `bytes` that is valid UTF-8.
size_t ValidUtf8Prefix(std::string_view bytes);

// GBK and UTF-8. A byte sequence that does not convert becomes '?' and the
// conversion goes on after its first byte: a name is shown and used as well
// as it can be, never refused. GB18030, a superset of GBK with GBK's bytes
// for GBK's characters, holds every character but 24 of the Private Use
// Area (U+E78D to U+E796, U+E816 to U+E818, U+E81E, ..., U+E864), whose
// bytes of GB18030-2000 glibc's table gives to standard characters.
Text Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

}  // namespace pelkora
