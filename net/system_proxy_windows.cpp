// The proxy of Windows' settings, read through WinHTTP (part of every
// Windows): the user's manual proxy, as the settings app and proxy tools set
// it. An automatic configuration (a script, or detection) is not followed.
#include <windows.h>
#include <winhttp.h>

#include "net/system_proxy.h"

namespace pelkora {

namespace {

std::string Utf8(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  result.resize(static_cast<size_t>(size - 1));
  return result;
}

}  // namespace

std::optional<SystemProxySetting> ReadSystemProxySetting() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  SystemProxySetting setting{Utf8(config.lpszProxy), Utf8(config.lpszProxyBypass)};
  for (wchar_t* text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass}) {
    if (text != nullptr) GlobalFree(text);
  }
  if (setting.proxies.empty()) return std::nullopt;
  return setting;
}

}  // namespace pelkora
