#include "core/poll.h"

#include "core/event_base.h"
#include "core/texts.h"

namespace pelkora {

Text BuildPollUrl(int threadNumber) {
  return JoinTexts(CurrentEventBaseAddress(), PollPath, NumberToText(threadNumber));
}

Text FetchReply(HttpClient& client, const Text& url) {
  Text reply;
  FetchReplyInto(client, url, reply);
  return reply;
}

void FetchReplyInto(HttpClient& client, const Text& url, Text& reply) {
  client.GetInto(url, reply);
  const size_t zero = reply.find('\0');
  if (zero != Text::npos) reply.resize(zero);
}

Text FailureCauseText(const HttpOutcome& outcome) {
  using Failure = HttpOutcome::Failure;
  switch (outcome.failure) {
    case Failure::None:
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
    case Failure::Other:
      break;
  }
  return texts::CauseOther;
}

Text CleanAddress(const Text& address) {
  auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t begin = 0;
  while (begin < address.size() && isBlank(address[begin])) ++begin;
  size_t end = begin;
  while (end < address.size() && static_cast<unsigned char>(address[end]) >= 0x20 &&
         address[end] != 0x7f) {
    ++end;
  }
  while (end > begin && address[end - 1] == ' ') --end;
  return address.substr(begin, end - begin);
}

std::optional<PieceSighting> ParseReply(const Text& reply) {
  PieceSighting sighting;
  if (!ParseReplyInto(reply, sighting)) return std::nullopt;
  return sighting;
}

bool ParseReplyInto(const Text& reply, PieceSighting& sighting) {
  // The needle is the event address and the picture path. It is made again
  // only when the event address changes; each address ever set is kept, so
  // its place identifies it.
  thread_local const Text* needleBase = nullptr;
  thread_local Text needle;
  const Text& base = CurrentEventBaseAddress();
  if (needleBase != &base) {
    needle = JoinTexts(base, PicturePath);
    needleBase = &base;
  }
  const int found = FindText(reply, needle);
  if (found < 0) return false;
  // The address is the needle as written here and what follows it in the
  // reply, cleaned: cut at the first control byte, trailing spaces dropped.
  // (The needle itself starts with the scheme and holds no control byte, so
  // the cleaning has nothing to do in it.) Nothing of the reply from the
  // first control byte after the needle on counts, so it is never copied
  // (a reply may be long).
  const std::string_view after = std::string_view(reply).substr(found - 1 + needle.size());
  size_t end = 0;
  while (end < after.size() && static_cast<unsigned char>(after[end]) >= 0x20 &&
         after[end] != 0x7f) {
    ++end;
  }
  while (end > 0 && after[end - 1] == ' ') --end;
  sighting.address.assign(needle).append(after.substr(0, end));
  sighting.numberText =
      TextBefore(TextAfter(sighting.address, texts::IdKey), texts::ParamSeparator);
  sighting.row = TruncateToInt32(TextToNumber(sighting.numberText) - 1);
  return true;
}

}  // namespace pelkora
