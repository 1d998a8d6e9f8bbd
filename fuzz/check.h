// The fuzz targets check properties, not only that nothing crashes. A
// property that fails says which and where, with the values it compared,
// and aborts: libFuzzer then reports a crash and keeps the input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pelkora::fuzz {

// A value as a failure message shows it: texts with their bytes outside
// printable ASCII as \xHH escapes (at most the first 200 bytes).
std::string Show(std::string_view text);
std::string Show(double value);
std::string Show(int64_t value);
inline std::string Show(bool value) { return value ? "true" : "false"; }
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
std::string Show(T value) {
  return Show(static_cast<int64_t>(value));
}

[[noreturn]] void Fail(const char* file, int line, const char* property, const std::string& detail);

// What a save of the record file writes for these cells: "k、cell" (、 in
// GBK, A1 A2) and CR LF for each, k from 1.
std::string SavedForm(const std::vector<std::string>& cells);

}  // namespace pelkora::fuzz

#define FUZZ_CHECK(property)                                                   \
  do {                                                                         \
    if (!(property)) ::pelkora::fuzz::Fail(__FILE__, __LINE__, #property, ""); \
  } while (false)

#define FUZZ_FAIL(property, detail) ::pelkora::fuzz::Fail(__FILE__, __LINE__, property, detail)

// `actual == expected`, showing both when they differ.
#define FUZZ_CHECK_EQ(actual, expected)                                                  \
  do {                                                                                   \
    const auto& fuzzActual = (actual);                                                   \
    const auto& fuzzExpected = (expected);                                               \
    if (!(fuzzActual == fuzzExpected)) {                                                 \
      ::pelkora::fuzz::Fail(__FILE__, __LINE__, #actual " == " #expected,                \
                            "  got:      " + ::pelkora::fuzz::Show(fuzzActual) +         \
                                "\n  expected: " + ::pelkora::fuzz::Show(fuzzExpected)); \
    }                                                                                    \
  } while (false)
