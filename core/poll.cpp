#include "core/poll.h"

#include "core/event_base.h"
#include "core/texts.h"

namespace pelkora {

Text BuildPollUrl(int threadNumber) {
  return JoinTexts(CurrentEventBaseAddress(), PollPath, NumberToText(threadNumber));
}

Text FetchReply(HttpClient& client, const Text& url) { return TextUpToZero(client.Get(url)); }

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
  if (FindText(reply, needle) < 0) return std::nullopt;
  PieceSighting sighting;
  sighting.address = CleanAddress(JoinTexts(needle, TextAfter(reply, needle)));
  sighting.numberText =
      TextBefore(TextAfter(sighting.address, texts::IdKey), texts::ParamSeparator);
  sighting.row = TruncateToInt32(TextToNumber(sighting.numberText) - 1);
  return sighting;
}

}  // namespace pelkora
