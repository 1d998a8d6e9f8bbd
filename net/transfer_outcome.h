// How one transfer of the HTTP client went, judged from what was seen of it:
// a pure function of those facts, which reads no handle, so that every cause
// can be tried without a server or a proxy.
#pragma once

#include <curl/curl.h>

#include <vector>

#include "core/ports.h"
#include "core/text.h"
#include "net/reply_decoder.h"

namespace pelkora {

// What the client saw of one transfer. The first group is known of every
// transfer; the rest is read only for one that failed or was redirected,
// since a 2xx reply from the address asked needs none of it.
struct TransferFacts {
  CURLcode result = CURLE_OK;
  long status = 0;  // the last reply's HTTP status (CURLINFO_RESPONSE_CODE); 0: none
  // The final reply's body: how the write callback left it, whether it
  // began, and whether the bytes that came end as its encoding says.
  ReplyDecoder::Result written = ReplyDecoder::Result::Ok;
  bool replyStarted = false;
  bool replyComplete = true;
  // The statuses of the redirects followed, in turn.
  std::vector<long> redirects{};

  // Of a failed or redirected transfer only.
  long connectStatus = 0;  // a proxy's answer to CONNECT (CURLINFO_HTTP_CONNECTCODE)
  long osError = 0;        // of the connection that failed (CURLINFO_OS_ERRNO)
  bool connected = false;  // a connection was made (CURLINFO_CONNECT_TIME_T)
  long headerBytes = 0;    // the header lines' bytes (CURLINFO_HEADER_SIZE)
  // The TLS library of the connection (CURLINFO_TLS_SSL_PTR) and, OpenSSL's,
  // its verdict on the server's certificate (CURLINFO_SSL_VERIFYRESULT).
  curl_sslbackend tlsBackend = CURLSSLBACKEND_NONE;
  long verifyResult = 0;
  int connectPort = 0;  // the port of the latest connection attempt; 0: none
  Text askedUrl{};
  Text effectiveUrl{};  // the last address requested (CURLINFO_EFFECTIVE_URL)
};

HttpOutcome OutcomeOf(const TransferFacts& facts);

}  // namespace pelkora
