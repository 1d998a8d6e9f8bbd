// A reply body decoded as the server encoded it (Content-Encoding), piece
// by piece as it arrives, with the decoded bytes capped.
//
// The client takes the bytes as they travel and decodes them here rather
// than have libcurl do it: libcurl 7.88 ends a gzip or deflate stream that
// stops before its last block without an error, so a reply cut on the way
// would pass as whole. Only gzip and deflate are decoded: zlib's memory is
// bounded (a 32 KiB window), while br and zstd let the sender choose a
// window of many megabytes, which this libcurl gives no means to cap.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pelkora {

class ReplyDecoder {
 public:
  enum class Encoding { Identity, Gzip, Deflate, Unknown };
  enum class Result { Ok, TooLong, Undecodable };

  // The encodings a request offers, as its Accept-Encoding header.
  static constexpr char Offered[] = "gzip, deflate";
  // The encoding a Content-Encoding header's value names; Unknown for one
  // not offered, or more than one applied in turn.
  static Encoding EncodingNamed(std::string_view contentEncoding);

  explicit ReplyDecoder(size_t maxBytes);
  ~ReplyDecoder();
  ReplyDecoder(const ReplyDecoder&) = delete;
  ReplyDecoder& operator=(const ReplyDecoder&) = delete;

  // A new reply in `encoding`.
  void Start(Encoding encoding);
  // Appends the decoded form of the next `size` bytes of the reply to
  // `body`; once it fails, every later call fails too. Zero bytes at the
  // end so far are counted against the cap but held back until Finish or
  // a byte that is not zero: a bomb of zeros (megabytes that travel as a
  // few hundred bytes) then fails without taking the capped megabyte of
  // memory in every worker. A reply that decodes past 64 KiB to more than
  // 250 bytes for each byte taken fails as too long. The results, the bytes
  // and Complete are the same however the reply comes in pieces.
  Result Add(const char* data, size_t size, std::string& body);
  // Appends the zero bytes held back; for a reply that has ended.
  void Finish(std::string& body);
  // Whether the bytes so far end the reply as its encoding says: for gzip
  // and deflate, its last block (and gzip's trailer) has arrived.
  bool Complete() const;

 private:
  struct Stream;
  Result Inflate(const char* data, size_t size, std::string& body);
  // Where the slice of the input that begins at byte `at` of the stream
  // ends: at zlib's header, and where the bomb rule is judged.
  unsigned long NextStop(unsigned long at) const;
  // Decodes the slice, or its first bytes, up to where zlib has given the
  // bytes from which on the bomb rule is judged.
  Result InflateSlice(const char* data, size_t size, std::string& body);
  // The slice whose bytes showed that the stream is not in zlib's wrapper,
  // and those before it, as the bare stream.
  Result InflateBare(const char* data, size_t size, std::string& body);
  // Appends decoded bytes within the cap; false when they go past it.
  bool Take(const char* data, size_t size, std::string& body);

  size_t maxBytes_;
  Encoding encoding_ = Encoding::Identity;
  std::unique_ptr<Stream> stream_;
  bool ended_ = false;     // the stream's end has been decoded
  bool failed_ = false;    // Add failed
  bool judging_ = false;   // enough is decoded for the bomb rule to be judged
  bool rawRetry_ = false;  // a deflate reply may still turn out to be a bare stream
  std::string head_;       // its bytes until that is known (fewer than two)
  size_t zeros_ = 0;       // decoded zero bytes not yet appended
};

}  // namespace pelkora
