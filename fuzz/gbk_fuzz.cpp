// GBK ⇄ UTF-8, the conversion of the texts that name files and of a record
// file an editor saved in UTF-8:
// - valid GBK converts to UTF-8 and back to the same bytes, and so does
//   valid UTF-8 to GBK (GB18030) and back, but for 24 characters of the
//   Private Use Area that GB18030 has no bytes for;
// - any bytes at all convert without a crash, GBK ones to valid UTF-8;
// - the valid UTF-8 at the start of any bytes (what a record file from an
//   editor is read as) is measured as a plain reading of UTF-8 measures it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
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
  return 0;
}
