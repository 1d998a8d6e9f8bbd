// A poll's reply: the sighting the program finds in whatever the server
// sends, checked against a plain reading of the rules, for the configured
// event server and for others the program may be told of:
// - there is a sighting exactly when the picture address's needle (the
//   event server address and the picture path, letters in either case)
//   stands in the reply;
// - its address starts with the event server address as the program writes
//   it, holds no control character, and is the needle followed by the reply
//   after the needle, cut at the end of its line and without blanks at its
//   end;
// - its number text is what stands after the address's first "&id=" up to
//   the next "&", and its row is that number less one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/poll.h"
#include "core/text.h"
#include "core/texts.h"
#include "fuzz/check.h"

namespace pelkora {
namespace {

constexpr size_t NotFound = std::string_view::npos;

// Hands the fuzz input to FetchReply as the body the server sent.
class InputServer : public HttpClient {
 public:
  explicit InputServer(std::string_view body) : body_(body) {}
  Text Get(const Text&) override { return body_; }
  HttpOutcome LastOutcome() const override { return {}; }

 private:
  Text body_;
};

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Where `needle` first stands in `text`, letters in either case.
size_t FindAnyCase(std::string_view text, std::string_view needle) {
  for (size_t at = 0; at + needle.size() <= text.size(); ++at) {
    size_t k = 0;
    while (k < needle.size() && Upper(text[at + k]) == Upper(needle[k])) ++k;
    if (k == needle.size()) return at;
  }
  return NotFound;
}

// The row of a number text, where it is plain: up to nine digits give their
// value less one; a text that does not begin with a number gives -1.
bool PlainRow(std::string_view numberText, int32_t& row) {
  if (!numberText.empty() && numberText.size() <= 9 &&
      numberText.find_first_not_of("0123456789") == NotFound) {
    row = std::stoi(std::string(numberText)) - 1;
    return true;
  }
  if (numberText.empty() || std::string_view("0123456789+-. \t").find(numberText[0]) == NotFound) {
    row = -1;
    return true;
  }
  return false;
}

void CheckSighting(std::string_view reply, std::string_view eventBase,
                   const std::optional<PieceSighting>& sighting) {
  const Text needle = JoinTexts(eventBase, PicturePath);
  const size_t at = FindAnyCase(reply, needle);
  FUZZ_CHECK_EQ(sighting.has_value(), at != NotFound);
  if (!sighting) return;

  const Text& address = sighting->address;
  FUZZ_CHECK(address.starts_with(eventBase));
  for (const char c : address) FUZZ_CHECK(!IsControl(c));
  std::string_view line = reply.substr(at + needle.size());
  line = line.substr(
      0, static_cast<size_t>(std::find_if(line.begin(), line.end(), IsControl) - line.begin()));
  while (line.ends_with(' ')) line.remove_suffix(1);
  FUZZ_CHECK_EQ(address, JoinTexts(needle, line));

  // Without "&id=" the number is read from the address less four bytes.
  const size_t key = FindAnyCase(address, "&id=");
  const std::string_view afterKey = std::string_view(address).substr(key == NotFound ? 4 : key + 4);
  const size_t end = afterKey.find('&');
  FUZZ_CHECK_EQ(sighting->numberText, Text(end == NotFound ? "" : afterKey.substr(0, end)));
  int32_t row = 0;
  if (PlainRow(sighting->numberText, row)) FUZZ_CHECK_EQ(sighting->row, row);
}

}  // namespace
}  // namespace pelkora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelkora;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  // The reply is the body up to its first zero byte.
  InputServer server(body);
  const Text reply = FetchReply(server, BuildPollUrl(1));
  FUZZ_CHECK_EQ(reply, Text(body.substr(0, body.find('\0'))));

  CheckSighting(reply, EventBaseAddress, ParseReply(reply));
  for (const char* other : {"https://Event.Example.com:8443", "http://[::1]:18006"}) {
    CheckSighting(reply, other, ParseReply(reply, other));
  }

  // A worker's reader finds in each reply what ParseReply does, whatever it
  // read before: the reply's halves in turn, then the reply, twice.
  SightingReader reader(EventBaseAddress);
  const std::string_view whole(reply);
  for (const std::string_view part :
       {whole.substr(0, whole.size() / 2), whole.substr(whole.size() / 2), whole, whole}) {
    const PieceSighting* read = reader.Read(part);
    const std::optional<PieceSighting> parsed = ParseReply(Text(part));
    FUZZ_CHECK_EQ(read != nullptr, parsed.has_value());
    if (read != nullptr) FUZZ_CHECK(*read == *parsed);
  }
  return 0;
}
