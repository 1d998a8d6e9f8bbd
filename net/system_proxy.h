// The proxy of the system's settings, where libcurl does not read it itself.
//
// libcurl takes its proxy from the environment (http_proxy, https_proxy,
// all_proxy and no_proxy), as programs on Linux do. Windows keeps the proxy
// in the system's settings, where proxy tools and the settings app put it;
// there, when the environment names no proxy, the client hands libcurl that
// setting, and libcurl still decides by its bypass list which address goes
// through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// The manual proxy setting as Windows keeps it (WinHTTP's
// WINHTTP_CURRENT_USER_IE_PROXY_CONFIG): a list of proxies, either one
// "host:port" for every scheme or "http=host:port;https=host:port;...", and
// the bypass list ("*.example.com;10.*;<local>").
struct SystemProxySetting {
  std::string proxies;
  std::string bypass;
};

// The system's manual proxy setting for the current user: on Windows, when
// one is set; elsewhere never (the environment is the setting there).
std::optional<SystemProxySetting> ReadSystemProxySetting();

// Whether the environment names a proxy in a variable libcurl reads; the
// environment then decides, as it does on Linux.
bool EnvironmentNamesProxy();

// What libcurl is told for an address of `scheme` ("http" or "https").
struct CurlProxy {
  std::string proxy;    // CURLOPT_PROXY; empty: none
  std::string noProxy;  // CURLOPT_NOPROXY
};

// The setting as libcurl takes it. The bypass list becomes libcurl's
// no-proxy list: a pattern "*.example.com" becomes "example.com" (which
// libcurl matches with every name below it, and the name itself), an
// address pattern "10.*" the range 10.0.0.0/8; patterns libcurl cannot
// express ("<local>", a "*" inside a name) are left out. Loopback addresses
// never go through the proxy, as in the browsers.
CurlProxy CurlProxyFor(const SystemProxySetting& setting, std::string_view scheme);

}  // namespace pelkora
