// One poll of the event server: the request address, the reply and the
// piece sighting found in it.
#pragma once

#include <cstdint>
#include <optional>

#include "core/ports.h"
#include "core/text.h"

namespace pelkora {

struct PieceSighting {
  Text address;     // the picture address, after CleanAddress
  Text numberText;  // the "&id=" value as the server wrote it
  int32_t row = 0;  // numberText read as a number, minus 1; not bounded
};

// The event server in use (CurrentEventBaseAddress) + PollPath + the
// thread number.
Text BuildPollUrl(int threadNumber);

// The reply to `url`, up to its first zero byte; the empty text when the
// request fails.
Text FetchReply(HttpClient& client, const Text& url);
// The same into `reply`, keeping its buffer.
void FetchReplyInto(HttpClient& client, const Text& url, Text& reply);

// The cause of a failed poll as the window shows it: the exchange's failure,
// or, for an exchange that went well, a reply without a picture address.
Text FailureCauseText(const HttpOutcome& outcome);

// Blanks trimmed at both ends, and the text cut at its first line break or
// other control byte: a reply with more lines after the picture address must
// not carry them into the record file, whose lines map to rows by position.
Text CleanAddress(const Text& address);

// The sighting in a reply; nothing when the picture address's needle
// (the event server in use + PicturePath, any letter case) does not occur.
std::optional<PieceSighting> ParseReply(const Text& reply);
// The same into `sighting`, whose texts keep their buffers; false (and
// `sighting` as it may be) when the reply holds no picture address.
bool ParseReplyInto(const Text& reply, PieceSighting& sighting);

}  // namespace pelkora
