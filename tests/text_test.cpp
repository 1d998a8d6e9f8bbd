#include "core/text.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/text_encoding.h"
#include "core/texts.h"

namespace pelkora {
namespace {

TEST(Texts, LiteralsAreGbkBytes) {
  EXPECT_EQ(Text(texts::CaptionComplete), "\xCD\xEA\xA1\xA1\xB3\xC9");
  EXPECT_EQ(Text(texts::RecordSeparator), "\xA1\xA2");
  EXPECT_EQ(Text(NoRecordText), "\xC3\xBB\xD3\xD0\xBC\xC7\xC2\xBC");
  EXPECT_EQ(Text(texts::CauseRedirected),
            "\xBB\xD8\xB8\xB4\xD6\xD0\xC3\xBB\xD3\xD0\xC6\xB4\xCD\xBC\xB5\xD8\xD6\xB7\xA3\xBA"
            "\xB7\xFE\xCE\xF1\xC6\xF7\xD7\xAA\xB5\xBD\xC1\xCB");
  EXPECT_EQ(Text(texts::RunStarting).substr(Text(texts::RunStarting).size() - 4),
            "\xA1\xAD\xA1\xAD");
}

TEST(Texts, JoinSkipsAbsentTexts) {
  const char* absent = nullptr;
  EXPECT_EQ(JoinTexts("a", absent, Text("b"), std::string_view("c")), "abc");
  EXPECT_EQ(JoinTexts(), "");
}

TEST(Texts, CompareIsUnsignedBytewise) {
  struct Case {
    Text a, b;
    int sign;
  } cases[] = {
      {"", "", 0},
      {"abc", "abc", 0},
      {"ab", "abc", -1},
      {"b", "abc", 1},
      {"B", "a", -1},                // 0x42 < 0x61: no case folding
      {"\xC3\xBB", "a", 1},          // high bytes are above ASCII
      {"没有记录 ", "没有记录", 1},  // a trailing blank differs
  };
  for (const auto& c : cases) {
    const int r = CompareTexts(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(Texts, FindTextIgnoresAsciiCaseOnly) {
  struct Case {
    Text text, needle;
    int pos;
  } cases[] = {
      {"hello world", "WORLD", 7},
      {"abcabc", "c", 3},
      {"abc", "abcd", -1},
      {"", "a", -1},
      {"x、y", "、", 2},
      {"\xC3\xBB", "\xE3\xBB", -1},  // only a-z fold
      {"a&ID=12&", "&id=", 2},
      // False starts in either case before the match, in both orders.
      {"hTtX Http hTTP", "http", 6},
      {"HTTx httx HtTp", "http", 11},
      {"hhhhHHHHhttp", "HTTP", 9},
      {"xxhttp", "http", 3},  // the match ends the text
      {"http", "http", 1},
      {"htt", "http", -1},
      {"HtTx", "http", -1},
      {"..=.=x", "=x", 5},  // first byte no letter
      // A needle found by a byte that is no letter: the byte before the
      // needle could start, and false starts of either case around it.
      {"p:// http://x", "HTTP://", 6},
      {"ab:x aB:c AB:CD", "ab:cd", 11},
      {"12:ab", "2:A", 2},
      {"ab:", "b:", 2},
      {"b:a:", "a:", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(FindText(c.text, c.needle), c.pos) << c.text;
}

TEST(Texts, LeftRightBeforeAfter) {
  EXPECT_EQ(LeftBytes("abcdef", 2), "ab");
  EXPECT_EQ(LeftBytes("abc", 0), "");
  EXPECT_EQ(LeftBytes("abc", -5), "");
  EXPECT_EQ(LeftBytes("abc", 9), "abc");
  EXPECT_EQ(RightBytes("abcdef", 2), "ef");
  EXPECT_EQ(RightBytes("abc", 3), "abc");
  EXPECT_EQ(RightBytes("abc", 0), "");

  EXPECT_EQ(TextBefore("key=value", "="), "key");
  EXPECT_EQ(TextBefore("key", "="), "");
  EXPECT_EQ(TextAfter("key=value=x", "="), "value=x");
  EXPECT_EQ(TextAfter("12、a、b", "、"), "a、b");
  EXPECT_EQ(TextAfter("12、", "、"), "");
  // Without the separator: the text less as many bytes as the separator has.
  EXPECT_EQ(TextAfter("abcdef", "、"), "cdef");
  EXPECT_EQ(TextAfter("ab", "、"), "");
  EXPECT_EQ(TextAfter("a", "、"), "");
  EXPECT_EQ(TextAfter("", "、"), "");
}

TEST(Texts, TextToNumber) {
  struct Case {
    Text text;
    double value;
  } cases[] = {
      {"05", 5},
      {"28", 28},
      {"5.9", 5.9},
      {"-2.5x", -2.5},
      {"+3", 3},
      {" 7", 7},
      {"12abc", 12},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {".5", 0.5},
      {"3.", 3},
      {"1e3", 1},
      {"0", 0},
      // Too small for a double: it underflows to zero (or the tiny number).
      {"0." + std::string(400, '0') + "1", 0},
      {"-0." + std::string(400, '0') + "1", 0},
      {"0." + std::string(300, '0') + "1", 1e-301},
      {"00." + std::string(400, '0') + "1", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.value) << c.text;
}

TEST(Texts, TruncationTowardZeroSaturates) {
  EXPECT_EQ(TruncateToInt32(2.9), 2);
  EXPECT_EQ(TruncateToInt32(-2.9), -2);
  EXPECT_EQ(TruncateToInt32(-0.5), 0);
  EXPECT_EQ(TruncateToInt32(99999999999.0), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TruncateToInt32(-99999999999.0), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(TruncateToInt32(std::numeric_limits<double>::infinity()),
            std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TruncateToInt32(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(TextToInt32("99999999999999999999999"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TextToInt32(std::string(400, '9')), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TextToInt32("-" + std::string(400, '9')), std::numeric_limits<int32_t>::min());
  // A piece number written as a tiny number reads as 0, not as the largest.
  EXPECT_EQ(TextToInt32("0." + std::string(400, '0') + "1"), 0);
}

TEST(Texts, NumberToText) {
  EXPECT_EQ(NumberToText(0), "0");
  EXPECT_EQ(NumberToText(1234567), "1234567");
  EXPECT_EQ(NumberToText(-42), "-42");
}

TEST(Texts, TextUpToZeroAndUpperAscii) {
  EXPECT_EQ(TextUpToZero(std::string_view("ab\0cd", 5)), "ab");
  EXPECT_EQ(UpperAscii("abZ\xC3\xBBz"), "ABZ\xC3\xBBZ");
}

// Texts of many kilobytes, as an editor's record file holds, convert whole
// in both directions, wherever their characters fall in the conversion's
// steps: after 0 to 3 ASCII letters, every character stands across a
// kilobyte's edge somewhere.
TEST(Texts, LongTextsConvertWholeBothWays) {
  const std::string utf8Piece = reinterpret_cast<const char*>(u8"拼图、没有记录");
  const Text gbkPiece = "拼图、没有记录";
  for (const std::string lead : {"", "a", "ab", "abc"}) {
    std::string utf8 = lead;
    Text gbk = lead;
    for (int i = 0; i < 2000; ++i) {
      utf8 += utf8Piece;
      gbk += gbkPiece;
    }
    EXPECT_TRUE(Utf8ToGbk(utf8) == gbk) << "after " << lead.size() << " letters";
    EXPECT_TRUE(GbkToUtf8(gbk) == utf8) << "after " << lead.size() << " letters";
  }
}

}  // namespace
}  // namespace pelkora
