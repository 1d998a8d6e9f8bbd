#include "core/poll.h"

#include <gtest/gtest.h>

#include "core/event_base.h"
#include "core/texts.h"

namespace pelkora {
namespace {

// The text that marks a picture address in a reply from the configured server.
Text Needle() { return JoinTexts(EventBaseAddress, PicturePath); }

TEST(Poll, BuildPollUrl) {
  // The literal path here and PollPath in the next check together pin the constant's value. The
  // number is written without padding.
  EXPECT_EQ(BuildPollUrl(3), JoinTexts(EventBaseAddress, "/act/2006/pt/act_getpic.php?id=3"));
  EXPECT_EQ(BuildPollUrl(12), JoinTexts(EventBaseAddress, PollPath, "12"));
}

TEST(Poll, CleanAddress) {
  struct Case {
    Text in, out;
  } cases[] = {
      {"http://a/b?x=1", "http://a/b?x=1"},
      {"  http://a/b  ", "http://a/b"},
      {"http://a/b\r\n<p>more page</p>", "http://a/b"},
      {"http://a/b\nline two", "http://a/b"},
      {"http://a/b\tx", "http://a/b"},
      {"http://a/b\x7f<p>", "http://a/b"},  // DEL is a control character too
      {"\r\n http://a", "http://a"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanAddress(c.in), c.out) << c.in;
    Text inPlace = c.in;
    CleanAddressInPlace(inPlace);
    EXPECT_EQ(inPlace, c.out) << c.in;
  }
}

TEST(Poll, ReplyShapes) {
  const Text needle = Needle();
  // The search ignores ASCII case, but the address found starts with the needle in its configured
  // spelling. What follows keeps its own case, as "&ID=12" shows.
  Text upperNeedle = UpperAscii(needle);
  // The row is the number minus one, cut toward zero: "07" gives 6 and "5.9" gives 4. Empty number
  // text counts as 0 and gives -1, and a huge number stops at the largest int32. The key needs its
  // leading "&", so "?id=1&id=03&" gives "03", and an id with no "&" after it gives empty text.
  // Rows are not limited here: "29" gives 28.
  struct Case {
    const char* name;
    Text reply;
    bool sighting;
    Text address, numberText;
    int32_t row;
  } cases[] = {
      {"upper-case needle", "页面文字" + upperNeedle + "?a=1&id=07&t=9", true,
       needle + "?a=1&id=07&t=9", "07", 6},
      {"needle twice", needle + "?id=1&id=03&x" + needle + "?&id=09&", true,
       needle + "?id=1&id=03&x" + needle + "?&id=09&", "03", 2},
      {"upper-case key", needle + "?&ID=12&z", true, needle + "?&ID=12&z", "12", 11},
      {"28", needle + "?&id=28&", true, needle + "?&id=28&", "28", 27},
      {"29", needle + "?&id=29&", true, needle + "?&id=29&", "29", 28},
      {"0", needle + "?&id=0&", true, needle + "?&id=0&", "0", -1},
      {"5.9", needle + "?&id=5.9&", true, needle + "?&id=5.9&", "5.9", 4},
      {"id last", needle + "?a=1&id=05", true, needle + "?a=1&id=05", "", -1},
      {"no id", needle + "?a=1", true, needle + "?a=1", "", -1},
      {"huge id", needle + "?&id=99999999999&", true, needle + "?&id=99999999999&", "99999999999",
       2147483647},
      {"tiny id", needle + "?&id=0." + Text(400, '0') + "1&", true,
       needle + "?&id=0." + Text(400, '0') + "1&", "0." + Text(400, '0') + "1", -1},
      {"more lines after the address", "<p>\r\n" + needle + "?&id=05&t=1\r\n</p>\r\n", true,
       needle + "?&id=05&t=1", "05", 4},
      {"empty reply", "", false, "", "", 0},
      {"no needle", "<html>没有图片</html>", false, "", "", 0},
      {"needle of another host", "http://elsewhere.example/act/2006/pt/act_enter.php?&id=1&", false,
       "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = ParseReply(c.reply);
    // Fatal, so that a missing result is never dereferenced; it also ends the remaining cases.
    ASSERT_EQ(s.has_value(), c.sighting);
    // Cases without a sighting leave their address, number and row uncompared.
    if (!s) continue;
    EXPECT_EQ(s->address, c.address);
    EXPECT_EQ(s->numberText, c.numberText);
    EXPECT_EQ(s->row, c.row);
  }
}

// A worker's reader finds in each reply what ParseReply finds there,
// whatever the replies before it held: the same address again, another,
// one in another letter case, none, and a longer one that begins as the
// last.
TEST(Poll, AReaderFindsInEachReplyWhatParseReplyFinds) {
  const Text needle = Needle();
  const Text replies[] = {
      "<p>" + needle + "?&id=05&t=1\r\n</p>",
      "<p>" + needle + "?&id=05&t=1\r\n</p>",
      "<div>" + needle + "?&id=05&t=1\n",
      "<p>" + needle + "?&id=06&t=1\r\n</p>",
      "<p>" + UpperAscii(needle) + "?&id=06&t=1\r\n</p>",
      "<html></html>",
      "<p>" + needle + "?&id=06&t=1\r\n</p>",
      "<p>" + needle + "?&id=06&t=12  \r\n</p>",
      "",
      needle + "?x&y",
  };
  SightingReader reader(EventBaseAddress);
  for (const Text& reply : replies) {
    SCOPED_TRACE(reply);
    const std::optional<PieceSighting> expected = ParseReply(reply);
    const PieceSighting* found = reader.Read(reply);
    ASSERT_EQ(found != nullptr, expected.has_value());
    if (found != nullptr) {
      EXPECT_EQ(*found, *expected);
    }
  }
}

TEST(Poll, NoIdKeyCutsTheNumberFromTheAddressStart) {
  // Without "&id=" TextAfter drops four bytes of the address and TextBefore
  // finds no "&": the number text is empty, row -1.
  const auto s = ParseReply(Needle() + "?x&y");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->numberText, TextBefore(TextAfter(s->address, "&id="), "&"));
  EXPECT_EQ(s->row, TruncateToInt32(TextToNumber(s->numberText) - 1));
}

TEST(EventBase, Validation) {
  // Valid is a lower-case http or https scheme, a host, and an optional port from 1 to 65535, with
  // nothing after it. A closing slash is refused too; the poll path brings its own. Host labels
  // are not judged, so "17.--.0" passes, but blanks, non-ASCII text and empty or unclosed brackets
  // do not. A port too long for an integer must fail rather than wrap into range.
  struct Case {
    Text address;
    bool valid;
  } cases[] = {
      {"http://127.0.0.1:8006", true},
      {"https://event.example.com", true},
      {"http://event-2.example.com:65535", true},
      {"http://[::1]:18006", true},
      {"http://localhost:1", true},
      // The port's value counts, however many leading zeros it is written
      // with, as at build time: rejected before when longer than five
      // characters (fuzzing).
      {"http://17.--.0:000008006", true},
      {"http://127.0.0.1:08006", true},
      {"http://h:0000065535", true},
      {"http://h:0000065536", false},
      {"http://h:000000", false},
      {"http://h:99999999999999999999999", false},
      {"", false},
      {"event.example.com", false},
      {"ftp://event.example.com", false},
      {"HTTP://event.example.com", false},
      {"http://", false},
      {"http://event.example.com/", false},
      {"http://event.example.com/act", false},
      {"http://event.example.com?x=1", false},
      {"http://user@event.example.com", false},
      {"http://event.example.com:", false},
      {"http://event.example.com:0", false},
      {"http://event.example.com:65536", false},
      {"http://event.example.com:8o", false},
      {"http://[::1", false},
      {"http://[]:80", false},
      {"http://event example.com", false},
      {"http://活动.example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidEventBaseAddress(c.address), c.valid) << c.address;
}

// The configured address is a valid one, and the one polled by default.
TEST(EventBase, TheConfiguredAddressIsValid) {
  EXPECT_TRUE(IsValidEventBaseAddress(EventBaseAddress));
}

TEST(EventBase, AnotherServerIsPolledAndRecognised) {
  const Text other = "https://other.example.net:9443";
  // Building and parsing must be given the same base address, or replies from the polled server go
  // unrecognised.
  EXPECT_EQ(BuildPollUrl(7, other), JoinTexts(other, PollPath, "7"));
  const auto s = ParseReply(JoinTexts("x", other, PicturePath, "?&id=04&"), other);
  ASSERT_TRUE(s);
  // The text before the address is dropped, and "04" becomes row 3.
  EXPECT_EQ(s->address, JoinTexts(other, PicturePath, "?&id=04&"));
  EXPECT_EQ(s->row, 3);
  // A picture address of the configured server is not one of the other's.
  EXPECT_FALSE(ParseReply(JoinTexts(EventBaseAddress, PicturePath, "?&id=04&"), other));
}

}  // namespace
}  // namespace pelkora
