// GBK ⇄ UTF-8, the conversion of the texts that name files and of a record
// file an editor saved in UTF-8:
// - valid GBK converts to UTF-8 and back to the same bytes, and so does
//   valid UTF-8 to GBK (GB18030) and back, but for 24 characters of the
//   Private Use Area that GB18030 has no bytes for;
// - any bytes at all convert without a crash, GBK ones to valid UTF-8;
// - the valid UTF-8 at the start of any bytes (what a record file from an
//   editor is read as) is measured as a plain reading of UTF-8 measures it;
// - either way, a conversion of any bytes is the concatenation of the
//   conversions of its parts: each character that converts alone, and one
//   '?' for each byte that starts none (the conversion goes on after it),
//   so nothing after an unconvertible byte is lost or doubled.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "core/text_encoding.h"
#include "fuzz/check.h"

namespace pelkora {
namespace {

bool IsValidGbk(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) continue;
    if (lead == 0x80 || lead == 0xFF || i + 1 == bytes.size()) return false;
    const auto trail = static_cast<unsigned char>(bytes[++i]);
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
  }
  return true;
}

// The length of the longest prefix of `bytes` that is valid UTF-8: whole
// characters, each in its shortest form, no surrogate, none past U+10FFFF.
// Their code points go to `codes`.
size_t Utf8PrefixLength(std::string_view bytes, std::vector<uint32_t>* codes = nullptr) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const size_t length = b < 0x80           ? 1
                          : (b >> 5) == 0x6  ? 2
                          : (b >> 4) == 0xE  ? 3
                          : (b >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || i + length > bytes.size()) return i;
    uint32_t code = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      code = code << 6 | (c & 0x3F);
    }
    static const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return i;
    }
    if (codes != nullptr) codes->push_back(code);
    i += length;
  }
  return i;
}

bool IsValidUtf8(std::string_view bytes) { return Utf8PrefixLength(bytes) == bytes.size(); }

// The length of the GB18030 character `bytes` starts with by its form
// alone (one byte below 0x80, a lead 81-FE with a trail 40-7E or 80-FE, or
// a lead, a digit, a lead and a digit), 0 where it starts none.
size_t Gb18030FormLength(std::string_view bytes) {
  const auto at = [&](size_t i) {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
  };
  const auto lead = [](unsigned c) { return c >= 0x81 && c <= 0xFE; };
  const auto digit = [](unsigned c) { return c >= 0x30 && c <= 0x39; };
  if (bytes.empty()) return 0;
  if (at(0) < 0x80) return 1;
  if (!lead(at(0)) || bytes.size() < 2) return 0;
  if ((at(1) >= 0x40 && at(1) <= 0x7E) || (at(1) >= 0x80 && at(1) <= 0xFE)) return 2;
  if (digit(at(1)) && bytes.size() >= 4 && lead(at(2)) && digit(at(3))) return 4;
  return 0;
}

// The length of the UTF-8 character `bytes` starts with, 0 where it starts
// none (as Utf8PrefixLength reads UTF-8).
size_t Utf8FormLength(std::string_view bytes) {
  for (size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
    if (Utf8PrefixLength(bytes.substr(0, length)) == length) return length;
  }
  return 0;
}

// A conversion of one character or byte, remembered: a conversion alone
// opens the converter each time, and inputs hold the same characters over
// and over.
template <std::string (*Convert)(std::string_view)>
std::string ConvertAlone(std::string_view part) {
  static std::unordered_map<std::string, std::string> converted;
  if (converted.size() > 100000) converted.clear();
  const auto [at, added] = converted.try_emplace(std::string(part));
  if (added) at->second = Convert(part);
  return at->second;
}

// `convert`(bytes) as the concatenation of its parts: at each position the
// character of `formLength` bytes converted alone where it converts (gives
// no '?' that it does not hold), else '?' for the one byte there.
template <class Convert, class FormLength>
std::string ConvertedByParts(std::string_view bytes, Convert convert, FormLength formLength) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = formLength(bytes.substr(i));
    if (length > 0) {
      const std::string_view character = bytes.substr(i, length);
      const std::string alone = convert(character);
      if (alone.find('?') == std::string::npos || character == "?") {
        out += alone;
        i += length;
        continue;
      }
    }
    FUZZ_CHECK_EQ(convert(bytes.substr(i, 1)), std::string("?"));
    out += '?';
    ++i;
  }
  return out;
}

// The 24 characters of the Private Use Area that GB18030 (glibc's table)
// has no bytes for: GB18030-2005 gave their bytes of 2000 to standard
// characters (the vertical forms, ideographs). They convert to '?'.
bool HasGb18030Bytes(uint32_t code) {
  static const std::set<uint32_t> without = {0xE78D, 0xE78E, 0xE78F, 0xE790, 0xE791, 0xE792,
                                             0xE793, 0xE794, 0xE795, 0xE796, 0xE816, 0xE817,
                                             0xE818, 0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE831,
                                             0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864};
  return without.count(code) == 0;
}

}  // namespace
}  // namespace pelkora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelkora;
  // A text ends at its first zero byte.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK_EQ(ValidUtf8Prefix(bytes), Utf8PrefixLength(bytes));
  const Text text = TextUpToZero(bytes);

  const Text utf8 = GbkToUtf8(text);
  FUZZ_CHECK(IsValidUtf8(utf8));
  if (IsValidGbk(text)) FUZZ_CHECK_EQ(Utf8ToGbk(utf8), text);

  const Text gbk = Utf8ToGbk(text);
  std::vector<uint32_t> codes;
  if (Utf8PrefixLength(text, &codes) == text.size() &&
      std::all_of(codes.begin(), codes.end(), HasGb18030Bytes)) {
    FUZZ_CHECK_EQ(GbkToUtf8(gbk), text);
  }

  FUZZ_CHECK_EQ(utf8, ConvertedByParts(text, ConvertAlone<GbkToUtf8>, Gb18030FormLength));
  FUZZ_CHECK_EQ(gbk, ConvertedByParts(text, ConvertAlone<Utf8ToGbk>, Utf8FormLength));
  return 0;
}
