// GBK ⇄ UTF-8, the conversion of the texts that name files and of a record
// file an editor saved in UTF-8:
// - valid GBK converts to UTF-8 and back to the same bytes, and so does
//   valid UTF-8 to GBK (GB18030) and back;
// - any bytes at all convert without a crash, GBK ones to valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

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

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const size_t length = b < 0x80           ? 1
                          : (b >> 5) == 0x6  ? 2
                          : (b >> 4) == 0xE  ? 3
                          : (b >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    uint32_t code = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = code << 6 | (c & 0x3F);
    }
    static const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace
}  // namespace pelkora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelkora;
  // A text ends at its first zero byte.
  const Text text = TextUpToZero(std::string_view(reinterpret_cast<const char*>(data), size));

  const Text utf8 = GbkToUtf8(text);
  FUZZ_CHECK(IsValidUtf8(utf8));
  if (IsValidGbk(text)) FUZZ_CHECK_EQ(Utf8ToGbk(utf8), text);

  const Text gbk = Utf8ToGbk(text);
  if (IsValidUtf8(text)) FUZZ_CHECK_EQ(GbkToUtf8(gbk), text);
  return 0;
}
