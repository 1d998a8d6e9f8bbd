// The conversions through Windows' code pages: GB18030 (54936), or plain
// GBK (936) where the system has no GB18030 (wine has none). A character
// that does not convert becomes the code page's default character.
#include <windows.h>

#include "core/text_encoding.h"
#include "core/wide_text.h"

namespace pelkora {
namespace {

UINT GbkCodePage() {
  static const UINT codePage = IsValidCodePage(54936) ? 54936 : 936;
  return codePage;
}

std::string WideToCodePage(std::wstring_view wide, UINT codePage) {
  if (wide.empty()) return std::string();
  const int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

std::wstring CodePageToWide(std::string_view text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

std::wstring GbkToWide(std::string_view text) { return CodePageToWide(text, GbkCodePage()); }

Text WideToGbk(std::wstring_view wide) { return WideToCodePage(wide, GbkCodePage()); }

std::string WideToUtf8(std::wstring_view wide) { return WideToCodePage(wide, CP_UTF8); }

Text Utf8ToGbk(std::string_view utf8) { return WideToGbk(CodePageToWide(utf8, CP_UTF8)); }

std::string GbkToUtf8(std::string_view gbk) { return WideToCodePage(GbkToWide(gbk), CP_UTF8); }

}  // namespace pelkora
