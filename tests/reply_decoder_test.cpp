// ReplyDecoder without a server: the zero bytes it holds back, the bomb rule
// and the wrapper of a deflate body, fed whole and in pieces.
#include "net/reply_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/support/hostile_replies.h"

namespace pelkora {
namespace {

using Encoding = ReplyDecoder::Encoding;
using Result = ReplyDecoder::Result;
using testing::Compress;
using testing::DeflateBits;
using testing::GzipBits;

constexpr size_t Cap = 1u << 20;

struct Decoded {
  Result result = Result::Ok;
  bool complete = false;
  std::string body;
};

// `body` in pieces of `piece` bytes (0: whole), each checked to leave no zero
// byte at the end of the text so far; then Finish, where none failed.
Decoded Decode(ReplyDecoder& decoder, Encoding encoding, const std::string& body,
               size_t piece = 0) {
  Decoded decoded;
  decoder.Start(encoding);
  for (size_t at = 0; at < body.size() && decoded.result == Result::Ok;) {
    const size_t size = piece == 0 ? body.size() : std::min(piece, body.size() - at);
    decoded.result = decoder.Add(body.data() + at, size, decoded.body);
    at += size;
    if (!decoded.body.empty()) {
      EXPECT_NE(decoded.body.back(), '\0') << "after byte " << at;
    }
  }
  if (decoded.result == Result::Ok) decoder.Finish(decoded.body);
  decoded.complete = decoder.Complete();
  return decoded;
}

Decoded Decode(Encoding encoding, const std::string& body, size_t piece = 0) {
  ReplyDecoder decoder(Cap);
  return Decode(decoder, encoding, body, piece);
}

std::string Gzip(const std::string& text) { return Compress(text, 1, GzipBits); }

// `text`, then `count` zero bytes (appended: GCC 12 for mingw warns of
// overlapping copies, falsely, in a literal + std::string).
std::string WithZeros(std::string text, size_t count) {
  text.append(count, '\0');
  return text;
}

// Bytes that do not compress, the same in every run.
std::string Noise(size_t size) {
  std::mt19937 random(7);
  std::string noise(size, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  return noise;
}

TEST(ReplyDecoderZeros, AreHeldBackUntilAByteThatIsNotZeroOrTheEnd) {
  const std::string text = WithZeros(WithZeros("piece", 3000) + "3", 5000);
  for (const Encoding encoding : {Encoding::Identity, Encoding::Gzip}) {
    const std::string body = encoding == Encoding::Gzip ? Gzip(text) : text;
    for (const size_t piece : {size_t{0}, size_t{1}, size_t{7}}) {
      SCOPED_TRACE(std::string(encoding == Encoding::Gzip ? "gzip" : "identity") + ", pieces of " +
                   std::to_string(piece));
      const Decoded decoded = Decode(encoding, body, piece);
      EXPECT_EQ(decoded.result, Result::Ok);
      EXPECT_TRUE(decoded.complete);
      EXPECT_EQ(decoded.body, text);  // Finish gave back the zeros at the end
    }
  }
  // Before Finish, the text ends at its last byte that is not zero.
  ReplyDecoder decoder(Cap);
  decoder.Start(Encoding::Gzip);
  std::string body;
  const std::string gzipped = Gzip(text);
  ASSERT_EQ(decoder.Add(gzipped.data(), gzipped.size(), body), Result::Ok);
  EXPECT_EQ(body, text.substr(0, text.find_last_not_of('\0') + 1));
}

// (A cap short of the bomb rule's 64 KiB, which a gzip body of zeros would
// meet first.)
TEST(ReplyDecoderZeros, CountAgainstTheCap) {
  constexpr size_t SmallCap = 32 * 1024;
  const std::string full = WithZeros("z", SmallCap - 1);
  for (const Encoding encoding : {Encoding::Identity, Encoding::Gzip}) {
    const auto encoded = [&](const std::string& text) {
      return encoding == Encoding::Gzip ? Gzip(text) : text;
    };
    for (const size_t piece : {size_t{0}, size_t{100}}) {
      ReplyDecoder decoder(SmallCap);
      EXPECT_EQ(Decode(decoder, encoding, encoded(full), piece).body, full);
      EXPECT_EQ(Decode(decoder, encoding, encoded(full + '\0'), piece).result, Result::TooLong);
    }
  }
}

// A reply given up with zeros held back (a cut connection, a failed poll:
// no Finish) leaves none of them to the next.
TEST(ReplyDecoderZeros, HeldBackForAReplyGivenUpAreNotTheNextOnes) {
  const std::string next = "next reply";
  for (const Encoding encoding : {Encoding::Identity, Encoding::Gzip, Encoding::Deflate}) {
    for (const Encoding before : {Encoding::Identity, Encoding::Gzip}) {
      ReplyDecoder decoder(Cap);
      decoder.Start(before);
      const std::string text = WithZeros("earlier", 100);
      const std::string body = before == Encoding::Gzip ? Compress(text, 1, GzipBits, false) : text;
      std::string earlier;
      ASSERT_EQ(decoder.Add(body.data(), body.size(), earlier), Result::Ok);
      ASSERT_EQ(earlier, "earlier");
      const std::string encoded = encoding == Encoding::Identity ? next
                                  : encoding == Encoding::Gzip   ? Gzip(next)
                                                                 : Compress(next, 1, DeflateBits);
      EXPECT_EQ(Decode(decoder, encoding, encoded).body, next);
    }
  }
}

// The bomb rule: past 64 KiB decoded, more than 250 bytes for each byte
// taken fails as too long, whole and in pieces; short of that the text is
// whole.
TEST(ReplyDecoderBombs, FailPastTheRuleAndTheTextIsWholeShortOfIt) {
  const std::string noise = Noise(380);
  struct Case {
    const char* name;
    std::string text;
    double minRatio, maxRatio;  // of the fixture's stream, checked first
    Result result;
  };
  const Case cases[] = {
      // Zeros are held back, not in the text: the rule counts them.
      {"zeros at 1000:1", WithZeros("<html>", 512 * 1024), 500, 1100, Result::TooLong},
      {"text and zeros at about 290:1", WithZeros(noise, 192 * 1024), 260, 320, Result::TooLong},
      {"text and zeros at about 210:1", WithZeros(noise, 128 * 1024), 180, 240, Result::Ok},
      {"zeros at 1000:1 short of 64 KiB", WithZeros("x", 63 * 1024), 500, 1100, Result::Ok},
  };
  for (const Case& c : cases) {
    for (const Encoding encoding : {Encoding::Gzip, Encoding::Deflate}) {
      const std::string body =
          Compress(c.text, 1, encoding == Encoding::Gzip ? GzipBits : DeflateBits);
      const double ratio = static_cast<double>(c.text.size()) / static_cast<double>(body.size());
      ASSERT_GT(ratio, c.minRatio) << c.name;
      ASSERT_LT(ratio, c.maxRatio) << c.name;
      for (const size_t piece : {size_t{0}, size_t{1}, size_t{16}, size_t{1000}}) {
        SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
        const Decoded decoded = Decode(encoding, body, piece);
        EXPECT_EQ(decoded.result, c.result);
        if (c.result == Result::Ok) {
          EXPECT_TRUE(decoded.body == c.text);
        }
      }
    }
  }
}

// The rule fails a bomb within its first bytes, long before its end (which
// an endless bomb never reaches), and the zeros it decoded to are not in
// the text.
TEST(ReplyDecoderBombs, FailLongBeforeTheirEnd) {
  for (const Encoding encoding : {Encoding::Gzip, Encoding::Deflate}) {
    const std::string bomb =
        testing::Bomb(encoding == Encoding::Gzip ? "gzip" : "deflate", "<html>", 4u << 20);
    ReplyDecoder decoder(Cap);
    decoder.Start(encoding);
    std::string body;
    size_t at = 0;
    Result result = Result::Ok;
    while (result == Result::Ok && at < bomb.size()) {
      const size_t size = std::min<size_t>(16, bomb.size() - at);
      result = decoder.Add(bomb.data() + at, size, body);
      at += size;
    }
    EXPECT_EQ(result, Result::TooLong);
    EXPECT_LE(at, 256u) << "of " << bomb.size() << " bytes";  // zeros decode at 1000:1
    EXPECT_EQ(body, "<html>");
  }
}

// A bomb given up halfway leaves nothing to the next reply.
TEST(ReplyDecoderBombs, AReplyAfterOneIsDecodedAsByAFreshDecoder) {
  const std::string bomb = testing::Bomb("gzip", "<html>", 4u << 20);
  const std::string page = std::string("<html>").append(200, 'p') + "</html>";
  for (const size_t halfway : {size_t{16}, bomb.size() / 2, bomb.size()}) {
    ReplyDecoder decoder(Cap);
    decoder.Start(Encoding::Gzip);
    std::string body;
    decoder.Add(bomb.data(), halfway, body);
    const Decoded next = Decode(decoder, Encoding::Deflate, Compress(page, 1, -DeflateBits), 3);
    EXPECT_EQ(next.result, Result::Ok);
    EXPECT_TRUE(next.complete);
    EXPECT_EQ(next.body, page);
  }
}

// A deflate body's wrapper is told by its first two bytes, as zlib reads
// its header, however the body comes in pieces: these bytes begin zlib's
// wrapper (78 01) and are also a whole bare stream ("A" in a stored block,
// then an empty last one), which zlib's wrapper refuses later.
TEST(ReplyDecoderDeflate, TheWrapperIsToldByTheFirstTwoBytesInAnyPieces) {
  const std::string both(
      "\x78\x01\x00\xFE\xFF"
      "A"
      "\x01\x00\x00\xFF\xFF",
      11);
  const std::string bare = Compress("bare stream", 1, -DeflateBits);
  for (const size_t piece : {size_t{0}, size_t{1}, size_t{2}, size_t{3}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    EXPECT_EQ(Decode(Encoding::Deflate, both, piece).result, Result::Undecodable);
    const Decoded decoded = Decode(Encoding::Deflate, bare, piece);
    EXPECT_EQ(decoded.result, Result::Ok);
    EXPECT_TRUE(decoded.complete);
    EXPECT_EQ(decoded.body, "bare stream");
  }
}

}  // namespace
}  // namespace pelkora
