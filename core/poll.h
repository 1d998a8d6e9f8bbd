// One poll of the event server: the request address, the reply and the
// piece sighting found in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ports.h"
#include "core/text.h"
#include "core/texts.h"

namespace pelkora {

// The longest reply body the program's HTTP client takes; a longer one
// fails the poll (HttpOutcome::Failure::TooLong). So no address found in a
// reply is longer either.
inline constexpr size_t MaxReplyBytes = size_t{1} << 20;

struct PieceSighting {
  Text address;     // the picture address, after CleanAddress
  Text numberText;  // the "&id=" value as the server wrote it
  int32_t row = 0;  // numberText read as a number, minus 1; not bounded
  bool operator==(const PieceSighting&) const = default;
};

// `eventBase` (scheme and host of the event server) + PollPath + the thread
// number.
Text BuildPollUrl(int threadNumber, std::string_view eventBase);
// The same for the event server the program is built for (EventBaseAddress).
Text BuildPollUrl(int threadNumber);

// The reply to `url`, up to its first zero byte; the empty text when the
// request fails.
Text FetchReply(HttpClient& client, const Text& url);
// The same into `reply`, for a worker that polls again and again.
void FetchReplyInto(HttpClient& client, const Text& url, Text& reply);

// The cause of a failed poll as the window shows it: the exchange's failure,
// or, for an exchange that went well, a reply without a picture address (and
// where a redirect led, when it led to another server).
Text FailureCauseText(const HttpOutcome& outcome);

// Blanks trimmed at both ends, and the text cut at its first line break or
// other control byte: a reply with more lines after the picture address must
// not carry them into the record file, whose lines map to rows by position.
Text CleanAddress(std::string_view address);
// The same, done to `address` itself.
void CleanAddressInPlace(Text& address);

// The sighting in a reply; nothing when the picture address's needle
// (`eventBase` + PicturePath, in any letter case) does not occur.
std::optional<PieceSighting> ParseReply(const Text& reply, std::string_view eventBase);
// The same for the event server the program is built for (EventBaseAddress).
std::optional<PieceSighting> ParseReply(const Text& reply);

// ParseReply for the replies of one worker, which mostly hold the address
// of the reply before: the needle is made once, and the sighting anew only
// when the address's text in the reply changes.
class SightingReader {
 public:
  explicit SightingReader(std::string_view eventBase);
  // The sighting in `reply`, as ParseReply finds it, valid until the next
  // read; null when there is none.
  const PieceSighting* Read(std::string_view reply);

 private:
  Text needle_;  // eventBase + PicturePath
  bool found_ = false;
  Text after_;  // what followed the needle in the reply of sighting_
  PieceSighting sighting_;
};

}  // namespace pelkora
