// HTTP GET through libcurl.
//
// Each worker owns one client and the client owns one easy handle, set up
// once and reused for every poll, so that libcurl keeps the connection to
// the event server alive between polls of the same worker.
//
// A worker must never hang on the network, so three time-outs apply: one
// for establishing the connection, a stall time-out (no byte of the body for
// the stall time ends the request) and an overall time-out, because a server
// that drips a byte now and then never stalls. libcurl keeps the first; the
// other two are kept by the loop that drives the request (see below), which
// wakes at least every AbortCheckMs anyway: set on the handle, they would
// cost every request about 2 % more instructions in libcurl, for timers that
// a reply in time never needs.
//
// The body is capped in the write callback rather than only through
// CURLOPT_MAXFILESIZE: a chunked reply announces no length, so only counting
// the bytes as they arrive stops it. Returning a short count aborts the
// transfer, and the request fails.
//
// A transfer can be given up from outside: the request runs on a multi
// handle that is polled in slices of AbortCheckMs, and between slices the
// abort condition (a stopped run) is tested; a stalled server therefore
// holds a worker for at most one slice after a stop. An aborted request is
// a failure like any other. The time-outs are checked after each wait for
// the reply, the only place where the clock is read.
//
// A poll should cost what its request costs, so the handle carries no option
// that adds work to every request beyond those above. The request is libcurl's
// plain GET: no User-Agent and no Accept-Encoding header, each of which costs
// every request a tenth more instructions in libcurl (the event page is small:
// a compressed reply would save next to nothing).
//
// libcurl looks up the proxy variables of the environment at every request
// (a tenth of what a request costs it in a desktop's environment); with none
// of them set, the handle is told once that there is no proxy. A proxy set
// in the environment is used as libcurl uses it.
//
// Only http and https are allowed, for the request and for every redirect,
// so a redirect cannot lead to a local file or another protocol. Any failure
// (curl error, non-2xx status, oversized body) gives the empty text; nothing
// is thrown and nothing is logged. LastOutcome tells what went wrong, for the
// window to show.
#include "net/curl_http.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/texts.h"
#include "net/curl_library.h"

namespace pelkora {

namespace {

constexpr char AllowedProtocols[] = "http,https";

// Whether the environment names a proxy that libcurl would use.
bool ProxyInEnvironment() {
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// A time-out of zero or less never expires.
bool Expired(std::chrono::steady_clock::duration elapsed, long timeoutMs) {
  return timeoutMs > 0 && elapsed >= std::chrono::milliseconds(timeoutMs);
}

size_t WriteBody(char* data, size_t size, size_t count, void* userdata) {
  auto* sink = static_cast<CurlHttpClient::BodySink*>(userdata);
  const size_t bytes = size * count;
  if (bytes > sink->maxBytes - sink->body->size()) return 0;  // too long: abort
  try {
    sink->body->append(data, bytes);
  } catch (...) {
    return 0;
  }
  return bytes;
}

}  // namespace

HttpOutcome::Failure FailureOfCurlCode(int curlCode, long osErrno) {
  using Failure = HttpOutcome::Failure;
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
      return Failure::None;
    case CURLE_COULDNT_CONNECT:
      return osErrno == ECONNREFUSED ? Failure::Refused : Failure::NoConnection;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Failure::HostNotFound;
    case CURLE_OPERATION_TIMEDOUT:
      return Failure::TimedOut;
    case CURLE_WRITE_ERROR:  // the body cap, in the write callback
    case CURLE_FILESIZE_EXCEEDED:
      return Failure::TooLong;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return Failure::Dropped;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
      return Failure::BadAddress;
    default:
      return Failure::Other;
  }
}

void InitHttp() { LoadCurl(); }

CurlHttpClient::CurlHttpClient(HttpLimits limits) : limits_(limits), curl_(LoadCurl()) {
  OpenHandle();
}

CurlHttpClient::~CurlHttpClient() {
  if (handle_ != nullptr) curl_->easy_cleanup(handle_);
  if (multi_ != nullptr) curl_->multi_cleanup(multi_);
}

void CurlHttpClient::AbortWhen(std::function<bool()> abortWhen) {
  abortWhen_ = std::move(abortWhen);
}

bool CurlHttpClient::OpenHandle() {
  if (handle_ != nullptr) return true;
  if (curl_ == nullptr) return false;
  if (multi_ == nullptr) multi_ = curl_->multi_init();
  if (multi_ == nullptr) return false;
  CURL* h = curl_->easy_init();
  if (h == nullptr) return false;
  curl_->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85.0
  curl_->easy_setopt(h, CURLOPT_PROTOCOLS_STR, AllowedProtocols);
  curl_->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
#else
  curl_->easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  curl_->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS,
                     static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_->easy_setopt(h, CURLOPT_MAXREDIRS, limits_.maxRedirects);
  curl_->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeoutMs);
  if (!ProxyInEnvironment()) curl_->easy_setopt(h, CURLOPT_PROXY, "");
  // Refuses early a body whose announced length is too long; chunked bodies
  // are caught by the write callback.
  curl_->easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBodyBytes));
  curl_->easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_->easy_setopt(h, CURLOPT_WRITEDATA, &sink_);
  handle_ = h;
  return true;
}

Text CurlHttpClient::Get(const Text& url) {
  Text body;
  GetInto(url, body);
  return body;
}

void CurlHttpClient::GetInto(const Text& url, Text& body) {
  body.clear();
  last_ = HttpOutcome{HttpOutcome::Failure::Other};
  if (!OpenHandle()) return;
  // A worker polls one address: libcurl keeps it between requests.
  if (!urlSet_ || url != url_) {
    url_ = url;
    urlSet_ = curl_->easy_setopt(handle_, CURLOPT_URL, url_.c_str()) == CURLE_OK;
    if (!urlSet_) return;
  }
  sink_ = BodySink{&body, limits_.maxBodyBytes};
  const auto result = static_cast<CURLcode>(Perform());
  // The body belongs to the caller: nothing is written to it after this.
  sink_ = BodySink{};
  long status = 0;
  if (curl_->easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
  if (result != CURLE_OK) {
    long osErrno = 0;
    if (curl_->easy_getinfo(handle_, CURLINFO_OS_ERRNO, &osErrno) != CURLE_OK) osErrno = 0;
    last_ = HttpOutcome{FailureOfCurlCode(result, osErrno), status};
    body.clear();
    return;
  }
  if (status < 200 || status > 299) {
    last_ = HttpOutcome{HttpOutcome::Failure::Status, status};
    body.clear();
    return;
  }
  last_ = HttpOutcome{HttpOutcome::Failure::None, status};
}

int CurlHttpClient::Perform() {
  using Clock = std::chrono::steady_clock;
  if (curl_->multi_add_handle(multi_, handle_) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  bool done = false;
  // When the request began, and when its body last grew.
  std::optional<Clock::time_point> start;
  Clock::time_point progress;
  size_t progressBytes = 0;
  while (!done) {
    int running = 0;
    if (curl_->multi_perform(multi_, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_->multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == handle_) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (abortWhen_ && abortWhen_()) break;  // given up: a failure
    if (!start) {
      start = Clock::now();
      progress = *start;
      progressBytes = sink_.body->size();
    }
    if (curl_->multi_poll(multi_, nullptr, 0, AbortCheckMs, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    const Clock::time_point now = Clock::now();
    if (sink_.body->size() != progressBytes) {
      progressBytes = sink_.body->size();
      progress = now;
    }
    if (Expired(now - *start, limits_.totalTimeoutMs) ||
        Expired(now - progress, limits_.stallTimeoutMs)) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
  }
  curl_->multi_remove_handle(multi_, handle_);
  return result;
}

HttpClientFactory CurlHttpClientFactory(HttpLimits limits) {
  return [limits] { return std::make_unique<CurlHttpClient>(limits); };
}

}  // namespace pelkora
