// Reply bodies a broken or hostile server sends, for the HTTP client's tests
// and the benchmark's server: compressed streams cut short or damaged, and
// bombs, a few hundred bytes that decode to tens of megabytes.
#pragma once

#include <cstddef>
#include <string>

namespace pelkora::testing {

// zlib's window bits for a stream in zlib's wrapper (deflate) and in gzip's.
inline constexpr int DeflateBits = 15;
inline constexpr int GzipBits = 15 + 16;

// `block` `repeats` times over, compressed block by block as zlib's
// `windowBits` say. With `whole` false the stream stops after a flush, as a
// connection cut there leaves it: no last block, no trailer.
std::string Compress(const std::string& block, int repeats, int windowBits, bool whole = true);

// `prefix`, then `zeros` zero bytes, in the Content-Encoding `encoding`
// ("gzip", "deflate", "br", "zstd"); the empty string for an encoding not
// made here (br where the brotli encoder is not built in).
std::string Bomb(const std::string& encoding, const std::string& prefix, size_t zeros);

}  // namespace pelkora::testing
