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
// logged. LastOutcome says what went wrong, for the window to show, from
// libcurl's result codes and transfer information, never from its error
// texts.
#include "net/curl_http.h"

#include <curl/curl.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/texts.h"
#include "net/reply_decoder.h"
#include "net/sockets.h"

namespace pelkora {

namespace {

constexpr char AllowedProtocols[] = "http,https";
#ifdef _WIN32
constexpr long ConnectionRefused = WSAECONNREFUSED;  // as CURLINFO_OS_ERRNO gives it there
#else
constexpr long ConnectionRefused = ECONNREFUSED;
#endif
// The most a reply's header lines may hold in all, in this libcurl (7.88,
// 300 KiB); it ends a reply past it with CURLE_RECV_ERROR.
constexpr curl_off_t MaxHeaderBytes = curl_off_t{300} * 1024;
// The longest wait for the socket between two checks of libcurl's timers;
// libcurl shortens it when a timer is due sooner.
constexpr int LongestWaitMs = 1000;

// OpenSSL's verification results (CURLINFO_SSL_VERIFYRESULT with OpenSSL)
// that say why a certificate was not accepted.
constexpr long X509UnableToGetIssuerCert = 2;
constexpr long X509CertNotYetValid = 9;
constexpr long X509CertHasExpired = 10;
constexpr long X509DepthZeroSelfSignedCert = 18;
constexpr long X509SelfSignedCertInChain = 19;
constexpr long X509UnableToGetIssuerCertLocally = 20;
constexpr long X509UnableToVerifyLeafSignature = 21;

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

// The port a request to `url` goes to when no proxy is in the way; 0 when
// the address does not parse.
int PortOf(const char* url) {
  CURLU* parsed = curl_url();
  char* port = nullptr;
  int result = 0;
  if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    std::from_chars(port, port + std::strlen(port), result);  // 0 when not a number
  }
  curl_free(port);
  curl_url_cleanup(parsed);
  return result;
}

// "scheme://host" of `url`, with ":port" where the address names one; the
// empty text when it does not parse.
Text OriginOf(const char* url) {
  CURLU* parsed = curl_url();
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  Text origin;
  if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    origin = JoinTexts(scheme, "://", host);
    if (curl_url_get(parsed, CURLUPART_PORT, &port, 0) == CURLUE_OK) {
      origin = JoinTexts(origin, ":", port);
    }
  }
  curl_free(port);
  curl_free(host);
  curl_free(scheme);
  curl_url_cleanup(parsed);
  return origin;
}

}  // namespace

CurlHttpClient::CurlHttpClient(HttpLimits limits) : limits_(limits), decoder_(limits.maxBodyBytes) {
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
           SetOption(h, CURLOPT_OPENSOCKETDATA, &connectPort_);
  if (!EnvironmentNamesProxy()) systemProxy_ = ReadSystemProxySetting();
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

void CurlHttpClient::TrustOnly(const std::string& caCertificatesPem) {
  curl_blob blob{const_cast<char*>(caCertificatesPem.data()), caCertificatesPem.size(),
                 CURL_BLOB_COPY};
  ready_ = ready_ && SetOption(handle_, CURLOPT_CAINFO_BLOB, &blob) &&
           SetOption(handle_, CURLOPT_CAINFO, static_cast<char*>(nullptr)) &&
           SetOption(handle_, CURLOPT_CAPATH, static_cast<char*>(nullptr));
}

size_t CurlHttpClient::WriteBody(char* data, size_t size, size_t count, void* client) {
  auto& self = *static_cast<CurlHttpClient*>(client);
  const size_t bytes = size * count;
  if (!self.replyStarted_) self.StartReply();
  // The bytes as they travel are capped too; any other count than `bytes`
  // has libcurl end the transfer, and the connection with it.
  if (bytes > self.limits_.maxBodyBytes - self.travelled_) {
    if (self.writeResult_ == ReplyDecoder::Result::Ok) {
      self.writeResult_ = ReplyDecoder::Result::TooLong;
    }
    return 0;
  }
  self.travelled_ += bytes;
  // The body of a failure status says nothing here, and a reply that failed
  // already is read on without decoding, so that the connection stays for
  // the next poll: a bomb's few hundred bytes cost less than a new one.
  if (!self.keepBody_ || self.writeResult_ != ReplyDecoder::Result::Ok) return bytes;
  try {
    self.writeResult_ = self.decoder_.Add(data, bytes, self.body_);
  } catch (...) {
    self.writeResult_ = ReplyDecoder::Result::TooLong;
  }
  return bytes;
}

void CurlHttpClient::StartReply() {
  replyStarted_ = true;
  keepBody_ = Info(handle_, CURLINFO_RESPONSE_CODE, 0L) / 100 == 2;
  // The final reply's own header; more than one is more than one encoding.
  curl_header* header = nullptr;
  ReplyDecoder::Encoding encoding = ReplyDecoder::Encoding::Identity;
  if (curl_easy_header(handle_, "Content-Encoding", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) {
    encoding = header->amount == 1 ? ReplyDecoder::EncodingNamed(header->value)
                                   : ReplyDecoder::Encoding::Unknown;
  }
  decoder_.Start(encoding);
}

Text CurlHttpClient::Get(const Text& url) {
  using Failure = HttpOutcome::Failure;
  body_.clear();
  if (!ready_) {
    last_ = HttpOutcome{Failure::Other};
    return Text();
  }
  // A worker polls one address: the handle keeps it (a redirect does not
  // move it) and it is set again only when it changes.
  if (url != url_) {
    url_.clear();
    if (!SetOption(handle_, CURLOPT_URL, url.c_str())) {
      last_ = HttpOutcome{Failure::BadAddress};
      return Text();
    }
    if (!SetSystemProxy(url)) {
      last_ = HttpOutcome{Failure::Other};
      return Text();
    }
    url_ = url;
  }
  connectPort_ = 0;
  replyStarted_ = false;
  keepBody_ = false;
  travelled_ = 0;
  writeResult_ = ReplyDecoder::Result::Ok;
  last_ = OutcomeOf(Perform());
  if (last_.failure != Failure::None) return Text();
  try {
    decoder_.Finish(body_);
  } catch (...) {
    last_ = HttpOutcome{Failure::TooLong, last_.status};
    return Text();
  }
  last_.movedTo = MovedTo(url);
  return std::move(body_);
}

void CurlHttpClient::GetInto(const Text& url, Text& body) {
  // The caller's text is the one the reply is written into, and comes back
  // with it: the polls of a worker pass one text to and fro, not a new one
  // each.
  body_.swap(body);
  body = Get(url);
}

bool CurlHttpClient::SetSystemProxy(const Text& url) {
  if (!systemProxy_) return true;
  const CurlProxy proxy =
      CurlProxyFor(*systemProxy_, std::string_view(url).substr(0, url.find(':')));
  return SetOption(handle_, CURLOPT_PROXY, proxy.proxy.c_str()) &&
         SetOption(handle_, CURLOPT_NOPROXY, proxy.noProxy.c_str());
}

HttpOutcome CurlHttpClient::OutcomeOf(int result) const {
  using Failure = HttpOutcome::Failure;
  const long status = Info(handle_, CURLINFO_RESPONSE_CODE, 0L);
  // A 2xx reply, the usual case, needs nothing more read: it is whole when
  // its body was taken and decoded to its end.
  if (result == CURLE_OK && status / 100 == 2) {
    if (writeResult_ == ReplyDecoder::Result::TooLong) return {Failure::TooLong, status};
    if (writeResult_ == ReplyDecoder::Result::Undecodable) return {Failure::Undecodable, status};
    // A compressed body that stopped before its end: cut on the way.
    if (replyStarted_ && !decoder_.Complete()) return {Failure::Dropped, status};
    return {Failure::None, status};
  }
  // A proxy's own answers: 407 to a request it forwards, or any status
  // other than 2xx to the CONNECT of a tunnel (https).
  const long connectStatus = Info(handle_, CURLINFO_HTTP_CONNECTCODE, 0L);
  if (status == 407 || connectStatus == 407) return {Failure::ProxyNeedsPassword, 407};
  if (result != CURLE_OK && connectStatus != 0 && connectStatus / 100 != 2) {
    return {Failure::ProxyRefusedTunnel, connectStatus};
  }
  switch (static_cast<CURLcode>(result)) {
    case CURLE_OK:  // a status other than 2xx
      return {Failure::Status, status};
    case CURLE_ABORTED_BY_CALLBACK:  // given up in Perform
      return {Failure::Abandoned, status};
    case CURLE_COULDNT_CONNECT: {
      const bool refused = Info(handle_, CURLINFO_OS_ERRNO, 0L) == ConnectionRefused;
      if (ConnectedToProxy()) return {refused ? Failure::ProxyRefused : Failure::ProxyNoConnection};
      return {refused ? Failure::Refused : Failure::NoConnection};
    }
    case CURLE_COULDNT_RESOLVE_HOST:
      return {Failure::HostNotFound};
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {Failure::ProxyNotFound};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return {CertificateFailure()};
    case CURLE_SSL_CONNECT_ERROR:
      return {Failure::SecureConnectionFailed};
    case CURLE_OPERATION_TIMEDOUT:
      // A proxy that never answered the connection, firewalled or gone.
      if (Info(handle_, CURLINFO_CONNECT_TIME_T, curl_off_t{0}) == 0 && ConnectedToProxy()) {
        return {Failure::ProxyNoConnection};
      }
      return {Failure::TimedOut, status};
    case CURLE_WRITE_ERROR:  // the body cap, in the write callback
      if (writeResult_ == ReplyDecoder::Result::Undecodable) return {Failure::Undecodable, status};
      return {Failure::TooLong, status};
    case CURLE_FILESIZE_EXCEEDED:
      return {Failure::TooLong, status};
    case CURLE_BAD_CONTENT_ENCODING:
      return {Failure::Undecodable, status};
    case CURLE_OUT_OF_MEMORY:
      // This libcurl refuses a header line longer than 100 KiB this way;
      // with a status line already read, that is what happened.
      return {status != 0 ? Failure::HeaderTooLong : Failure::Other, status};
    case CURLE_RECV_ERROR:
      if (Info(handle_, CURLINFO_HEADER_SIZE, 0L) >= MaxHeaderBytes) {
        return {Failure::HeaderTooLong, status};
      }
      return {Failure::Dropped, status};
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return {Failure::Dropped, status};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
      return {Failure::BadAddress, status};
    default:
      return {Failure::Other, status};
  }
}

Text CurlHttpClient::MovedTo(const Text& url) const {
  if (Info(handle_, CURLINFO_REDIRECT_COUNT, 0L) == 0) return Text();
  const char* effective = Info(handle_, CURLINFO_EFFECTIVE_URL, static_cast<char*>(nullptr));
  if (effective == nullptr) return Text();
  const Text origin = OriginOf(effective);
  return UpperAscii(origin) == UpperAscii(OriginOf(url.c_str())) ? Text() : origin;
}

// OpenSSL (Linux) says why it did not accept a certificate; others are
// not read (Schannel leaves the result empty).
HttpOutcome::Failure CurlHttpClient::CertificateFailure() const {
  using Failure = HttpOutcome::Failure;
  const curl_tlssessioninfo* session =
      Info(handle_, CURLINFO_TLS_SSL_PTR, static_cast<curl_tlssessioninfo*>(nullptr));
  if (session == nullptr || session->backend != CURLSSLBACKEND_OPENSSL) {
    return Failure::CertificateUntrusted;
  }
  switch (Info(handle_, CURLINFO_SSL_VERIFYRESULT, 0L)) {
    case X509CertNotYetValid:
    case X509CertHasExpired:
      return Failure::CertificateExpired;
    case X509UnableToGetIssuerCert:
    case X509DepthZeroSelfSignedCert:
    case X509SelfSignedCertInChain:
    case X509UnableToGetIssuerCertLocally:
    case X509UnableToVerifyLeafSignature:
      return Failure::CertificateUnknownIssuer;
    default:  // another reason, or the name, which libcurl checks itself
      return Failure::CertificateUntrusted;
  }
}

// Whether the connection that failed was to a proxy. This libcurl (7.88)
// does not tell whether a proxy was in the path of a failed connection
// (CURLINFO_USED_PROXY came later), and which proxy it took from the
// environment, no_proxy and all, is its own affair. It does show where it
// connected: a connection to another port than the address's own can only
// have been to a proxy. A proxy on the very port of the server is not told
// apart; its failure names the server, as it did before.
bool CurlHttpClient::ConnectedToProxy() const {
  const char* url = Info(handle_, CURLINFO_EFFECTIVE_URL, static_cast<char*>(nullptr));
  return connectPort_ != 0 && url != nullptr && connectPort_ != PortOf(url);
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
