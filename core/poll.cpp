#include "core/poll.h"

#include "core/event_base.h"
#include "core/texts.h"

namespace pelkora {

Text BuildPollUrl(int threadNumber) {
  return JoinTexts(CurrentEventBaseAddress(), PollPath, NumberToText(threadNumber));
}

Text FetchReply(HttpClient& client, const Text& url) {
  Text reply = client.Get(url);
  const size_t zero = reply.find('\0');
  if (zero != Text::npos) reply.resize(zero);
  return reply;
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
  const Text needle = JoinTexts(CurrentEventBaseAddress(), PicturePath);
  const int found = FindText(reply, needle);
  if (found < 0) return std::nullopt;
  // The address is the needle as written here and what follows it in the
  // reply, cleaned. Cleaning cuts at the first control byte, so nothing of
  // the reply from the first one after the needle on can count: it is left
  // out of the copy (a reply may be long).
  const std::string_view after = std::string_view(reply).substr(found - 1 + needle.size());
  size_t end = 0;
  while (end < after.size() && static_cast<unsigned char>(after[end]) >= 0x20 &&
         after[end] != 0x7f) {
    ++end;
  }
  PieceSighting sighting;
  sighting.address = CleanAddress(JoinTexts(needle, after.substr(0, end)));
  sighting.numberText =
      TextBefore(TextAfter(sighting.address, texts::IdKey), texts::ParamSeparator);
  sighting.row = TruncateToInt32(TextToNumber(sighting.numberText) - 1);
  return sighting;
}

}  // namespace pelkora
