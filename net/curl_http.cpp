// HTTP GET through libcurl.
//
// A worker must never hang on the network: libcurl's own time-outs end a
// request that cannot connect, one that stalls and one that drips on for
// too long. The body is capped in the write callback as well as through
// CURLOPT_MAXFILESIZE: a chunked reply announces no length, so only counting
// its bytes as they arrive stops it.
//
// A stopped run gives up a request at once: the request runs on the
// client's multi handle, whose wait another thread ends with Wake(); the
// abort condition is then tested and the request given up as a failure.
//
// Only http and https are allowed, for the request and every redirect, so a
// redirect cannot lead to a local file or another protocol. Proxies are
// those libcurl reads from the environment. Any failure (curl error, non-2xx
// status, oversized body, an option libcurl refused) gives the empty text;
// nothing is thrown and nothing is logged. LastOutcome says what went wrong,
// for the window to show.
#include "net/curl_http.h"

#include <curl/curl.h>

#include <cerrno>

#include "core/texts.h"

namespace pelkora {

namespace {

constexpr char AllowedProtocols[] = "http,https";
#ifdef _WIN32
constexpr long ConnectionRefused = WSAECONNREFUSED;  // as CURLINFO_OS_ERRNO gives it there
#else
constexpr long ConnectionRefused = ECONNREFUSED;
#endif
// The longest wait for the socket between two checks of libcurl's timers;
// libcurl shortens it when a timer is due sooner.
constexpr int LongestWaitMs = 1000;

template <class Value>
bool SetOption(CURL* handle, CURLoption option, Value value) {
  return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

}  // namespace

HttpOutcome::Failure FailureOfCurlCode(int curlCode, long osErrno) {
  using Failure = HttpOutcome::Failure;
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
      return Failure::None;
    case CURLE_COULDNT_CONNECT:
      return osErrno == ConnectionRefused ? Failure::Refused : Failure::NoConnection;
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

CurlHttpClient::CurlHttpClient(HttpLimits limits) : limits_(limits) {
  // Thread-safe in the libcurl this is built with (7.84 and later); done once.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return;
  handle_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (handle_ == nullptr || multi_ == nullptr) return;
  static const Text userAgent = JoinTexts("Pelkora/", ProgramVersion);
  CURL* h = handle_;
  ready_ = SetOption(h, CURLOPT_NOSIGNAL, 1L) &&
           SetOption(h, CURLOPT_USERAGENT, userAgent.c_str()) &&
           SetOption(h, CURLOPT_PROTOCOLS_STR, AllowedProtocols) &&
           SetOption(h, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols) &&
           SetOption(h, CURLOPT_FOLLOWLOCATION, 1L) &&
           SetOption(h, CURLOPT_MAXREDIRS, limits_.maxRedirects) &&
           SetOption(h, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeoutMs) &&
           SetOption(h, CURLOPT_LOW_SPEED_LIMIT, 1L) &&
           SetOption(h, CURLOPT_LOW_SPEED_TIME, limits_.stallTimeoutS) &&
           SetOption(h, CURLOPT_TIMEOUT_MS, limits_.totalTimeoutMs) &&
           SetOption(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBodyBytes)) &&
           SetOption(h, CURLOPT_WRITEFUNCTION, &CurlHttpClient::WriteBody) &&
           SetOption(h, CURLOPT_WRITEDATA, this);
}

CurlHttpClient::~CurlHttpClient() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

void CurlHttpClient::AbortWhen(std::function<bool()> abortWhen) {
  abortWhen_ = std::move(abortWhen);
}

void CurlHttpClient::Wake() {
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

size_t CurlHttpClient::WriteBody(char* data, size_t size, size_t count, void* client) {
  Text& body = static_cast<CurlHttpClient*>(client)->body_;
  const size_t maxBytes = static_cast<CurlHttpClient*>(client)->limits_.maxBodyBytes;
  const size_t bytes = size * count;
  if (bytes > maxBytes - body.size()) return 0;  // too long: libcurl ends the transfer
  try {
    body.append(data, bytes);
  } catch (...) {
    return 0;
  }
  return bytes;
}

Text CurlHttpClient::Get(const Text& url) {
  using Failure = HttpOutcome::Failure;
  body_.clear();
  if (!ready_) {
    last_ = HttpOutcome{Failure::Other};
    return Text();
  }
  if (!SetOption(handle_, CURLOPT_URL, url.c_str())) {
    last_ = HttpOutcome{Failure::BadAddress};
    return Text();
  }
  const int result = Perform();
  long status = 0;
  if (curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
  if (result != CURLE_OK) {
    long osErrno = 0;
    if (curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &osErrno) != CURLE_OK) osErrno = 0;
    last_ = HttpOutcome{FailureOfCurlCode(result, osErrno), status};
    return Text();
  }
  if (status < 200 || status > 299) {
    last_ = HttpOutcome{Failure::Status, status};
    return Text();
  }
  last_ = HttpOutcome{Failure::None, status};
  return std::move(body_);
}

int CurlHttpClient::Perform() {
  if (curl_multi_add_handle(multi_, handle_) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;  // given up, unless it ends first
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int queued = 0;
      const CURLMsg* message = curl_multi_info_read(multi_, &queued);
      result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result
                                                                  : CURLE_FAILED_INIT;
      break;
    }
    if (abortWhen_ && abortWhen_()) break;
    // Until the socket is ready, a timer of libcurl's is due, or Wake().
    if (curl_multi_poll(multi_, nullptr, 0, LongestWaitMs, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi_, handle_);
  return result;
}

HttpClientFactory CurlHttpClientFactory(HttpLimits limits) {
  return [limits] { return std::make_unique<CurlHttpClient>(limits); };
}

}  // namespace pelkora
