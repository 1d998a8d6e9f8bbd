// Numbers typed into the settings boxes or read from a reply, against a
// reference: the decimal number at the start of the text (blanks, a sign,
// digits with an optional fraction) read by the C library's strtod, which
// rounds correctly; 0 when there is none. The truncation to a 32-bit
// integer saturates. And a number written as text reads back as itself.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz/check.h"

namespace pelkora {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number the reference reads at the start of `text`.
double ReferenceNumber(std::string_view text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  const size_t start = i;
  if (text[i] == '+' || text[i] == '-') ++i;
  size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    size_t fraction = 0;
    for (size_t j = i + 1; j < text.size() && IsDigit(text[j]); ++j) ++fraction;
    if (digits + fraction > 0) i += 1 + fraction;
    digits += fraction;
  }
  if (digits == 0) return 0;
  return std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
}

int32_t ReferenceTruncation(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

}  // namespace
}  // namespace pelkora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelkora;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double expected = ReferenceNumber(text);
  FUZZ_CHECK_EQ(TextToNumber(text), expected);
  FUZZ_CHECK_EQ(TextToInt32(text), ReferenceTruncation(expected));

  // The first eight bytes as an integer: its text has no leading zeros, a
  // minus sign when negative, and reads back as the same number.
  if (size >= sizeof(int64_t)) {
    int64_t value = 0;
    std::memcpy(&value, data, sizeof value);
    const Text written = NumberToText(value);
    const std::string_view digits = std::string_view(written).substr(value < 0 ? 1 : 0);
    FUZZ_CHECK_EQ(written[0] == '-', value < 0);
    FUZZ_CHECK(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos);
    FUZZ_CHECK(digits[0] != '0' || digits == "0");
    FUZZ_CHECK_EQ(TextToNumber(written), static_cast<double>(value));
  }
  return 0;
}
