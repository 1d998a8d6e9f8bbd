// libcurl, with the requests meant for the event server sent to a test's
// server on an ephemeral port instead. The picture addresses in that
// server's replies still carry EventBaseAddress, which the engine looks for.
#pragma once

#include <string>

#include "core/texts.h"
#include "net/curl_http.h"

namespace pelkora::testing {

class RebasedHttp : public HttpClient {
 public:
  RebasedHttp(std::string base, HttpLimits limits = {}) : base_(std::move(base)), inner_(limits) {}

  Text Get(const Text& url) override {
    const std::string_view prefix = EventBaseAddress;
    if (url.compare(0, prefix.size(), prefix) != 0) return inner_.Get(url);
    return inner_.Get(base_ + url.substr(prefix.size()));
  }
  void AbortWhen(std::function<bool()> abortWhen) override {
    inner_.AbortWhen(std::move(abortWhen));
  }
  HttpOutcome LastOutcome() const override { return inner_.LastOutcome(); }

 private:
  std::string base_;
  CurlHttpClient inner_;
};

inline HttpClientFactory RebasedHttpFactory(std::string base, HttpLimits limits = {}) {
  return [base, limits] { return std::make_unique<RebasedHttp>(base, limits); };
}

}  // namespace pelkora::testing
