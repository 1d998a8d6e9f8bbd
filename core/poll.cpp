#include "core/poll.h"

#include <algorithm>
#include <utility>

namespace pelkora {

Text BuildPollUrl(int threadNumber, std::string_view eventBase) {
  return JoinTexts(eventBase, PollPath, NumberToText(threadNumber));
}

Text BuildPollUrl(int threadNumber) { return BuildPollUrl(threadNumber, EventBaseAddress); }

Text FetchReply(HttpClient& client, const Text& url) {
  Text reply;
  FetchReplyInto(client, url, reply);
  return reply;
}

void FetchReplyInto(HttpClient& client, const Text& url, Text& reply) {
  client.GetInto(url, reply);
  reply.resize(std::min(reply.size(), reply.find('\0')));
}

Text FailureCauseText(const HttpOutcome& outcome) {
  using Failure = HttpOutcome::Failure;
  switch (outcome.failure) {
    case Failure::None:
      // A redirect that led to another server: it is named, for the user to
      // poll it instead, or to pass (a login page) before polling again.
      if (!outcome.movedTo.empty()) {
        return JoinTexts(outcome.movedTemporarily ? texts::CauseRedirected : texts::CauseMoved,
                         outcome.movedTo);
      }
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
    // Without the cast, GBK bytes from 0x80 up would be negative where char is signed and end the
    // text early.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  return static_cast<size_t>(control - text.begin());
}

// Where the clean address lies in `address`: [begin, end).
std::pair<size_t, size_t> CleanBounds(std::string_view address) {
  auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t begin = 0;
  while (begin < address.size() && isBlank(address[begin])) ++begin;
  size_t end = begin + UpToControl(address.substr(begin));
  while (end > begin && address[end - 1] == ' ') --end;
  return {begin, end};
}

}  // namespace

Text CleanAddress(std::string_view address) {
  const auto [begin, end] = CleanBounds(address);
  return Text(address.substr(begin, end - begin));
}

void CleanAddressInPlace(Text& address) {
  const auto [begin, end] = CleanBounds(address);
  address.resize(end);
  address.erase(0, begin);
}

SightingReader::SightingReader(std::string_view eventBase)
    : needle_(JoinTexts(eventBase, PicturePath)) {}

const PieceSighting* SightingReader::Read(std::string_view reply) {
  const int found = FindText(reply, needle_);
  if (found < 0) return nullptr;
  // The needle as written here, then everything after its first occurrence
  // up to the first control character, where CleanAddress would end it: not
  // the rest of a page that may be a megabyte long.
  std::string_view after = reply.substr(found - 1 + needle_.size());
  after = after.substr(0, UpToControl(after));
  if (found_ && after == after_) return &sighting_;
  found_ = false;
  after_.assign(after);
  Text& address = sighting_.address;
  address.reserve(needle_.size() + after.size());
  address.assign(needle_).append(after);
  CleanAddressInPlace(address);
  sighting_.numberText.assign(PartBefore(PartAfter(address, texts::IdKey), texts::ParamSeparator));
  sighting_.row = TruncateToInt32(TextToNumber(sighting_.numberText) - 1);
  found_ = true;
  return &sighting_;
}

std::optional<PieceSighting> ParseReply(const Text& reply, std::string_view eventBase) {
  SightingReader reader(eventBase);
  const PieceSighting* sighting = reader.Read(reply);
  if (sighting == nullptr) return std::nullopt;
  return *sighting;
}

std::optional<PieceSighting> ParseReply(const Text& reply) {
  return ParseReply(reply, EventBaseAddress);
}

}  // namespace pelkora
