#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace pelkora {

namespace {

unsigned char FoldAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Text TextUpToZero(std::string_view bytes) { return Text(bytes.substr(0, bytes.find('\0'))); }

int CompareTexts(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  if (n > 0) {
    const int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int FindText(std::string_view text, std::string_view needle) {
  if (needle.empty()) return 1;
  if (needle.size() > text.size()) return -1;
  const auto position = [](size_t i) {
    return i + 1 > static_cast<size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(i + 1);
  };
  const auto matchesAt = [&](const char* candidate) {
    // Most often the text has the needle's own letter case.
    if (std::memcmp(candidate, needle.data(), needle.size()) == 0) return true;
    for (size_t j = 0; j < needle.size(); ++j) {
      if (FoldAscii(static_cast<unsigned char>(candidate[j])) !=
          FoldAscii(static_cast<unsigned char>(needle[j]))) {
        return false;
      }
    }
    return true;
  };
  const char* const begin = text.data();
  const char* const end = begin + (text.size() - needle.size()) + 1;  // last candidate + 1

  // A byte of the needle that is no letter reads the same in either case:
  // one memchr scan for it finds every candidate (an address holds one
  // early, its ':').
  size_t anchor = 0;
  while (anchor < needle.size() && IsAsciiLetter(needle[anchor])) ++anchor;
  if (anchor < needle.size()) {
    const char* from = begin + anchor;
    const char* const stop = end + anchor;
    while (from < stop) {
      const void* hit = std::memchr(from, needle[anchor], static_cast<size_t>(stop - from));
      if (hit == nullptr) return -1;
      const char* const candidate = static_cast<const char*>(hit) - anchor;
      if (matchesAt(candidate)) return position(static_cast<size_t>(candidate - begin));
      from = static_cast<const char*>(hit) + 1;
    }
    return -1;
  }

  // All letters: candidates are the places of the needle's first byte in
  // either case, found with memchr; only there is the rest compared.
  const unsigned char upper = FoldAscii(static_cast<unsigned char>(needle[0]));
  const unsigned char lower = upper - 'A' + 'a';
  const auto next = [end](const char* from, unsigned char c) -> const char* {
    const void* hit = std::memchr(from, c, static_cast<size_t>(end - from));
    return hit != nullptr ? static_cast<const char*>(hit) : end;
  };
  const char* nextUpper = next(begin, upper);
  const char* nextLower = next(begin, lower);
  while (true) {
    const char* candidate = nextUpper < nextLower ? nextUpper : nextLower;
    if (candidate == end) return -1;
    if (matchesAt(candidate)) return position(static_cast<size_t>(candidate - begin));
    if (candidate == nextUpper) nextUpper = next(candidate + 1, upper);
    if (candidate == nextLower) nextLower = next(candidate + 1, lower);
  }
}

Text LeftBytes(std::string_view text, int64_t count) {
  if (count <= 0) return Text();
  if (static_cast<uint64_t>(count) >= text.size()) return Text(text);
  return Text(text.substr(0, static_cast<size_t>(count)));
}

Text RightBytes(std::string_view text, int64_t count) {
  if (count <= 0) return Text();
  if (static_cast<uint64_t>(count) >= text.size()) return Text(text);
  return Text(text.substr(text.size() - static_cast<size_t>(count)));
}

Text TextBefore(std::string_view text, std::string_view separator) {
  const int p = FindText(text, separator);
  if (p < 0) return Text();
  return LeftBytes(text, static_cast<int64_t>(p) - 1);
}

Text TextAfter(std::string_view text, std::string_view separator) {
  const int p = FindText(text, separator);
  // The size of LeftBytes(text, p - 1), without making that text.
  const int64_t left =
      std::clamp<int64_t>(static_cast<int64_t>(p) - 1, 0, static_cast<int64_t>(text.size()));
  return RightBytes(
      text, static_cast<int64_t>(text.size()) - left - static_cast<int64_t>(separator.size()));
}

double TextToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  const size_t intDigits = i - start;
  size_t fracDigits = 0;
  if (i < text.size() && text[i] == '.') {
    size_t j = i + 1;
    while (j < text.size() && IsDigit(text[j])) ++j;
    fracDigits = j - i - 1;
    if (intDigits > 0 || fracDigits > 0) i = j;
  }
  if (intDigits == 0 && fracDigits == 0) return 0.0;
  double value = 0.0;
  const std::string_view digits = text.substr(start, i - start);
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large for a double when the whole part is not zero; otherwise too
    // small, and it underflows to zero.
    const std::string_view whole = text.substr(start, intDigits);
    value = whole.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

Text NumberToText(int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Text(buffer, result.ptr);
}

int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);  // in range: truncates toward zero
}

int32_t TextToInt32(std::string_view text) { return TruncateToInt32(TextToNumber(text)); }

Text UpperAscii(std::string_view text) {
  Text out(text);
  for (char& c : out) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace pelkora
