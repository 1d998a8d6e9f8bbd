// A reply's body as the server encoded it (its Content-Encoding), decoded by
// ReplyDecoder as it arrives, checked against zlib's own decoding. The input
// describes the body: a payload the target compresses itself (so that
// bombs, long runs and flushes come cheap), in gzip, zlib's wrapper or the
// bare deflate stream, then cut, damaged and split into pieces; or the
// body's bytes as they stand. Before it, a decoder may have had another
// reply. The reference is one inflate(Z_FINISH) over the whole body (gzip;
// deflate in zlib's wrapper when zlib takes its first two bytes as the
// wrapper's header, else the bare stream), with room for the cap and a
// byte more, and zlib fed the body's first bytes for the bomb rule.
// - Decoded whole, in the input's pieces, or by a decoder that had another
//   reply before (finished, failed, or given up halfway, also through a
//   bomb), a body gives the same results, bytes and Complete.
// - A gzip or deflate body is complete exactly when zlib ends its stream
//   (with its trailer) with the body's last byte; a body cut anywhere
//   before is never complete, and gives what zlib decodes of it. Bytes
//   after the stream's end (another gzip member, anything) and bytes zlib
//   refuses make it undecodable, unless it failed as too long before.
// - The cap and the bomb rule: the body fails as too long exactly when
//   zlib, up to a byte it refuses, decodes more than the cap of it, or when
//   after any 16th byte, or at the stream's end, what zlib decoded of the
//   bytes so far is past 64 KiB and more than 250 times their count; short
//   of that the bytes are zlib's.
// - After each piece the body holds what zlib decoded of the bytes so far
//   without the zero bytes at its end, which Finish appends.
// - A deflate body that is not in zlib's wrapper is taken as the bare
//   stream. An identity body is its bytes, up to the cap; a body in an
//   encoding not offered fails as undecodable.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/poll.h"
#include "fuzz/check.h"
#include "net/reply_decoder.h"

namespace pelkora {
namespace {

using Encoding = ReplyDecoder::Encoding;
using Result = ReplyDecoder::Result;

constexpr int Gzip = 15 + 16;
constexpr int Zlib = 15;
constexpr int Bare = -15;
constexpr size_t MinBombBytes = 64 * 1024;
constexpr size_t BombRatio = 250;
constexpr size_t BombStep = 16;
constexpr size_t MaxPieces = 4096;  // then the rest in one piece

// The fuzz input, read from its start; past its end, zero bytes.
class Input {
 public:
  explicit Input(std::string_view bytes) : bytes_(bytes) {}
  uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const auto byte = static_cast<uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }
  uint16_t Short() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  std::string_view Bytes(size_t count) {
    const std::string_view bytes = bytes_.substr(0, count);
    bytes_.remove_prefix(bytes.size());
    return bytes;
  }
  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

// How the payload is sent.
enum class Form {
  AsItStands,      // the payload is the body's bytes
  GzipPlain,       // gzip, its header as zlib writes it
  GzipFields,      // gzip with a name, extra field, comment and header CRC
  ZlibWrapper,     // deflate in zlib's wrapper
  BareDeflate,     // the bare deflate stream some servers send as deflate
  TwoGzip,         // the payload's halves, each a gzip member of its own
  ZlibDictionary,  // zlib's wrapper, with a preset dictionary
  TwoZlib,         // the payload's halves, each a zlib stream of its own
};

struct Reply {
  Encoding encoding = Encoding::Identity;
  std::string body;            // as it travels
  std::vector<size_t> pieces;  // the sizes it arrives in
};

// The payload: pieces of the input, each repeated. A byte L below 0x80 (or
// L | 0x80 followed by a 16-bit count R) is followed by L + 1 bytes, taken
// once (or R + 1 times); but 0x7F ends the payload. At most `limit` bytes.
std::vector<std::string> ReadPayload(Input& input, size_t limit) {
  std::vector<std::string> segments;
  size_t total = 0;
  while (!input.AtEnd()) {
    const uint8_t op = input.Byte();
    if (op == 0x7F) break;
    const size_t repeats = (op & 0x80) != 0 ? size_t{input.Short()} + 1 : 1;
    const std::string_view bytes = input.Bytes((op & 0x7F) + size_t{1});
    // The bytes once, then doubled, so that their repetition stays whole.
    const size_t length = std::min(bytes.size() * repeats, limit - total);
    std::string segment;
    segment.reserve(length);
    segment = bytes.substr(0, length);
    while (segment.size() < length) {
      segment.append(segment.data(), std::min(segment.size(), length - segment.size()));
    }
    total += segment.size();
    segments.push_back(std::move(segment));
  }
  return segments;
}

struct Packing {
  int level = Z_DEFAULT_COMPRESSION;
  int strategy = Z_DEFAULT_STRATEGY;
  int windowBits = 15;
  bool flushEach = false;  // a sync flush after every segment
};

// `segments` compressed as one stream in `windowBits`' wrapper.
std::string Deflated(const std::vector<std::string>& segments, const Packing& packing,
                     int windowBits, bool headerFields, bool dictionary) {
  z_stream z{};
  if (deflateInit2(&z, packing.level, Z_DEFLATED, windowBits, 8, packing.strategy) != Z_OK) {
    FUZZ_FAIL("zlib makes the stream", "");
  }
  std::string name = "reply.html", extra = "\x01\x02\x03\x04ex", comment = "served";
  gz_header header{};
  if (headerFields) {
    header.text = 1;
    header.time = 1700000000;
    header.os = 3;
    header.extra = reinterpret_cast<Bytef*>(extra.data());
    header.extra_len = static_cast<uInt>(extra.size());
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.comment = reinterpret_cast<Bytef*>(comment.data());
    header.hcrc = 1;
    deflateSetHeader(&z, &header);
  }
  if (dictionary) {
    static const char words[] = "<html><body>piece http://127.0.0.1:8006/act/";
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(words), sizeof words - 1);
  }
  std::string out;
  unsigned char buffer[16 * 1024];
  const auto feed = [&](std::string_view data, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || z.avail_in > 0);
  };
  for (const std::string& segment : segments) {
    feed(segment, packing.flushEach ? Z_SYNC_FLUSH : Z_NO_FLUSH);
  }
  feed({}, Z_FINISH);
  deflateEnd(&z);
  return out;
}

std::string Encoded(Form form, const std::vector<std::string>& segments, const Packing& packing) {
  const int bits = packing.windowBits;
  const auto halves = [&](int windowBits) {
    const auto middle = segments.begin() + static_cast<std::ptrdiff_t>(segments.size() / 2);
    return Deflated({segments.begin(), middle}, packing, windowBits, false, false) +
           Deflated({middle, segments.end()}, packing, windowBits, false, false);
  };
  switch (form) {
    case Form::AsItStands: {
      std::string body;
      for (const std::string& segment : segments) body += segment;
      return body;
    }
    case Form::GzipPlain:
      return Deflated(segments, packing, bits + 16, false, false);
    case Form::GzipFields:
      return Deflated(segments, packing, bits + 16, true, false);
    case Form::ZlibWrapper:
      return Deflated(segments, packing, bits, false, false);
    case Form::BareDeflate:
      return Deflated(segments, packing, -bits, false, false);
    case Form::TwoGzip:
      return halves(bits + 16);
    case Form::ZlibDictionary:
      return Deflated(segments, packing, bits, false, true);
    case Form::TwoZlib:
      return halves(bits);
  }
  return {};
}

// Piece sizes for a body of `size` bytes: one byte at a time for shape 0,
// else sizes drawn from 1 to shape² / 4 + 1.
std::vector<size_t> Pieces(size_t size, uint8_t shape) {
  std::vector<size_t> pieces;
  uint32_t state = 0x9E3779B9u ^ shape;
  const size_t largest = size_t{shape} * shape / 4 + 1;
  while (size > 0) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    size_t piece = shape == 0 ? 1 : 1 + state % largest;
    if (pieces.size() + 1 == MaxPieces) piece = size;
    piece = std::min(piece, size);
    pieces.push_back(piece);
    size -= piece;
  }
  return pieces;
}

// A reply as the input describes it, in 8 bytes and a payload:
//   encoding (bits 0-1: identity, gzip, deflate, one not offered), form
//     (bits 2-4), the compressor's window (bits 5-7: 15 less 0 to 6);
//   level (low 4 bits, up to 9), strategy (bits 4-6), a sync flush after
//     every segment (bit 7);
//   the bytes cut off the end (16 bits); the position of a damaged byte
//   (16 bits, within the body) and the bits it has flipped (none for 0);
//   the shape of its pieces (see Pieces).
Reply ReadReply(Input& input, size_t cap) {
  const uint8_t kind = input.Byte();
  const uint8_t packed = input.Byte();
  const uint16_t cut = input.Short();
  const uint16_t damagedAt = input.Short();
  const uint8_t damage = input.Byte();
  const uint8_t shape = input.Byte();
  Packing packing;
  packing.level = std::min(packed & 0x0F, 9);
  static constexpr int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE,
                                       Z_FIXED};
  packing.strategy = strategies[(packed >> 4 & 7) % 5];
  packing.flushEach = (packed & 0x80) != 0;
  packing.windowBits = 15 - (kind >> 5) % 7;
  Reply reply;
  reply.encoding = static_cast<Encoding>(kind & 3);
  const auto form = static_cast<Form>(kind >> 2 & 7);
  reply.body = Encoded(form, ReadPayload(input, cap + MinBombBytes), packing);
  reply.body.resize(reply.body.size() - std::min<size_t>(cut, reply.body.size()));
  if (damage != 0 && !reply.body.empty()) reply.body[damagedAt % reply.body.size()] ^= damage;
  reply.pieces = Pieces(reply.body.size(), shape);
  return reply;
}

// zlib's decoding of a body's first bytes, fed on to later positions, with
// room for `room` bytes, into `out` (a text kept for the next input).
class ZlibProgress {
 public:
  ZlibProgress(std::string_view body, int windowBits, size_t room, std::string& out)
      : body_(body), room_(room), out_(out) {
    if (inflateInit2(&z_, windowBits) != Z_OK) FUZZ_FAIL("zlib starts a stream", "");
  }
  ~ZlibProgress() { inflateEnd(&z_); }
  ZlibProgress(const ZlibProgress&) = delete;
  ZlibProgress& operator=(const ZlibProgress&) = delete;

  // Gives zlib the body up to `position`, unless it stopped before.
  void FeedTo(size_t position) {
    if (stopped_ || position <= fed_) return;
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body_.data() + fed_));
    z_.avail_in = static_cast<uInt>(position - fed_);
    int status = Z_OK;
    do {
      if (z_.total_out == Limit()) out_.resize(std::min(room_, 2 * out_.size() + 4096));
      z_.next_out = reinterpret_cast<Bytef*>(out_.data() + z_.total_out);
      z_.avail_out = static_cast<uInt>(Limit() - z_.total_out);
      status = inflate(&z_, Z_NO_FLUSH);
    } while (status == Z_OK && z_.avail_out == 0 && Limit() < room_);
    fed_ = position - z_.avail_in;
    ended_ = status == Z_STREAM_END;
    full_ = z_.total_out == room_;
    stopped_ = ended_ || full_ || (status != Z_OK && status != Z_BUF_ERROR);
  }
  // zlib took every byte up to `position`: no bad data, no end before it,
  // and room for what they decode to.
  bool TookTo(size_t position) const { return fed_ == position && !full_ && (!stopped_ || ended_); }
  size_t Fed() const { return fed_; }
  bool Ended() const { return ended_; }
  std::string_view Decoded() const { return std::string_view(out_).substr(0, z_.total_out); }

 private:
  size_t Limit() const { return std::min(out_.size(), room_); }

  std::string_view body_;
  size_t room_;
  std::string& out_;
  z_stream z_{};
  size_t fed_ = 0;
  bool stopped_ = false;
  bool ended_ = false;
  bool full_ = false;
};

// The window bits zlib decodes a body in `encoding` with: deflate in zlib's
// wrapper when zlib takes the body's first two bytes as its header (or
// before there are two), else the bare stream.
int WindowBits(Encoding encoding, std::string_view body) {
  if (encoding == Encoding::Gzip) return Gzip;
  if (body.size() < 2) return Zlib;
  z_stream z{};
  inflateInit2(&z, Zlib);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = 2;
  unsigned char out[1];
  z.next_out = out;
  z.avail_out = sizeof out;
  const int status = inflate(&z, Z_NO_FLUSH);
  inflateEnd(&z);
  return status == Z_DATA_ERROR ? Bare : Zlib;
}

bool Compressed(Encoding encoding) {
  return encoding == Encoding::Gzip || encoding == Encoding::Deflate;
}

struct Outcome {
  Result result = Result::Ok;
  bool complete = false;
  std::string_view bytes;  // after Finish, for a body that did not fail
};

// Texts kept from one input to the next, as the client keeps its reply
// text: megabytes allocated anew for every input cost more than decoding.
struct Texts {
  std::string progress, oneShot, body;
};

const char* NameOf(Result result) {
  switch (result) {
    case Result::Ok:
      return "Ok";
    case Result::TooLong:
      return "TooLong";
    case Result::Undecodable:
      return "Undecodable";
  }
  return "?";
}

std::string Described(const Reply& reply) {
  static const char* const names[] = {"identity", "gzip", "deflate", "not offered"};
  return std::string(names[static_cast<int>(reply.encoding)]) + " body of " +
         std::to_string(reply.body.size()) + " bytes in " + std::to_string(reply.pieces.size()) +
         " pieces: " + fuzz::Show(reply.body);
}

// Past 64 KiB decoded, more than 250 bytes for each byte taken.
bool PastTheRule(size_t taken, size_t decoded) {
  return decoded > MinBombBytes && decoded > BombRatio * taken;
}

// Whether the bomb rule fails the body after a 16th byte: what zlib decoded
// of the bytes so far is past it. (Past (cap + 1) / 250 bytes that would be
// past the cap too.)
bool BombBeforeItsEnd(std::string_view body, int windowBits, size_t cap, Texts& texts) {
  ZlibProgress zlib(body, windowBits, cap + 1, texts.progress);
  for (size_t at = BombStep; at <= body.size() && BombRatio * at <= cap + 1; at += BombStep) {
    zlib.FeedTo(at);
    if (!zlib.TookTo(at) || zlib.Ended()) return false;
    if (PastTheRule(at, zlib.Decoded().size())) return true;
  }
  return false;
}

// What the decoder is to give for the whole body.
Outcome Expected(const Reply& reply, size_t cap, Texts& texts) {
  const std::string& body = reply.body;
  switch (reply.encoding) {
    case Encoding::Identity:
      if (body.size() > cap) return {Result::TooLong, false, {}};
      return {Result::Ok, true, body};
    case Encoding::Unknown:
      return {body.empty() ? Result::Ok : Result::Undecodable, false, {}};
    case Encoding::Gzip:
    case Encoding::Deflate:
      break;
  }
  // A deflate body of one byte does not tell its wrapper yet.
  if (reply.encoding == Encoding::Deflate && body.size() < 2) return {Result::Ok, false, {}};
  const int windowBits = WindowBits(reply.encoding, body);
  // zlib's one-shot decoding: the whole body at once, room for the cap and
  // one byte more.
  std::string& room = texts.oneShot;
  room.resize(std::max(room.size(), cap + 1));
  z_stream z{};
  inflateInit2(&z, windowBits);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(room.data());
  z.avail_out = static_cast<uInt>(cap + 1);
  const int status = inflate(&z, Z_FINISH);
  const std::string_view out = std::string_view(room).substr(0, z.total_out);
  const bool bytesAfter = z.avail_in > 0;
  const size_t taken = z.total_in;
  inflateEnd(&z);
  // The bomb rule after a 16th byte, or at the stream's end.
  if (out.size() > cap || BombBeforeItsEnd(body, windowBits, cap, texts) ||
      (status == Z_STREAM_END && PastTheRule(taken, out.size()))) {
    return {Result::TooLong, false, {}};
  }
  if (status == Z_STREAM_END) {
    if (bytesAfter) return {Result::Undecodable, false, {}};
    return {Result::Ok, true, out};
  }
  if (status == Z_BUF_ERROR) return {Result::Ok, false, out};  // cut short
  return {Result::Undecodable, false, {}};
}

// How far a decoder takes a reply.
enum class Use { Whole, UpToFinish, GivenUp, GivenUpHalfway };

// The reply given to `decoder`: Start, its pieces in turn (all of them, or
// the first half) until one fails, as the client stops decoding then, and
// Finish when none failed. With `how`, after each piece taken, the body is
// checked against zlib's decoding of the bytes so far.
Outcome Decode(ReplyDecoder& decoder, const Reply& reply, size_t cap, Use use, Texts& texts,
               const char* how = nullptr) {
  std::vector<size_t> pieces = reply.pieces;
  if (use == Use::Whole && !reply.body.empty()) pieces = {reply.body.size()};
  if (use == Use::GivenUpHalfway) pieces.resize(pieces.size() / 2);
  std::optional<ZlibProgress> zlib;
  if (how != nullptr && Compressed(reply.encoding))
    zlib.emplace(reply.body, WindowBits(reply.encoding, reply.body), cap + 1, texts.progress);

  Outcome outcome;
  std::string& body = texts.body;
  body.clear();
  decoder.Start(reply.encoding);
  size_t at = 0;
  // The expected body's length (the decoded bytes up to the last that is
  // not zero), and how much of it has been compared: each piece's check
  // looks at the new bytes only.
  size_t kept = 0, compared = 0, scanned = 0;
  for (const size_t piece : pieces) {
    outcome.result = decoder.Add(reply.body.data() + at, piece, body);
    at += piece;
    if (outcome.result != Result::Ok) break;
    if (how == nullptr) continue;
    std::string_view decoded = std::string_view(reply.body).substr(0, at);
    bool taken = reply.encoding == Encoding::Identity;
    if (zlib) {
      zlib->FeedTo(at);
      taken = zlib->TookTo(at) || (reply.encoding == Encoding::Deflate && at < 2);
      decoded = zlib->Decoded();
    }
    const size_t lastNotZero = decoded.substr(scanned).find_last_not_of('\0');
    if (lastNotZero != std::string_view::npos) kept = scanned + lastNotZero + 1;
    scanned = decoded.size();
    const std::string_view expected = decoded.substr(0, kept);
    if (!taken || body.size() != kept ||
        std::string_view(body).substr(compared) != expected.substr(compared)) {
      FUZZ_FAIL(
          "after each piece, the body is what zlib decoded of the bytes so far, without "
          "the zero bytes at its end",
          std::string("  decoded ") + how + ", after byte " + std::to_string(at) +
              (taken ? "" : " (which zlib does not take)") + "\n  got:      " + fuzz::Show(body) +
              "\n  expected: " + fuzz::Show(expected) + "\n  reply: " + Described(reply));
    }
    compared = kept;
  }
  if (outcome.result == Result::Ok && use != Use::GivenUp && use != Use::GivenUpHalfway) {
    decoder.Finish(body);
  }
  outcome.bytes = body;
  outcome.complete = decoder.Complete();
  return outcome;
}

void CheckOutcome(const Outcome& got, const Outcome& expected, const Reply& reply,
                  const char* how) {
  const bool same = got.result == expected.result && got.complete == expected.complete &&
                    (got.result != Result::Ok || got.bytes == expected.bytes);
  if (!same) {
    FUZZ_FAIL("the body decodes as zlib decodes it, within the cap and the bomb rule",
              std::string("  decoded ") + how + "\n  got:      " + NameOf(got.result) +
                  (got.complete ? ", complete, " : ", not complete, ") + fuzz::Show(got.bytes) +
                  "\n  expected: " + NameOf(expected.result) +
                  (expected.complete ? ", complete, " : ", not complete, ") +
                  fuzz::Show(expected.bytes) + "\n  reply: " + Described(reply));
  }
}

// The cap: the client's for 0, else c² · 16 bytes.
size_t CapOf(uint8_t c) { return c == 0 ? MaxReplyBytes : size_t{c} * c * 16; }

}  // namespace
}  // namespace pelkora

// The input: the cap (1 byte); how a reply before was taken (1 byte: none,
// finished, given up after its last piece, given up halfway), that reply
// and its payload ended by 0x7F; the reply and its payload.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelkora;
  Input input(std::string_view(reinterpret_cast<const char*>(data), size));
  const size_t cap = CapOf(input.Byte());
  const uint8_t before = input.Byte() % 4;
  std::optional<Reply> earlier;
  if (before != 0) earlier = ReadReply(input, cap);
  const Reply reply = ReadReply(input, cap);
  static Texts forReply, forEarlier, forDecoding;
  const Outcome expected = Expected(reply, cap, forReply);

  ReplyDecoder whole(cap);
  CheckOutcome(Decode(whole, reply, cap, Use::Whole, forDecoding), expected, reply, "whole");
  ReplyDecoder inPieces(cap);
  CheckOutcome(Decode(inPieces, reply, cap, Use::UpToFinish, forDecoding, "in pieces"), expected,
               reply, "in pieces");
  if (earlier) {
    ReplyDecoder reused(cap);
    const Use use = before == 1   ? Use::UpToFinish
                    : before == 2 ? Use::GivenUp
                                  : Use::GivenUpHalfway;
    const Outcome first = Decode(reused, *earlier, cap, use, forDecoding);
    if (use == Use::UpToFinish) {
      CheckOutcome(first, Expected(*earlier, cap, forEarlier), *earlier, "before");
    }
    CheckOutcome(Decode(reused, reply, cap, Use::UpToFinish, forDecoding), expected, reply,
                 "in pieces, after another reply");
  }
  return 0;
}
