#include "net/system_proxy.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace pelkora {

namespace {

// Never through a proxy: the loopback host, whatever the setting says.
constexpr char Loopback[] = "localhost,127.0.0.0/8,::1";

std::vector<std::string_view> Split(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> items;
  size_t begin = 0;
  while (begin < list.size()) {
    const size_t end = std::min(list.find_first_of(separators, begin), list.size());
    if (end > begin) items.push_back(list.substr(begin, end - begin));
    begin = end + 1;
  }
  return items;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// "10.*", "192.168.*", "192.168.1.*" as the address range libcurl matches
// ("10.0.0.0/8", ...); nothing for any other pattern, also where a number
// could not stand in an address as written (256, 01).
std::optional<std::string> AddressRange(std::string_view pattern) {
  const std::vector<std::string_view> parts = Split(pattern, ".");
  if (parts.size() < 2 || parts.size() > 4 || parts.back() != "*" || pattern.back() != '*' ||
      std::count(pattern.begin(), pattern.end(), '.') + 1 != static_cast<long>(parts.size())) {
    return std::nullopt;
  }
  std::string range;
  for (size_t i = 0; i < 4; ++i) {
    const std::string_view part = i + 1 < parts.size() ? parts[i] : "0";
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(part)) > 255) {
      return std::nullopt;
    }
    range.append(part).append(i < 3 ? "." : "/");
  }
  return range + std::to_string(8 * (parts.size() - 1));
}

}  // namespace

bool EnvironmentNamesProxy() {
  // The variables libcurl takes a proxy from.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

CurlProxy CurlProxyFor(const SystemProxySetting& setting, std::string_view scheme) {
  CurlProxy result;
  std::string_view forEveryScheme;
  std::string_view forThisScheme;
  for (std::string_view entry : Split(setting.proxies, "; \t\r\n")) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (forEveryScheme.empty()) forEveryScheme = entry;
    } else if (forThisScheme.empty() && EqualsIgnoringCase(entry.substr(0, equals), scheme)) {
      forThisScheme = entry.substr(equals + 1);
    }
  }
  result.proxy = std::string(forThisScheme.empty() ? forEveryScheme : forThisScheme);

  for (std::string_view pattern : Split(setting.bypass, ";, \t\r\n")) {
    if (pattern == "*") {
      result.noProxy.assign(1, '*');  // every address
      return result;
    }
    std::string item;
    if (pattern.substr(0, 2) == "*.") {
      item = pattern.substr(2);
    } else if (pattern.front() == '.') {
      item = pattern.substr(1);
    } else if (const auto range = AddressRange(pattern)) {
      item = *range;
    } else if (pattern.front() == '[' && pattern.back() == ']') {
      item = pattern.substr(1, pattern.size() - 2);
    } else {
      item = pattern;
    }
    if (item.empty() || item.find_first_of("*<>") != std::string::npos) continue;
    result.noProxy.append(item).append(",");
  }
  result.noProxy += Loopback;
  return result;
}

}  // namespace pelkora
