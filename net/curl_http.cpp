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
// those libcurl reads from the environment, or where it names none, the
// system's setting (Windows). Replies may come compressed in gzip or
// deflate, which the client decodes itself (ReplyDecoder): a stream that
// ends before its encoding says is a reply cut short, and the body cap
// counts the decoded bytes, as they arrive.
// Certificates are always checked, against the system's store.
//
// Any failure (curl error, non-2xx status, oversized body, an option
// libcurl refused) gives the empty text; nothing is thrown and nothing is
// logged. LastOutcome says what went wrong, for the window to show: the
// client reads what it saw of the transfer (TransferFacts) and OutcomeOf
// judges it.
#include "net/curl_http.h"

#include <curl/curl.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "core/texts.h"
#include "net/reply_decoder.h"
#include "net/sockets.h"
#include "net/transfer_outcome.h"

namespace pelkora {

namespace {

constexpr char AllowedProtocols[] = "http,https";
// The longest wait for the socket between two checks of libcurl's timers;
// libcurl shortens it when a timer is due sooner.
constexpr int LongestWaitMs = 1000;

template <class Value>
bool SetOption(CURL* handle, CURLoption option, Value value) {
  return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

template <class Value>
Value Info(CURL* handle, CURLINFO info, Value otherwise) {
  Value value = otherwise;
  return curl_easy_getinfo(handle, info, &value) == CURLE_OK ? value : otherwise;
}

// Opens the socket as libcurl would, noting the port it is for; but never
// inheritable, so that a program started meanwhile (the browser) holds no
// connection of the program's.
curl_socket_t OpenSocket(void* connectPort, curlsocktype, curl_sockaddr* address) {
  if (address->family == AF_INET) {
    *static_cast<int*>(connectPort) =
        ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
  } else if (address->family == AF_INET6) {
    *static_cast<int*>(connectPort) =
        ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
  }
  return OpenUninheritableSocket(*address);
}

}  // namespace

void CurlHttpClient::EasyCleanup::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

void CurlHttpClient::MultiCleanup::operator()(CURLM* multi) const { curl_multi_cleanup(multi); }

CurlHttpClient::CurlHttpClient(HttpLimits limits) : limits_(limits), decoder_(limits.maxBodyBytes) {
  // Thread-safe in the libcurl this is built with (7.84 and later); done once.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return;
  multi_.reset(curl_multi_init());
  handle_.reset(curl_easy_init());
  if (!handle_ || !multi_) return;
  static const Text userAgent = JoinTexts("Pelkora/", ProgramVersion);
  CURL* h = handle_.get();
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
           SetOption(h, CURLOPT_WRITEDATA, this) &&
           // The encodings the client decodes itself are offered, and the
           // bytes taken as they travel.
           SetOption(h, CURLOPT_ACCEPT_ENCODING, ReplyDecoder::Offered) &&
           SetOption(h, CURLOPT_HTTP_CONTENT_DECODING, 0L) &&
           // Schannel (Windows) fails a certificate whose revocation cannot be
           // checked unless told to try its best; a revoked one still fails.
           // The other TLS libraries ignore it.
           SetOption(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)) &&
           SetOption(h, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket) &&
           SetOption(h, CURLOPT_OPENSOCKETDATA, &request_.connectPort) &&
           SetOption(h, CURLOPT_PREREQFUNCTION, &CurlHttpClient::BeforeRequest) &&
           SetOption(h, CURLOPT_PREREQDATA, this);
  if (!EnvironmentNamesProxy()) systemProxy_ = ReadSystemProxySetting();
}

CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::AbortWhen(std::function<bool()> abortWhen) {
  abortWhen_ = std::move(abortWhen);
}

void CurlHttpClient::Wake() {
  if (multi_) curl_multi_wakeup(multi_.get());
}

void CurlHttpClient::TrustOnly(const std::string& caCertificatesPem) {
  curl_blob blob{const_cast<char*>(caCertificatesPem.data()), caCertificatesPem.size(),
                 CURL_BLOB_COPY};
  CURL* h = handle_.get();
  ready_ = ready_ && SetOption(h, CURLOPT_CAINFO_BLOB, &blob) &&
           SetOption(h, CURLOPT_CAINFO, static_cast<char*>(nullptr)) &&
           SetOption(h, CURLOPT_CAPATH, static_cast<char*>(nullptr));
}

size_t CurlHttpClient::WriteBody(char* data, size_t size, size_t count, void* client) {
  auto& self = *static_cast<CurlHttpClient*>(client);
  Request& request = self.request_;
  const size_t bytes = size * count;
  if (!request.replyStarted) self.StartReply();
  // The bytes as they travel are capped too; any other count than `bytes`
  // has libcurl end the transfer, and the connection with it.
  if (bytes > self.limits_.maxBodyBytes - request.travelled) {
    if (request.written == ReplyDecoder::Result::Ok) {
      request.written = ReplyDecoder::Result::TooLong;
    }
    return 0;
  }
  request.travelled += bytes;
  // The body of a failure status says nothing here, and a reply that failed
  // already is read on without decoding, so that the connection stays for
  // the next poll: a bomb's few hundred bytes cost less than a new one.
  if (!request.keepBody || request.written != ReplyDecoder::Result::Ok) return bytes;
  try {
    request.written = self.decoder_.Add(data, bytes, self.body_);
  } catch (...) {
    request.written = ReplyDecoder::Result::TooLong;
  }
  return bytes;
}

// Every request of a transfer passes here, once connected: one after the
// first follows a redirect, whose status is still the handle's.
int CurlHttpClient::BeforeRequest(void* client, char*, char*, int, int) {
  auto& self = *static_cast<CurlHttpClient*>(client);
  if (self.request_.sent++ == 0) return CURL_PREREQFUNC_OK;
  const long status = Info(self.handle_.get(), CURLINFO_RESPONSE_CODE, 0L);
  if (status / 100 != 3) return CURL_PREREQFUNC_OK;  // the same request again, not a redirect
  try {
    self.request_.redirects.push_back(status);
  } catch (...) {
    // Without room for its status, the redirect counts as a move.
  }
  return CURL_PREREQFUNC_OK;
}

void CurlHttpClient::StartReply() {
  request_.replyStarted = true;
  request_.keepBody = Info(handle_.get(), CURLINFO_RESPONSE_CODE, 0L) / 100 == 2;
  // The final reply's own header; more than one is more than one encoding.
  curl_header* header = nullptr;
  ReplyDecoder::Encoding encoding = ReplyDecoder::Encoding::Identity;
  if (curl_easy_header(handle_.get(), "Content-Encoding", 0, CURLH_HEADER, -1, &header) ==
      CURLHE_OK) {
    encoding = header->amount == 1 ? ReplyDecoder::EncodingNamed(header->value)
                                   : ReplyDecoder::Encoding::Unknown;
  }
  decoder_.Start(encoding);
}

Text CurlHttpClient::Get(const Text& url) {
  body_.clear();
  if (!ready_) {
    last_ = HttpOutcome{HttpOutcome::Failure::Other};
    return Text();
  }
  // A worker polls one address: the handle keeps it (a redirect does not
  // move it) and it is set again only when it changes.
  if (url != url_ && !Aim(url)) return Text();
  request_ = Request();
  last_ = Judge(Perform(), url);
  if (last_.failure != HttpOutcome::Failure::None) return Text();
  try {
    decoder_.Finish(body_);
  } catch (...) {
    last_ = HttpOutcome{HttpOutcome::Failure::TooLong, last_.status};
    return Text();
  }
  return std::move(body_);
}

void CurlHttpClient::GetInto(const Text& url, Text& body) {
  // The caller's text is the one the reply is written into, and comes back
  // with it: the polls of a worker pass one text to and fro, not a new one
  // each.
  body_.swap(body);
  body = Get(url);
}

bool CurlHttpClient::Aim(const Text& url) {
  url_.clear();
  if (!SetOption(handle_.get(), CURLOPT_URL, url.c_str())) {
    last_ = HttpOutcome{HttpOutcome::Failure::BadAddress};
    return false;
  }
  if (!SetSystemProxy(url)) {
    last_ = HttpOutcome{HttpOutcome::Failure::Other};
    return false;
  }
  url_ = url;
  return true;
}

bool CurlHttpClient::SetSystemProxy(const Text& url) {
  if (!systemProxy_) return true;
  const CurlProxy proxy =
      CurlProxyFor(*systemProxy_, std::string_view(url).substr(0, url.find(':')));
  return SetOption(handle_.get(), CURLOPT_PROXY, proxy.proxy.c_str()) &&
         SetOption(handle_.get(), CURLOPT_NOPROXY, proxy.noProxy.c_str());
}

HttpOutcome CurlHttpClient::Judge(int result, const Text& url) {
  CURL* h = handle_.get();
  TransferFacts facts;
  facts.result = static_cast<CURLcode>(result);
  facts.status = Info(h, CURLINFO_RESPONSE_CODE, 0L);
  facts.written = request_.written;
  facts.replyStarted = request_.replyStarted;
  facts.replyComplete = !request_.replyStarted || decoder_.Complete();
  facts.redirects = std::move(request_.redirects);
  // A 2xx reply from the address asked, the usual case, needs nothing more
  // read: it is whole when its body was taken and decoded to its end.
  if (facts.result == CURLE_OK && facts.status / 100 == 2 && facts.redirects.empty()) {
    return OutcomeOf(facts);
  }
  facts.connectStatus = Info(h, CURLINFO_HTTP_CONNECTCODE, 0L);
  facts.osError = Info(h, CURLINFO_OS_ERRNO, 0L);
  facts.connected = Info(h, CURLINFO_CONNECT_TIME_T, curl_off_t{0}) != 0;
  facts.headerBytes = Info(h, CURLINFO_HEADER_SIZE, 0L);
  const curl_tlssessioninfo* session =
      Info(h, CURLINFO_TLS_SSL_PTR, static_cast<curl_tlssessioninfo*>(nullptr));
  if (session != nullptr) facts.tlsBackend = session->backend;
  facts.verifyResult = Info(h, CURLINFO_SSL_VERIFYRESULT, 0L);
  facts.connectPort = request_.connectPort;
  facts.askedUrl = url;
  const char* effective = Info(h, CURLINFO_EFFECTIVE_URL, static_cast<char*>(nullptr));
  if (effective != nullptr) facts.effectiveUrl = effective;
  return OutcomeOf(facts);
}

int CurlHttpClient::Perform() {
  if (curl_multi_add_handle(multi_.get(), handle_.get()) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;  // given up, unless it ends first
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int queued = 0;
      const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued);
      result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result
                                                                  : CURLE_FAILED_INIT;
      break;
    }
    if (abortWhen_ && abortWhen_()) break;
    // Until the socket is ready, a timer of libcurl's is due, or Wake().
    if (curl_multi_poll(multi_.get(), nullptr, 0, LongestWaitMs, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi_.get(), handle_.get());
  return result;
}

HttpClientFactory CurlHttpClientFactory(HttpLimits limits) {
  return [limits] { return std::make_unique<CurlHttpClient>(limits); };
}

}  // namespace pelkora
