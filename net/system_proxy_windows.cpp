// The proxy of Windows' settings, read through WinHTTP (part of every
// Windows): the user's manual proxy, as the settings app and proxy tools set
// it. An automatic configuration (a script, or detection) is not followed.
#include <windows.h>
#include <winhttp.h>

#include "core/wide_text.h"
#include "net/system_proxy.h"

namespace pelkora {

namespace {

std::string Utf8(const wchar_t* text) { return text == nullptr ? std::string() : WideToUtf8(text); }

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
