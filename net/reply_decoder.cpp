#include "net/reply_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <utility>

#include "net/zlib_memory.h"

namespace pelkora {

namespace {

// zlib's window bits: deflate in zlib's wrapper, the bare deflate stream
// some servers send as "deflate", and gzip.
constexpr int ZlibWrapped = 15;
constexpr int BareDeflate = -15;
constexpr int GzipWrapped = 15 + 16;

// A reply that decodes to more than this many bytes for each byte it
// travels as, past its first MinBombBytes, is a bomb: it is given up as too
// long at once rather than decoded up to the cap, which costs several times
// what a plain reply of the cap's length does. Text compresses 5 to 30
// times; zlib's stream at most about 1,032 times.
constexpr uLong BombRatio = 250;
constexpr uLong MinBombBytes = uLong{64} * 1024;
// The rule is judged after every BombStep bytes of the reply as it travels
// and at its stream's end, where the bytes decoded so far are those of the
// bytes taken: a reply fails or passes alike, however it came in pieces.
// Past maxBytes / BombRatio bytes only the cap can fail it.
constexpr uLong BombStep = 16;
// Nor can it fail a reply at a byte before the one at which zlib has given
// QuietBytes: no byte of a stream decodes to more than 1,032 (four longest
// matches in two bits each), so more than MinBombBytes are decoded only 15
// bytes or more past the last byte zlib needed for QuietBytes, and zlib
// takes at most 7 bytes beyond those it needs. Until then the input goes in
// as it comes (most replies never get there), then in slices.
constexpr uLong QuietBytes = MinBombBytes - uLong{1032} * 16;

bool IsBomb(uLong taken, uLong decoded) {
  return decoded > MinBombBytes && uint64_t{decoded} > uint64_t{BombRatio} * taken;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

struct ReplyDecoder::Stream {
  z_stream z{};
  bool open = false;

  bool Open(int windowBits) {
    Close();
    z = z_stream{};
    SetStreamMemory(z);
    open = inflateInit2(&z, windowBits) == Z_OK;
    return open;
  }
  void Close() {
    if (open) inflateEnd(&z);
    open = false;
  }
  ~Stream() { Close(); }
};

ReplyDecoder::Encoding ReplyDecoder::EncodingNamed(std::string_view contentEncoding) {
  const std::string_view name = Trimmed(contentEncoding);
  if (name.empty() || SameLetters(name, "identity")) return Encoding::Identity;
  if (SameLetters(name, "gzip") || SameLetters(name, "x-gzip")) return Encoding::Gzip;
  if (SameLetters(name, "deflate")) return Encoding::Deflate;
  return Encoding::Unknown;
}

ReplyDecoder::ReplyDecoder(size_t maxBytes)
    : maxBytes_(maxBytes), stream_(std::make_unique<Stream>()) {}

ReplyDecoder::~ReplyDecoder() = default;

void ReplyDecoder::Start(Encoding encoding) {
  encoding_ = encoding;
  ended_ = false;
  failed_ = false;
  judging_ = false;
  rawRetry_ = encoding == Encoding::Deflate;
  head_.clear();
  zeros_ = 0;
  stream_->Close();
  if (encoding == Encoding::Gzip || encoding == Encoding::Deflate) {
    failed_ = !stream_->Open(encoding == Encoding::Gzip ? GzipWrapped : ZlibWrapped);
  }
}

ReplyDecoder::Result ReplyDecoder::Add(const char* data, size_t size, std::string& body) {
  if (failed_ || encoding_ == Encoding::Unknown) {
    failed_ = true;
    return Result::Undecodable;
  }
  if (encoding_ == Encoding::Identity) {
    failed_ = !Take(data, size, body);
    return failed_ ? Result::TooLong : Result::Ok;
  }
  const Result result = Inflate(data, size, body);
  failed_ = result != Result::Ok;
  if (failed_) stream_->Close();
  return result;
}

ReplyDecoder::Result ReplyDecoder::Inflate(const char* data, size_t size, std::string& body) {
  if (ended_) return size > 0 ? Result::Undecodable : Result::Ok;  // bytes after the stream's end
  // In slices that end where something is judged, so that it is judged on
  // the same bytes however the reply came in pieces.
  while (size > 0) {
    const uLong at = stream_->z.total_in;
    const size_t toStop = NextStop(at) - at;
    const size_t slice = std::min({size, toStop, size_t{std::numeric_limits<uInt>::max()}});
    const Result result = InflateSlice(data, slice, body);
    if (result != Result::Ok) return result;
    const size_t taken = stream_->z.total_in - at;  // the slice, or less at QuietBytes
    data += taken;
    size -= taken;
    if (ended_) return size > 0 ? Result::Undecodable : Result::Ok;
  }
  return Result::Ok;
}

unsigned long ReplyDecoder::NextStop(unsigned long at) const {
  constexpr uLong none = std::numeric_limits<uLong>::max();
  if (rawRetry_ && at < 2) return 2;
  if (!judging_) return none;
  const uLong next = (at / BombStep + 1) * BombStep;
  return next <= maxBytes_ / BombRatio ? next : none;
}

ReplyDecoder::Result ReplyDecoder::InflateSlice(const char* data, size_t size, std::string& body) {
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(size);
  unsigned char out[4 * 1024];
  // Until the slice is used up and inflate has no more output for it, or
  // it has given QuietBytes.
  int status = Z_OK;
  do {
    const uInt room = judging_ ? sizeof out : std::min<uInt>(sizeof out, QuietBytes - z.total_out);
    z.next_out = out;
    z.avail_out = room;
    status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_DATA_ERROR && rawRetry_) return InflateBare(data, size, body);
    // What zlib gave before it stopped counts against the cap, also at bad
    // data: the cap is met at the same byte however the reply came.
    const size_t produced = room - z.avail_out;
    if (!Take(reinterpret_cast<const char*>(out), produced, body)) return Result::TooLong;
    if (status == Z_STREAM_END) {
      ended_ = true;
      const bool bomb = IsBomb(z.total_in, z.total_out);
      const bool bytesAfter = z.avail_in > 0;
      stream_->Close();  // its window is not needed any more
      return bomb ? Result::TooLong : bytesAfter ? Result::Undecodable : Result::Ok;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      return Result::Undecodable;  // bad data or check value, or a dictionary asked for
    }
    if (!judging_ && z.total_out == QuietBytes) {
      judging_ = true;
      if (z.avail_in > 0) return Result::Ok;  // the rest goes in slices of its own
    }
  } while (status != Z_BUF_ERROR && (z.avail_in > 0 || z.avail_out == 0));
  // zlib's wrapper is told by its first two bytes; until both are in, the
  // bytes so far are kept, to begin the bare stream with should they not be.
  if (rawRetry_ && z.total_in < 2) {
    head_.append(data, size);
  } else {
    rawRetry_ = false;
    head_.clear();
  }
  if (z.total_in % BombStep == 0 && IsBomb(z.total_in, z.total_out)) return Result::TooLong;
  return Result::Ok;
}

ReplyDecoder::Result ReplyDecoder::InflateBare(const char* data, size_t size, std::string& body) {
  // Not in zlib's wrapper: the bare stream, from the reply's start.
  rawRetry_ = false;
  if (!stream_->Open(BareDeflate)) return Result::Undecodable;
  const std::string head = std::exchange(head_, std::string());
  const Result result = InflateSlice(head.data(), head.size(), body);
  if (result != Result::Ok) return result;
  if (ended_) return size > 0 ? Result::Undecodable : Result::Ok;
  return InflateSlice(data, size, body);
}

bool ReplyDecoder::Take(const char* data, size_t size, std::string& body) {
  if (size > maxBytes_ - body.size() - zeros_) return false;
  size_t end = size;
  while (end > 0 && data[end - 1] == '\0') --end;
  if (end > 0) {
    body.append(zeros_, '\0');
    zeros_ = 0;
    body.append(data, end);
  }
  zeros_ += size - end;
  return true;
}

void ReplyDecoder::Finish(std::string& body) {
  body.append(zeros_, '\0');
  zeros_ = 0;
}

bool ReplyDecoder::Complete() const {
  return !failed_ && (encoding_ == Encoding::Identity || ended_);
}

}  // namespace pelkora
