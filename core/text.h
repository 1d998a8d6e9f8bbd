// Texts are GBK byte strings. Lengths and positions count bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelkora {

using Text = std::string;

// The text up to (not including) the first zero byte of `bytes`.
Text TextUpToZero(std::string_view bytes);

namespace detail {
inline void AppendPart(Text& out, std::string_view part) { out.append(part); }
inline void AppendPart(Text& out, const char* part) {
  if (part != nullptr) out.append(part);
}
}  // namespace detail

// A new text made of the given texts in order; a null pointer adds nothing.
template <class... Parts>
Text JoinTexts(const Parts&... parts) {
  Text out;
  (detail::AppendPart(out, parts), ...);
  return out;
}

// Byte-wise comparison, bytes unsigned; a text that ends first is smaller.
// Negative, zero or positive.
int CompareTexts(std::string_view a, std::string_view b);

// 1-based byte position of the first occurrence of `needle`, treating ASCII
// letters as equal to their other case; -1 when there is none.
int FindText(std::string_view text, std::string_view needle);

// Leftmost / rightmost `count` bytes; 0 or less gives the empty text.
Text LeftBytes(std::string_view text, int64_t count);
Text RightBytes(std::string_view text, int64_t count);

// Everything before the first occurrence of `separator`; empty when absent.
Text TextBefore(std::string_view text, std::string_view separator);
// The same, as a part of `text`.
std::string_view PartBefore(std::string_view text, std::string_view separator);

// Everything after the first occurrence of `separator`. When it does not
// occur: the text without as many leading bytes as the separator is long.
Text TextAfter(std::string_view text, std::string_view separator);
// The same, as a part of `text`.
std::string_view PartAfter(std::string_view text, std::string_view separator);

// The decimal number written at the start of the text (leading blanks are
// skipped; an optional sign, digits, an optional fraction). 0 when the text
// does not begin with a number.
double TextToNumber(std::string_view text);

// Decimal, no leading zeros or grouping, minus sign when negative.
Text NumberToText(int64_t value);

// Truncation toward zero into 32 bits. Values beyond the range saturate, NaN
// gives 0: never undefined behaviour, whatever a reply or a box holds.
int32_t TruncateToInt32(double value);

// TextToNumber followed by TruncateToInt32.
int32_t TextToInt32(std::string_view text);

// ASCII letters a-z folded to A-Z; every other byte kept.
Text UpperAscii(std::string_view text);

}  // namespace pelkora
