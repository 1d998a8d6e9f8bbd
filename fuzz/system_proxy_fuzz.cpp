// Windows' manual proxy setting (its list of proxies and its bypass list, as
// the user or a proxy tool wrote them) as libcurl is told it, against a
// reference built from the rules net/system_proxy.h states:
// - the proxy is the value of the first "scheme=host:port" entry for the
//   address's scheme, else the first entry without a scheme, else none;
// - the bypass pattern "*" alone sends every address direct; otherwise the
//   no-proxy list holds, in their order, one item for each pattern that
//   libcurl can match: "*.name" and ".name" as "name", "[address]" as the
//   address, "a.*", "a.b.*" and "a.b.c.*" (numbers of an IPv4 address) as
//   their range a.0.0.0/8, a.b.0.0/16, a.b.c.0/24, and any other pattern as
//   it stands, unless it holds '*', '<' or '>' (left out); then the
//   loopback host;
// - so no item holds a wildcard, an angle bracket or a list separator, and
//   every address range is one libcurl reads as meant.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "net/system_proxy.h"

namespace pelkora {
namespace {

constexpr std::string_view Loopback = "localhost,127.0.0.0/8,::1";

std::vector<std::string> Tokens(std::string_view list, std::string_view separators) {
  std::vector<std::string> tokens(1);
  for (const char c : list) {
    if (separators.find(c) == std::string_view::npos) {
      tokens.back() += c;
    } else if (!tokens.back().empty()) {
      tokens.emplace_back();
    }
  }
  if (tokens.back().empty()) tokens.pop_back();
  return tokens;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string ReferenceProxy(std::string_view proxies, std::string_view scheme) {
  std::string forEveryScheme;
  for (const std::string& entry : Tokens(proxies, "; \t\r\n")) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (forEveryScheme.empty()) forEveryScheme = entry;
    } else if (Lower(entry.substr(0, equals)) == scheme && equals + 1 < entry.size()) {
      return entry.substr(equals + 1);
    }
  }
  return forEveryScheme;
}

// The item a bypass pattern gives, or nothing.
std::optional<std::string> ReferenceItem(const std::string& pattern) {
  static const std::regex address(
      R"(((?:(?:0|[1-9][0-9]?|1[0-9][0-9]|2[0-4][0-9]|25[0-5])\.){1,3})\*)");
  std::smatch match;
  if (std::regex_match(pattern, match, address)) {
    const std::vector<std::string> numbers = Tokens(match[1].str(), ".");
    std::string range;
    for (size_t i = 0; i < 4; ++i) range += (i < numbers.size() ? numbers[i] : "0") + ".";
    range.back() = '/';
    return range + std::to_string(8 * numbers.size());
  }
  std::string item = pattern;
  if (item.starts_with("*.")) {
    item.erase(0, 2);
  } else if (item.starts_with(".")) {
    item.erase(0, 1);
  } else if (item.size() >= 2 && item.front() == '[' && item.back() == ']') {
    item = item.substr(1, item.size() - 2);
  }
  if (item.empty() || item.find_first_of("*<>") != std::string::npos) return std::nullopt;
  return item;
}

void Check(const SystemProxySetting& setting, std::string_view scheme) {
  const CurlProxy told = CurlProxyFor(setting, scheme);
  const CurlProxy again = CurlProxyFor(setting, scheme);
  FUZZ_CHECK(told.proxy == again.proxy && told.noProxy == again.noProxy);
  FUZZ_CHECK_EQ(told.proxy, ReferenceProxy(setting.proxies, scheme));

  const std::vector<std::string> patterns = Tokens(setting.bypass, ";, \t\r\n");
  if (std::find(patterns.begin(), patterns.end(), "*") != patterns.end()) {
    FUZZ_CHECK_EQ(told.noProxy, std::string("*"));
    return;
  }
  std::string expected;
  for (const std::string& pattern : patterns) {
    if (const auto item = ReferenceItem(pattern)) expected += *item + ",";
  }
  expected += Loopback;
  FUZZ_CHECK_EQ(told.noProxy, expected);
  for (const std::string& item : Tokens(told.noProxy, ",")) {
    FUZZ_CHECK(item.find_first_of("*<>;, \t\r\n") == std::string::npos);
  }
}

}  // namespace
}  // namespace pelkora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelkora;
  // The list of proxies, a zero byte, the bypass list.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  SystemProxySetting setting;
  setting.proxies = input.substr(0, zero);
  if (zero != std::string_view::npos) setting.bypass = input.substr(zero + 1);
  for (const char* scheme : {"http", "https"}) Check(setting, scheme);
  return 0;
}
