// HTTP GET through libcurl.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/poll.h"
#include "core/ports.h"
#include "net/reply_decoder.h"
#include "net/system_proxy.h"

typedef void CURL;
typedef void CURLM;

namespace pelkora {

struct HttpLimits {
  long connectTimeoutMs = 10'000;       // to establish the connection
  long stallTimeoutS = 20;              // less than a byte a second for this long ends the request
  long totalTimeoutMs = 60'000;         // the whole request, however slowly it drips
  size_t maxBodyBytes = MaxReplyBytes;  // a longer body, decoded or as sent, fails
  long maxRedirects = 5;
};

// One client serves one worker. It keeps one easy handle, so that the polls
// of a worker reuse their connection, and drives it with a multi handle of
// its own, so that Wake() from another thread reaches a request in progress.
class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(HttpLimits limits = {});
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  Text Get(const Text& url) override;
  void GetInto(const Text& url, Text& body) override;
  void AbortWhen(std::function<bool()> abortWhen) override;
  void Wake() override;
  HttpOutcome LastOutcome() const override { return last_; }

  // Servers' certificates are checked against these CA certificates (PEM)
  // alone instead of the system's. For tests, which trust their own peers
  // this way; the program never calls it.
  void TrustOnly(const std::string& caCertificatesPem);

 private:
  // The state of the request in progress, made anew for each.
  struct Request {
    bool replyStarted = false;  // the final reply's body has begun
    bool keepBody = false;      // it is a 2xx reply's
    size_t travelled = 0;       // its bytes as they came, encoded
    ReplyDecoder::Result written = ReplyDecoder::Result::Ok;
    int connectPort = 0;          // of the latest connection attempt
    int sent = 0;                 // requests sent, redirected ones included
    std::vector<long> redirects;  // the statuses of the redirects followed
  };
  // libcurl's handles, cleaned up as libcurl does.
  struct EasyCleanup {
    void operator()(CURL* handle) const;
  };
  struct MultiCleanup {
    void operator()(CURLM* multi) const;
  };

  // Runs the request on the handle until it ends or is given up; libcurl's
  // result.
  int Perform();
  // Sets the address on the handle, with its proxy; false (and the outcome
  // said) when libcurl refuses it.
  bool Aim(const Text& url);
  // Hands libcurl the system's proxy for `url`, where there is one to hand.
  bool SetSystemProxy(const Text& url);
  // How the request that ended with libcurl's `result` went, from the facts
  // read of it.
  HttpOutcome Judge(int result, const Text& url);
  static size_t WriteBody(char* data, size_t size, size_t count, void* client);
  static int BeforeRequest(void* client, char*, char*, int, int);
  // The first bytes of the final reply's body are here: how to take them.
  void StartReply();

  HttpLimits limits_;
  // Declared in this order so that the easy handle goes first.
  std::unique_ptr<CURLM, MultiCleanup> multi_;
  std::unique_ptr<CURL, EasyCleanup> handle_;
  bool ready_ = false;  // every option took
  Text url_;            // set on the handle, with its proxy; empty: none yet
  Text body_;           // of the request in progress
  ReplyDecoder decoder_;
  Request request_;
  std::optional<SystemProxySetting> systemProxy_;
  std::function<bool()> abortWhen_;
  HttpOutcome last_;
};

// A factory of CurlHttpClient for the workers.
HttpClientFactory CurlHttpClientFactory(HttpLimits limits = {});

}  // namespace pelkora
