// The outcome of a transfer from libcurl's result codes and what the client
// read of it, never from libcurl's error texts.
#include "net/transfer_outcome.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

namespace pelkora {

namespace {

using Failure = HttpOutcome::Failure;

#ifdef _WIN32
constexpr long ConnectionRefused = WSAECONNREFUSED;  // as CURLINFO_OS_ERRNO gives it there
#else
constexpr long ConnectionRefused = ECONNREFUSED;
#endif
// The most a reply's header lines may hold in all, in this libcurl (7.88,
// 300 KiB); it ends a reply past it with CURLE_RECV_ERROR.
constexpr long MaxHeaderBytes = 300L * 1024;

// OpenSSL's verification results that say why a certificate was not
// accepted.
constexpr long X509UnableToGetIssuerCert = 2;
constexpr long X509CertNotYetValid = 9;
constexpr long X509CertHasExpired = 10;
constexpr long X509DepthZeroSelfSignedCert = 18;
constexpr long X509SelfSignedCertInChain = 19;
constexpr long X509UnableToGetIssuerCertLocally = 20;
constexpr long X509UnableToVerifyLeafSignature = 21;

// libcurl's parsed addresses and their parts, freed as libcurl frees them.
struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct PartCleanup {
  void operator()(char* part) const { curl_free(part); }
};
using ParsedUrl = std::unique_ptr<CURLU, UrlCleanup>;
using UrlPart = std::unique_ptr<char, PartCleanup>;

// `url` parsed; null when it does not parse.
ParsedUrl Parse(const Text& url) {
  ParsedUrl parsed(curl_url());
  if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    parsed.reset();
  }
  return parsed;
}

// One part of a parsed address; null when it has none.
UrlPart PartOf(const ParsedUrl& url, CURLUPart which, unsigned flags = 0) {
  char* part = nullptr;
  const CURLUcode result = curl_url_get(url.get(), which, &part, flags);
  UrlPart held(part);
  if (result != CURLUE_OK) held.reset();
  return held;
}

// The port a request to `url` goes to when no proxy is in the way; 0 when
// the address does not parse.
int PortOf(const Text& url) {
  const ParsedUrl parsed = Parse(url);
  if (!parsed) return 0;
  const UrlPart port = PartOf(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  int result = 0;
  if (port)
    std::from_chars(port.get(), port.get() + std::strlen(port.get()),
                    result);  // 0 when not a number
  return result;
}

// "scheme://host" of `url`, with ":port" where the address names one; the
// empty text when it does not parse.
Text OriginOf(const Text& url) {
  const ParsedUrl parsed = Parse(url);
  if (!parsed) return Text();
  const UrlPart scheme = PartOf(parsed, CURLUPART_SCHEME);
  const UrlPart host = PartOf(parsed, CURLUPART_HOST);
  if (!scheme || !host) return Text();
  const UrlPart port = PartOf(parsed, CURLUPART_PORT);
  return port ? JoinTexts(scheme.get(), "://", host.get(), ":", port.get())
              : JoinTexts(scheme.get(), "://", host.get());
}

// Whether the connection that failed was to a proxy. This libcurl (7.88)
// does not tell whether a proxy was in the path of a failed connection
// (CURLINFO_USED_PROXY came later), and which proxy it took from the
// environment, no_proxy and all, is its own affair. It does show where it
// connected: a connection to another port than the address's own can only
// have been to a proxy. A proxy on the very port of the server is not told
// apart; its failure names the server.
bool ConnectedToProxy(const TransferFacts& facts) {
  return facts.connectPort != 0 && !facts.effectiveUrl.empty() &&
         facts.connectPort != PortOf(facts.effectiveUrl);
}

// OpenSSL (Linux) says why it did not accept a certificate; the others do
// not (Schannel leaves the result empty).
Failure CertificateFailure(const TransferFacts& facts) {
  if (facts.tlsBackend != CURLSSLBACKEND_OPENSSL) return Failure::CertificateUntrusted;
  switch (facts.verifyResult) {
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

bool Permanent(long redirect) { return redirect == 301 || redirect == 308; }

// A whole 2xx reply; where a redirect led it from another scheme or host,
// that one, and whether any redirect on the way was only for now.
HttpOutcome Arrived(const TransferFacts& facts) {
  HttpOutcome outcome{Failure::None, facts.status};
  if (facts.redirects.empty()) return outcome;
  const Text origin = OriginOf(facts.effectiveUrl);
  if (origin.empty() || UpperAscii(origin) == UpperAscii(OriginOf(facts.askedUrl))) {
    return outcome;
  }
  outcome.movedTo = origin;
  for (long redirect : facts.redirects) {
    if (!Permanent(redirect)) outcome.movedTemporarily = true;
  }
  return outcome;
}

}  // namespace

HttpOutcome OutcomeOf(const TransferFacts& facts) {
  const long status = facts.status;
  if (facts.result == CURLE_OK && status / 100 == 2) {
    if (facts.written == ReplyDecoder::Result::TooLong) return {Failure::TooLong, status};
    if (facts.written == ReplyDecoder::Result::Undecodable) return {Failure::Undecodable, status};
    // A compressed body that stopped before its end: cut on the way.
    if (facts.replyStarted && !facts.replyComplete) return {Failure::Dropped, status};
    return Arrived(facts);
  }
  // A proxy's own answers: 407 to a request it forwards, or any status
  // other than 2xx to the CONNECT of a tunnel (https).
  const long connectStatus = facts.connectStatus;
  if (status == 407 || connectStatus == 407) return {Failure::ProxyNeedsPassword, 407};
  if (facts.result != CURLE_OK && connectStatus != 0 && connectStatus / 100 != 2) {
    return {Failure::ProxyRefusedTunnel, connectStatus};
  }
  switch (facts.result) {
    case CURLE_OK:  // a status other than 2xx
      return {Failure::Status, status};
    case CURLE_ABORTED_BY_CALLBACK:  // given up: the abort condition held
      return {Failure::Abandoned, status};
    case CURLE_COULDNT_CONNECT: {
      const bool refused = facts.osError == ConnectionRefused;
      if (ConnectedToProxy(facts)) {
        return {refused ? Failure::ProxyRefused : Failure::ProxyNoConnection};
      }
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
      return {CertificateFailure(facts)};
    case CURLE_SSL_CONNECT_ERROR:
      return {Failure::SecureConnectionFailed};
    case CURLE_OPERATION_TIMEDOUT:
      // A proxy that never answered the connection, firewalled or gone.
      if (!facts.connected && ConnectedToProxy(facts)) return {Failure::ProxyNoConnection};
      return {Failure::TimedOut, status};
    case CURLE_WRITE_ERROR:  // the body cap, or the decoder, in the write callback
      if (facts.written == ReplyDecoder::Result::Undecodable) return {Failure::Undecodable, status};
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
      if (facts.headerBytes >= MaxHeaderBytes) return {Failure::HeaderTooLong, status};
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

}  // namespace pelkora
