#include "core/poll.h"

#include <algorithm>

namespace pelkora {

Text BuildPollUrl(int threadNumber, std::string_view eventBase) {
  return JoinTexts(eventBase, PollPath, NumberToText(threadNumber));
}

Text BuildPollUrl(int threadNumber) { return BuildPollUrl(threadNumber, EventBaseAddress); }

Text FetchReply(HttpClient& client, const Text& url) {
  Text reply = client.Get(url);
  reply.resize(std::min(reply.size(), reply.find('\0')));
  return reply;
}

Text FailureCauseText(const HttpOutcome& outcome) {
  using Failure = HttpOutcome::Failure;
  switch (outcome.failure) {
    case Failure::None:
      // A redirect that led to another server: it is named, for the user to
      // poll it instead.
      if (!outcome.movedTo.empty()) return JoinTexts(texts::CauseMoved, outcome.movedTo);
      return texts::CauseNoAddress;
    case Failure::Refused:
      return texts::CauseRefused;
    case Failure::NoConnection:
      return texts::CauseNoConnection;
    case Failure::HostNotFound:
      return texts::CauseHostNotFound;
    case Failure::TimedOut:
      return texts::CauseTimedOut;
    case Failure::Status:
      return JoinTexts(texts::CauseStatus, NumberToText(outcome.status));
    case Failure::TooLong:
      return texts::CauseTooLong;
    case Failure::Dropped:
      return texts::CauseDropped;
    case Failure::BadAddress:
      return texts::CauseBadAddress;
    case Failure::CertificateUntrusted:
      return texts::CauseCertificate;
    case Failure::CertificateUnknownIssuer:
      return texts::CauseCertificateIssuer;
    case Failure::CertificateExpired:
      return texts::CauseCertificateExpired;
    case Failure::SecureConnectionFailed:
      return texts::CauseSecureConnection;
    case Failure::ProxyNotFound:
      return texts::CauseProxyNotFound;
    case Failure::ProxyRefused:
      return texts::CauseProxyRefused;
    case Failure::ProxyNoConnection:
      return texts::CauseProxyNoConnection;
    case Failure::ProxyNeedsPassword:
      return texts::CauseProxyPassword;
    case Failure::ProxyRefusedTunnel:
      return JoinTexts(texts::CauseProxyTunnel, NumberToText(outcome.status));
    case Failure::Undecodable:
      return texts::CauseUndecodable;
    case Failure::HeaderTooLong:
      return texts::CauseHeaderTooLong;
    case Failure::Abandoned:  // shown by nobody: a stopped run's poll
    case Failure::Other:
      break;
  }
  return texts::CauseOther;
}

namespace {

// How many bytes of `text` come before its first control character.
size_t UpToControl(std::string_view text) {
  const auto control = std::find_if(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  return static_cast<size_t>(control - text.begin());
}

}  // namespace

Text CleanAddress(std::string_view address) {
  auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t begin = 0;
  while (begin < address.size() && isBlank(address[begin])) ++begin;
  size_t end = begin + UpToControl(address.substr(begin));
  while (end > begin && address[end - 1] == ' ') --end;
  return Text(address.substr(begin, end - begin));
}

std::optional<PieceSighting> ParseReply(const Text& reply, std::string_view eventBase) {
  const Text needle = JoinTexts(eventBase, PicturePath);
  const int found = FindText(reply, needle);
  if (found < 0) return std::nullopt;
  // The needle as written here, then everything after its first occurrence
  // up to the first control character, where CleanAddress would end it: not
  // the rest of a page that may be a megabyte long.
  std::string_view after = std::string_view(reply).substr(found - 1 + needle.size());
  after = after.substr(0, UpToControl(after));
  PieceSighting sighting;
  sighting.address = CleanAddress(JoinTexts(needle, after));
  sighting.numberText =
      TextBefore(TextAfter(sighting.address, texts::IdKey), texts::ParamSeparator);
  sighting.row = TruncateToInt32(TextToNumber(sighting.numberText) - 1);
  return sighting;
}

std::optional<PieceSighting> ParseReply(const Text& reply) {
  return ParseReply(reply, EventBaseAddress);
}

}  // namespace pelkora
