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
  const size_t last = text.size() - needle.size();  // the last place it may begin
  const auto matchesAt = [&](size_t at) {
    // Mostly the text has the needle in the case it is looked for in.
    if (std::memcmp(text.data() + at, needle.data(), needle.size()) == 0) return true;
    for (size_t j = 0; j < needle.size(); ++j) {
      if (FoldAscii(static_cast<unsigned char>(text[at + j])) !=
          FoldAscii(static_cast<unsigned char>(needle[j]))) {
        return false;
      }
    }
    return true;
  };
  const auto position = [](size_t at) {
    return static_cast<int>(std::min<size_t>(at + 1, std::numeric_limits<int>::max()));
  };
  // A byte of the needle that is no letter reads the same in either case:
  // the needle can begin only where memchr finds it (an address holds one
  // early, its ':'), so the rest of the text is not looked at byte by byte.
  size_t anchor = 0;
  while (anchor < needle.size() && IsAsciiLetter(needle[anchor])) ++anchor;
  if (anchor == needle.size()) {
    for (size_t at = 0; at <= last; ++at) {
      if (matchesAt(at)) return position(at);
    }
    return -1;
  }
  for (size_t from = anchor; from <= last + anchor;) {
    const void* hit = std::memchr(text.data() + from, needle[anchor], last + anchor + 1 - from);
    if (hit == nullptr) return -1;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data()) - anchor;
    if (matchesAt(at)) return position(at);
    from = at + anchor + 1;
  }
  return -1;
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

std::string_view PartBefore(std::string_view text, std::string_view separator) {
  const int p = FindText(text, separator);
  if (p < 0) return {};
  return text.substr(0, static_cast<size_t>(p) - 1);
}

Text TextBefore(std::string_view text, std::string_view separator) {
  return Text(PartBefore(text, separator));
}

std::string_view PartAfter(std::string_view text, std::string_view separator) {
  const int p = FindText(text, separator);
  // What is left after LeftBytes(text, p - 1) and as many bytes as the
  // separator is long.
  const size_t left = p > 0 ? static_cast<size_t>(p) - 1 : 0;
  const size_t skipped = left + std::min(separator.size(), text.size() - left);
  return text.substr(skipped);
}

Text TextAfter(std::string_view text, std::string_view separator) {
  return Text(PartAfter(text, separator));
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
