// The judgement of a transfer, from its facts alone: one row per cause, each
// with the text the window shows for it. No socket; how the client reads the
// facts from libcurl is tried against real peers in http_test.
#include "net/transfer_outcome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "core/poll.h"

namespace pelkora {
namespace {

using Failure = HttpOutcome::Failure;
using Result = ReplyDecoder::Result;

#ifdef _WIN32
constexpr long Refused = WSAECONNREFUSED;
#else
constexpr long Refused = ECONNREFUSED;
#endif
constexpr long Unreachable = 113;  // any other error of a connection

const Text Asked = "http://127.0.0.1:8006/act/2006/pt/act_getpic.php?id=1";

// The facts of a transfer to the event server's address that ended with
// `result` after a reply of `status` (0: none); of one that connected to a
// proxy at port 3128 for it.
TransferFacts ToServer(CURLcode result, long status = 0, int connectPort = 8006) {
  return {.result = result,
          .status = status,
          .connectPort = connectPort,
          .askedUrl = Asked,
          .effectiveUrl = Asked};
}
TransferFacts ThroughProxy(CURLcode result, long status = 0) {
  return ToServer(result, status, 3128);
}

// The same with a change made to the facts.
TransferFacts With(TransferFacts facts, auto change) {
  change(facts);
  return facts;
}

// A whole 2xx reply from `effectiveUrl`, after redirects of `statuses`.
TransferFacts Redirected(std::vector<long> statuses, const Text& effectiveUrl) {
  return {.status = 200,
          .redirects = std::move(statuses),
          .askedUrl = Asked,
          .effectiveUrl = effectiveUrl};
}

// The server's certificate not accepted, and what `backend` said of it.
TransferFacts Certificate(long verifyResult, curl_sslbackend backend = CURLSSLBACKEND_OPENSSL) {
  return With(ToServer(CURLE_PEER_FAILED_VERIFICATION), [&](TransferFacts& f) {
    f.tlsBackend = backend;
    f.verifyResult = verifyResult;
  });
}

struct Row {
  const char* what;
  TransferFacts facts;
  Failure failure;
  long status;
  Text cause;
  Text movedTo = "";
};

TEST(TransferOutcome, EachCauseFromItsFacts) {
  const Text expired = "服务器证书不受信任：已过期或尚未生效";
  const Text unknownIssuer = "服务器证书不受信任：颁发机构未知";
  const Text dropped = "连接中断：服务器未回复完整";
  const Row rows[] = {
      // Replies that arrived.
      {"a whole reply", {.status = 200}, Failure::None, 200, "回复中没有拼图地址"},
      {"a whole compressed reply",
       {.status = 203, .replyStarted = true},
       Failure::None,
       203,
       "回复中没有拼图地址"},
      {"decoded past the cap",
       {.status = 200, .written = Result::TooLong, .replyStarted = true},
       Failure::TooLong,
       200,
       "服务器回复过长"},
      {"not in its encoding",
       {.status = 200, .written = Result::Undecodable, .replyStarted = true},
       Failure::Undecodable,
       200,
       "服务器回复无法解码"},
      {"a compressed reply cut before its end",
       {.status = 200, .replyStarted = true, .replyComplete = false},
       Failure::Dropped,
       200,
       dropped},
      {"a status other than 2xx", ToServer(CURLE_OK, 503), Failure::Status, 503, "服务器错误：503"},
      {"a redirect not followed", ToServer(CURLE_OK, 304), Failure::Status, 304, "服务器错误：304"},

      // Redirects.
      {"a move to https", Redirected({301}, "https://127.0.0.1:8443/act/2006/pt/act_getpic.php"),
       Failure::None, 200, "回复中没有拼图地址：服务器已迁移到https://127.0.0.1:8443",
       "https://127.0.0.1:8443"},
      {"a move to another host", Redirected({308}, "http://events.example/p"), Failure::None, 200,
       "回复中没有拼图地址：服务器已迁移到http://events.example", "http://events.example"},
      {"two moves", Redirected({301, 308}, "https://events.example/p"), Failure::None, 200,
       "回复中没有拼图地址：服务器已迁移到https://events.example", "https://events.example"},
      {"a captive portal's login page (302)", Redirected({302}, "http://login.portal.example/"),
       Failure::None, 200, "回复中没有拼图地址：服务器转到了http://login.portal.example",
       "http://login.portal.example"},
      {"303 to another host", Redirected({303}, "http://portal.example:8080/l"), Failure::None, 200,
       "回复中没有拼图地址：服务器转到了http://portal.example:8080", "http://portal.example:8080"},
      {"307 to another host", Redirected({307}, "http://portal.example/l"), Failure::None, 200,
       "回复中没有拼图地址：服务器转到了http://portal.example", "http://portal.example"},
      {"a move, then a redirect for now", Redirected({301, 302}, "https://portal.example/l"),
       Failure::None, 200, "回复中没有拼图地址：服务器转到了https://portal.example",
       "https://portal.example"},
      {"a redirect for now, then a move", Redirected({307, 301}, "https://portal.example/l"),
       Failure::None, 200, "回复中没有拼图地址：服务器转到了https://portal.example",
       "https://portal.example"},
      {"a redirect on the same server", Redirected({302}, Asked + "&again"), Failure::None, 200,
       "回复中没有拼图地址"},
      {"the same server in other letters",
       {.status = 200,
        .redirects = {301},
        .askedUrl = "http://Events.Example/a",
        .effectiveUrl = "HTTP://events.example/b"},
       Failure::None,
       200,
       "回复中没有拼图地址"},
      {"too many redirects", ToServer(CURLE_TOO_MANY_REDIRECTS, 302), Failure::BadAddress, 302,
       "服务器地址或转向无效"},
      {"a redirect off http", ToServer(CURLE_UNSUPPORTED_PROTOCOL, 302), Failure::BadAddress, 302,
       "服务器地址或转向无效"},
      {"an address libcurl cannot read", ToServer(CURLE_URL_MALFORMAT), Failure::BadAddress, 0,
       "服务器地址或转向无效"},

      // Connections to the server.
      {"the server's port refused",
       With(ToServer(CURLE_COULDNT_CONNECT), [](auto& f) { f.osError = Refused; }),
       Failure::Refused, 0, "无法连接服务器：连接被拒绝"},
      {"the server unreachable",
       With(ToServer(CURLE_COULDNT_CONNECT), [](auto& f) { f.osError = Unreachable; }),
       Failure::NoConnection, 0, "无法连接服务器"},
      {"no connection attempt seen",
       With(ToServer(CURLE_COULDNT_CONNECT, 0, 0), [](auto& f) { f.osError = Refused; }),
       Failure::Refused, 0, "无法连接服务器：连接被拒绝"},
      {"the server's name unknown", ToServer(CURLE_COULDNT_RESOLVE_HOST), Failure::HostNotFound, 0,
       "无法连接服务器：找不到服务器"},
      {"the server silent",
       With(ToServer(CURLE_OPERATION_TIMEDOUT), [](auto& f) { f.connected = true; }),
       Failure::TimedOut, 0, "服务器无响应（超时）"},
      {"a reply that stalls",
       With(ToServer(CURLE_OPERATION_TIMEDOUT, 200), [](auto& f) { f.connected = true; }),
       Failure::TimedOut, 200, "服务器无响应（超时）"},
      {"no connection to the server in time", ToServer(CURLE_OPERATION_TIMEDOUT), Failure::TimedOut,
       0, "服务器无响应（超时）"},

      // Proxies.
      {"the proxy's port refused",
       With(ThroughProxy(CURLE_COULDNT_CONNECT), [](auto& f) { f.osError = Refused; }),
       Failure::ProxyRefused, 0, "无法连接代理服务器：连接被拒绝"},
      {"the proxy unreachable",
       With(ThroughProxy(CURLE_COULDNT_CONNECT), [](auto& f) { f.osError = Unreachable; }),
       Failure::ProxyNoConnection, 0, "无法连接代理服务器"},
      {"the proxy silent at connecting", ThroughProxy(CURLE_OPERATION_TIMEDOUT),
       Failure::ProxyNoConnection, 0, "无法连接代理服务器"},
      {"the server silent behind the proxy",
       With(ThroughProxy(CURLE_OPERATION_TIMEDOUT), [](auto& f) { f.connected = true; }),
       Failure::TimedOut, 0, "服务器无响应（超时）"},
      {"the proxy's name unknown", ThroughProxy(CURLE_COULDNT_RESOLVE_PROXY),
       Failure::ProxyNotFound, 0, "无法连接代理服务器：找不到代理服务器"},
      {"a password asked for a request forwarded", ThroughProxy(CURLE_OK, 407),
       Failure::ProxyNeedsPassword, 407, "代理服务器要求密码（407）"},
      {"a password asked for a tunnel",
       With(ThroughProxy(CURLE_RECV_ERROR), [](auto& f) { f.connectStatus = 407; }),
       Failure::ProxyNeedsPassword, 407, "代理服务器要求密码（407）"},
      {"a tunnel refused",
       With(ThroughProxy(CURLE_RECV_ERROR), [](auto& f) { f.connectStatus = 403; }),
       Failure::ProxyRefusedTunnel, 403, "代理服务器拒绝转发：403"},
      {"a tunnel made, the server's status",
       With(ThroughProxy(CURLE_OK, 404), [](auto& f) { f.connectStatus = 200; }), Failure::Status,
       404, "服务器错误：404"},

      // Certificates and TLS: OpenSSL's verification results.
      {"an expired certificate", Certificate(10), Failure::CertificateExpired, 0, expired},
      {"a certificate not yet valid", Certificate(9), Failure::CertificateExpired, 0, expired},
      {"no issuer's certificate", Certificate(2), Failure::CertificateUnknownIssuer, 0,
       unknownIssuer},
      {"a self-signed certificate", Certificate(18), Failure::CertificateUnknownIssuer, 0,
       unknownIssuer},
      {"a self-signed one in the chain", Certificate(19), Failure::CertificateUnknownIssuer, 0,
       unknownIssuer},
      {"an authority nobody trusts", Certificate(20), Failure::CertificateUnknownIssuer, 0,
       unknownIssuer},
      {"a signature nobody vouches for", Certificate(21), Failure::CertificateUnknownIssuer, 0,
       unknownIssuer},
      {"a certificate for another name", Certificate(0), Failure::CertificateUntrusted, 0,
       "服务器证书不受信任"},
      {"a certificate Schannel refused", Certificate(10, CURLSSLBACKEND_SCHANNEL),
       Failure::CertificateUntrusted, 0, "服务器证书不受信任"},
      {"a certificate's issuer refused", ToServer(CURLE_SSL_ISSUER_ERROR),
       Failure::CertificateUntrusted, 0, "服务器证书不受信任"},
      {"no TLS on that port", ToServer(CURLE_SSL_CONNECT_ERROR), Failure::SecureConnectionFailed, 0,
       "无法建立安全连接"},

      // Replies that broke off or went past what is taken.
      {"the connection closed early", ToServer(CURLE_PARTIAL_FILE), Failure::Dropped, 0, dropped},
      {"nothing came", ToServer(CURLE_GOT_NOTHING), Failure::Dropped, 0, dropped},
      {"the request not sent", ToServer(CURLE_SEND_ERROR), Failure::Dropped, 0, dropped},
      {"a reply broken off",
       With(ToServer(CURLE_RECV_ERROR, 200), [](auto& f) { f.headerBytes = 200; }),
       Failure::Dropped, 200, dropped},
      {"too many header lines",
       With(ToServer(CURLE_RECV_ERROR, 200), [](auto& f) { f.headerBytes = 300 * 1024; }),
       Failure::HeaderTooLong, 200, "服务器回复的头部过长"},
      {"a header line too long", ToServer(CURLE_OUT_OF_MEMORY, 200), Failure::HeaderTooLong, 200,
       "服务器回复的头部过长"},
      {"out of memory before any reply", ToServer(CURLE_OUT_OF_MEMORY), Failure::Other, 0,
       "网络错误"},
      {"the cap in the write callback",
       With(ToServer(CURLE_WRITE_ERROR, 200), [](auto& f) { f.written = Result::TooLong; }),
       Failure::TooLong, 200, "服务器回复过长"},
      {"the decoder in the write callback",
       With(ToServer(CURLE_WRITE_ERROR, 200), [](auto& f) { f.written = Result::Undecodable; }),
       Failure::Undecodable, 200, "服务器回复无法解码"},
      {"a length announced past the cap", ToServer(CURLE_FILESIZE_EXCEEDED, 200), Failure::TooLong,
       200, "服务器回复过长"},
      {"an encoding libcurl could not decode", ToServer(CURLE_BAD_CONTENT_ENCODING),
       Failure::Undecodable, 0, "服务器回复无法解码"},

      // The rest.
      {"given up for a stop", ToServer(CURLE_ABORTED_BY_CALLBACK), Failure::Abandoned, 0,
       "网络错误"},
      {"anything else", ToServer(CURLE_FAILED_INIT), Failure::Other, 0, "网络错误"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const HttpOutcome outcome = OutcomeOf(row.facts);
    EXPECT_EQ(outcome.failure, row.failure);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.movedTo, row.movedTo);
    EXPECT_EQ(FailureCauseText(outcome), row.cause);
  }
}

}  // namespace
}  // namespace pelkora
