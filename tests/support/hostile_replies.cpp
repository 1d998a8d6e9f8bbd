#include "tests/support/hostile_replies.h"

#include <zlib.h>
#ifdef PELKORA_HAVE_BROTLI
#include <brotli/encode.h>
#endif

#include <algorithm>
#include <cstdint>

namespace pelkora::testing {

namespace {

// A zlib stream fed piece by piece.
class Deflater {
 public:
  explicit Deflater(int windowBits)
      : ok_(deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9,
                         Z_DEFAULT_STRATEGY) == Z_OK) {}
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }
  void Feed(const std::string& data, size_t size, int flush) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(size);
    do {
      stream_.next_out = buffer_;
      stream_.avail_out = sizeof buffer_;
      deflate(&stream_, flush);
      out_.append(reinterpret_cast<const char*>(buffer_), sizeof buffer_ - stream_.avail_out);
    } while (stream_.avail_out == 0);
  }
  std::string Out() const { return ok_ ? out_ : std::string(); }

 private:
  z_stream stream_{};
  bool ok_;
  unsigned char buffer_[64 * 1024];
  std::string out_;
};

}  // namespace

std::string Compress(const std::string& block, int repeats, int windowBits, bool whole) {
  Deflater deflater(windowBits);
  for (int i = 0; i < repeats; ++i) {
    deflater.Feed(block, block.size(),
                  i + 1 < repeats ? Z_NO_FLUSH
                  : whole         ? Z_FINISH
                                  : Z_SYNC_FLUSH);
  }
  return deflater.Out();
}

namespace {

// A zstd frame of `prefix` as a raw block and the zeros as RLE blocks, with
// a window as large as the zeros (up to 128 MiB), as a sender may choose.
std::string ZstdBomb(const std::string& prefix, size_t zeros) {
  std::string frame = "\x28\xB5\x2F\xFD";  // the magic number, little-endian
  frame += '\0';                           // no content size, checksum or dictionary
  int windowLog = 10;
  while (windowLog < 27 && (size_t{1} << windowLog) < zeros) ++windowLog;
  frame += static_cast<char>((windowLog - 10) << 3);
  auto blockHeader = [&frame](uint32_t type, size_t size, bool last) {
    const uint32_t header = static_cast<uint32_t>(size) << 3 | type << 1 | (last ? 1 : 0);
    for (int i = 0; i < 3; ++i) frame += static_cast<char>(header >> (8 * i) & 0xFF);
  };
  constexpr size_t MaxBlock = 128 * 1024;
  for (size_t at = 0; at < prefix.size(); at += MaxBlock) {
    const size_t size = std::min(MaxBlock, prefix.size() - at);
    blockHeader(0, size, zeros == 0 && at + size == prefix.size());  // raw
    frame.append(prefix, at, size);
  }
  for (size_t left = zeros; left > 0;) {
    const size_t size = std::min(MaxBlock, left);
    left -= size;
    blockHeader(1, size, left == 0);  // RLE: one byte, repeated
    frame += '\0';
  }
  return frame;
}

}  // namespace

std::string Bomb(const std::string& encoding, const std::string& prefix, size_t zeros) {
  if (encoding == "gzip" || encoding == "deflate") {
    // The prefix, then the zeros a mebibyte at a time, in one stream.
    Deflater deflater(encoding == "gzip" ? GzipBits : DeflateBits);
    deflater.Feed(prefix, prefix.size(), Z_NO_FLUSH);
    const std::string block(1u << 20, '\0');
    for (size_t left = zeros; left > 0;) {
      const size_t size = std::min(block.size(), left);
      left -= size;
      deflater.Feed(block, size, Z_NO_FLUSH);
    }
    deflater.Feed(std::string(), 0, Z_FINISH);
    return deflater.Out();
  }
  if (encoding == "zstd") return ZstdBomb(prefix, zeros);
#ifdef PELKORA_HAVE_BROTLI
  if (encoding == "br") {
    BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::string();
    // The largest window the format has, 16 MiB, as a sender may choose.
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 5);
    BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, BROTLI_MAX_WINDOW_BITS);
    std::string out;
    const std::string block(1u << 20, '\0');
    auto feed = [&](const char* data, size_t size, BrotliEncoderOperation operation) {
      size_t availableIn = size;
      const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(data);
      do {
        uint8_t buffer[64 * 1024];
        size_t availableOut = sizeof buffer;
        uint8_t* nextOut = buffer;
        if (!BrotliEncoderCompressStream(state, operation, &availableIn, &nextIn, &availableOut,
                                         &nextOut, nullptr)) {
          return false;
        }
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - availableOut);
      } while (availableIn > 0 || BrotliEncoderHasMoreOutput(state) ||
               (operation == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(state)));
      return true;
    };
    bool ok = feed(prefix.data(), prefix.size(), BROTLI_OPERATION_PROCESS);
    for (size_t left = zeros; ok && left > 0;) {
      const size_t size = std::min(block.size(), left);
      left -= size;
      ok = feed(block.data(), size, BROTLI_OPERATION_PROCESS);
    }
    ok = ok && feed(nullptr, 0, BROTLI_OPERATION_FINISH);
    BrotliEncoderDestroyInstance(state);
    return ok ? out : std::string();
  }
#endif
  return std::string();
}

}  // namespace pelkora::testing
