// Checks the program icon ui/resources/pelkora.ico: a classic icon file with
// 16, 24, 32 and 48 pixel images at 8 and 32 bits per pixel, 26,694 bytes,
// and the same bytes that tools/make_icon produces today.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fakes.h"

// Reads the icon file as one string of bytes and checks it from the outside in: the directory, the
// placing of the images, their bitmap headers, then masks against pixels. The fixture loads and
// parses the file afresh for each of its tests, and the helpers below turn byte positions into
// numbers and mask bits. They index without bounds checks, so the size assertion in the fixture
// has to come before them. The last test does without the fixture: it runs the generator as a
// child process, which is handed this environment, and compares the two files.
extern char** environ;

namespace pelkora {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// Low byte first: bytes 0 and 4 give 1024. The casts matter because char may be signed, and a byte
// of 0x80 or more would otherwise spread its sign over the upper bits.
std::uint32_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}

// The halves are already unsigned, so shifting a high half of 0x8000 or more does not overflow a
// signed int.
std::uint32_t U32(const std::string& b, std::size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}

// One 16-byte directory record, fields in file order; offset counts from the start of the file.
struct Entry {
  int width;
  int height;
  int colour_count;
  int reserved;
  int planes;
  int bit_count;
  std::uint32_t bytes;
  std::uint32_t offset;
};

std::vector<Entry> ReadDirectory(const std::string& icon) {
  std::vector<Entry> entries;
  const std::uint32_t count = U16(icon, 4);
  // A count larger than the file can hold ends the loop at the last whole record, so a cut-off
  // directory shows up as too few entries. Eight records end at byte 134.
  for (std::uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= icon.size(); ++i) {
    const std::size_t at = 6 + 16 * i;
    entries.push_back({static_cast<std::uint8_t>(icon[at]), static_cast<std::uint8_t>(icon[at + 1]),
                       static_cast<std::uint8_t>(icon[at + 2]),
                       static_cast<std::uint8_t>(icon[at + 3]), static_cast<int>(U16(icon, at + 4)),
                       static_cast<int>(U16(icon, at + 6)), U32(icon, at + 8), U32(icon, at + 12)});
  }
  return entries;
}

// Bitmap rows are padded to whole 32-bit words: 24 bits take 4 bytes, 48 bits take 8.
std::uint32_t RowBytes(std::uint32_t bits) { return (bits + 31) / 32 * 4; }

// Bytes of one image: header, palette for 8 bits, XOR rows and AND rows.
std::uint32_t ImageBytes(std::uint32_t size, std::uint32_t bit_count) {
  // For 16 pixels at 8 bits: 40 + 1024 + 16 * 16 + 4 * 16 = 1384. The mask has one bit per pixel
  // at either depth.
  return 40 + (bit_count == 8 ? 1024 : 0) + RowBytes(size * bit_count) * size +
         RowBytes(size) * size;
}

// The AND mask of an image, rows top to bottom; true = transparent.
std::vector<bool> Mask(const std::string& icon, const Entry& e) {
  const std::uint32_t size = e.width;
  // The mask follows the header, the palette if there is one, and the colour rows.
  const std::size_t start =
      e.offset + 40 + (e.bit_count == 8 ? 1024 : 0) + RowBytes(size * e.bit_count) * size;
  std::vector<bool> mask(size * size);
  for (std::uint32_t y = 0; y < size; ++y) {
    // Rows are stored bottom first, so y = 0 is the last row in the file.
    const std::size_t row = start + RowBytes(size) * (size - 1 - y);
    for (std::uint32_t x = 0; x < size; ++x) {
      // The leftmost pixel is the highest bit: x = 10 reads bit 5 of the row's second byte.
      mask[y * size + x] = (static_cast<std::uint8_t>(icon[row + x / 8]) >> (7 - x % 8)) & 1;
    }
  }
  return mask;
}

class IconFile : public ::testing::Test {
 protected:
  void SetUp() override {
    icon_ = ReadFileBytes(PELKORA_ICON_PATH);
    // A fatal failure here keeps the test body from running, so no test reads a missing or short
    // file.
    ASSERT_EQ(icon_.size(), 26694u) << PELKORA_ICON_PATH;
    entries_ = ReadDirectory(icon_);
  }

  std::string icon_;
  std::vector<Entry> entries_;
};

TEST_F(IconFile, HeaderAndDirectoryDescribeEightImages) {
  EXPECT_EQ(U16(icon_, 0), 0u);  // reserved
  EXPECT_EQ(U16(icon_, 2), 1u);  // type: icon
  ASSERT_EQ(entries_.size(), 8u);

  std::set<std::pair<int, int>> kinds;
  for (const Entry& e : entries_) {
    SCOPED_TRACE(::testing::Message() << e.width << " px, " << e.bit_count << " bits");
    EXPECT_EQ(e.width, e.height);
    EXPECT_EQ(e.colour_count, 0);  // 256 colours or more
    EXPECT_EQ(e.reserved, 0);
    EXPECT_EQ(e.planes, 1);
    EXPECT_EQ(e.bytes, ImageBytes(e.width, e.bit_count));
    kinds.insert({e.width, e.bit_count});
  }
  const std::set<std::pair<int, int>> expected = {{16, 8},  {24, 8},  {32, 8},  {48, 8},
                                                  {16, 32}, {24, 32}, {32, 32}, {48, 32}};
  // Eight entries and eight different kinds together rule out duplicates.
  EXPECT_EQ(kinds, expected);
}

TEST_F(IconFile, ImagesTileTheFileAfterTheDirectory) {
  ASSERT_EQ(entries_.size(), 8u);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  for (const Entry& e : entries_) spans.push_back({e.offset, e.bytes});
  // The directory may list images in another order than the file stores them.
  std::sort(spans.begin(), spans.end());
  // The first image starts right after the 6-byte header and eight records, at 134.
  std::uint32_t next = 6 + 16 * 8;
  for (const auto& [offset, bytes] : spans) {
    EXPECT_EQ(offset, next) << "gap or overlap before the image at " << offset;
    next = offset + bytes;
  }
  // No bytes may trail the last image.
  EXPECT_EQ(next, icon_.size());
}

TEST_F(IconFile, BitmapHeadersMatchTheirEntries) {
  for (const Entry& e : entries_) {
    SCOPED_TRACE(::testing::Message() << e.width << " px, " << e.bit_count << " bits");
    ASSERT_LE(e.offset + e.bytes, icon_.size());
    const std::size_t h = e.offset;
    EXPECT_EQ(U32(icon_, h), 40u);                                          // biSize
    EXPECT_EQ(U32(icon_, h + 4), static_cast<std::uint32_t>(e.width));      // biWidth
    EXPECT_EQ(U32(icon_, h + 8), static_cast<std::uint32_t>(2 * e.width));  // XOR + AND
    EXPECT_EQ(U16(icon_, h + 12), 1u);                                      // biPlanes
    EXPECT_EQ(U16(icon_, h + 14), static_cast<std::uint32_t>(e.bit_count));
    EXPECT_EQ(U32(icon_, h + 16), 0u);  // biCompression: none
    const std::uint32_t size_image = U32(icon_, h + 20);
    // An uncompressed bitmap may leave its image size at 0; otherwise it covers colour and mask
    // rows, 320 bytes for 16 pixels at 8 bits.
    EXPECT_TRUE(size_image == 0 || size_image == e.bytes - 40 - (e.bit_count == 8 ? 1024 : 0))
        << size_image;
    // biClrUsed 0 means a full palette for 8 bits and none for 32 bits.
    EXPECT_TRUE(U32(icon_, h + 32) == 0 || (e.bit_count == 8 && U32(icon_, h + 32) == 256));
    if (e.bit_count == 8) {
      // Palette entries are four bytes: blue, green, red and a reserved zero.
      for (int i = 0; i < 256; ++i) EXPECT_EQ(icon_[h + 40 + 4 * i + 3], 0) << "palette " << i;
    }
  }
}

// Both depths of a size show the same outline, the mask agrees with the
// alpha channel, and transparent 8-bit pixels leave the screen untouched.
TEST_F(IconFile, MasksAgreeWithThePixels) {
  for (const Entry& deep : entries_) {
    if (deep.bit_count != 32) continue;
    const int size = deep.width;
    SCOPED_TRACE(::testing::Message() << size << " px");
    const auto flat = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.width == size && e.bit_count == 8;
    });
    // Must stop here when the 8-bit partner is absent, since flat is dereferenced below.
    ASSERT_NE(flat, entries_.end());

    const std::vector<bool> mask = Mask(icon_, deep);
    EXPECT_EQ(Mask(icon_, *flat), mask);
    int transparent = 0;
    for (bool m : mask) transparent += m;
    // With the next check, rejects a mask that is all clear or all solid, which could agree
    // between depths and still show no outline.
    EXPECT_GT(transparent, 0);
    EXPECT_LT(transparent, size * size);

    const std::size_t pixels = deep.offset + 40;
    const std::size_t palette = flat->offset + 40;
    const std::size_t indices = palette + 1024;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const bool clear = mask[y * size + x];
        // Position in stored order: at size 16, x = 3 and y = 0 give 15 * 16 + 3 = 243. It also
        // serves as the 8-bit index position because widths divisible by 4 need no row padding.
        const std::size_t bottom_up = static_cast<std::size_t>(size - 1 - y) * size + x;
        const auto alpha = static_cast<std::uint8_t>(icon_[pixels + 4 * bottom_up + 3]);
        if (clear) {
          const auto index = static_cast<std::uint8_t>(icon_[indices + bottom_up]);
          // Colour is XORed onto the screen where the mask is set, so only black leaves it
          // unchanged. The AND drops the reserved byte.
          EXPECT_EQ(U32(icon_, palette + 4 * index) & 0xFFFFFF, 0u) << x << "," << y;
        } else {
          // Alpha from 1 to 127 is thus accepted only under a set mask bit.
          EXPECT_GE(alpha, 128) << x << "," << y;
        }
        if (alpha == 0) {
          EXPECT_TRUE(clear) << x << "," << y;
        }
      }
    }
  }
}

TEST(IconGenerator, RegeneratesTheCommittedIconByteForByte) {
  TempDir dir;
  const std::string out = dir.Path() + "/pelkora.ico";
  std::string tool = PELKORA_MAKE_ICON;
  // The array points into tool and out, which must outlive the spawn, and ends with the null that
  // argv requires.
  std::vector<char*> argv = {tool.data(), const_cast<char*>(out.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ), 0) << tool;
  int status = 0;
  // Waits for the tool to exit before its output is read.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files.
  EXPECT_TRUE(ReadFileBytes(out) == ReadFileBytes(PELKORA_ICON_PATH))
      << "ui/resources/pelkora.ico is stale: run pelkora-make-icon ui/resources/pelkora.ico";
}

}  // namespace
}  // namespace pelkora
