/*
 * The factory captures the limits by value and builds a separate client on each call; Get returns
 * the empty text.
 */
#include "core/curl_http.h"

namespace pelkora {
void InitHttp() {}
CurlHttpClient::CurlHttpClient(HttpLimits limits) : limits_(limits) {}
CurlHttpClient::~CurlHttpClient() = default;
Text CurlHttpClient::Get(const Text&) { return Text(); }
HttpClientFactory CurlHttpClientFactory(HttpLimits limits) {
  return [limits] { return std::make_unique<CurlHttpClient>(limits); };
}
}  // namespace pelkora
