// HTTP GET through libcurl. One client keeps one easy handle, so that the
// polls of one worker reuse their connection.
#pragma once

#include <cstddef>
#include <functional>

#include "core/ports.h"

typedef void CURL;
typedef void CURLM;

namespace pelkora {

struct CurlLibrary;

struct HttpLimits {
  long connectTimeoutMs = 10'000;  // to establish the connection
  long stallTimeoutMs = 20'000;    // no byte of the body for this long ends the request
  long totalTimeoutMs = 60'000;    // the whole request, however slowly it drips
  size_t maxBodyBytes = 1 << 20;   // a longer body fails the request
  long maxRedirects = 5;
};

// Loads and sets up libcurl now instead of on the first client. Later calls
// do nothing.
void InitHttp();

class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(HttpLimits limits = {});
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  Text Get(const Text& url) override;
  void GetInto(const Text& url, Text& body) override;
  void AbortWhen(std::function<bool()> abortWhen) override;

  // How often a transfer in progress tests its abort condition and its
  // time-outs at least.
  static constexpr long AbortCheckMs = 50;
  HttpOutcome LastOutcome() const override { return last_; }

  // Where the write callback puts the body of the request in progress.
  struct BodySink {
    Text* body = nullptr;
    size_t maxBytes = 0;
  };

 private:
  // Creates and configures the easy handle unless it exists; false when
  // libcurl cannot make one (the request then fails).
  bool OpenHandle();
  // Runs the request on handle_ until it ends or is given up.
  int Perform();

  HttpLimits limits_;
  const CurlLibrary* curl_;  // nullptr: libcurl could not be loaded
  CURL* handle_ = nullptr;
  CURLM* multi_ = nullptr;  // drives handle_; keeps its connection between polls
  Text url_;                // the address set on handle_
  bool urlSet_ = false;
  BodySink sink_;  // the handle's write target
  std::function<bool()> abortWhen_;
  HttpOutcome last_;
};

// How a libcurl result reads as an exchange's failure; `osErrno` is the
// system error of the connection attempt (CURLINFO_OS_ERRNO).
HttpOutcome::Failure FailureOfCurlCode(int curlCode, long osErrno);

// A factory of CurlHttpClient for the workers.
HttpClientFactory CurlHttpClientFactory(HttpLimits limits = {});

}  // namespace pelkora
