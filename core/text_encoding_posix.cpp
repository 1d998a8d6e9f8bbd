// The conversions through glibc's iconv.
#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "core/text_encoding.h"

namespace pelkora {
namespace {

// The input iconv is given at a call. A sanitizer checks the whole input
// of every call: without a window, converting a file of megabytes through
// the output buffer took time in the square of its length in the
// sanitizer builds.
constexpr size_t Window = 4096;

Text Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Text(in);
  Text out;
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t window = std::min(inLeft, Window);
    size_t windowLeft = window;
    const size_t result = iconv(cd, &inPtr, &windowLeft, &outPtr, &outLeft);
    const int error = errno;
    inLeft -= window - windowLeft;
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
    // A character the window cuts: the next call has all of it.
    if (error == EINVAL && windowLeft < inLeft) continue;
    // EILSEQ (not convertible) or EINVAL (cut off at the end).
    out.push_back('?');
    ++inPtr;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, static_cast<size_t>(outPtr - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace

Text Utf8ToGbk(std::string_view utf8) { return Convert(utf8, "GB18030", "UTF-8"); }

std::string GbkToUtf8(std::string_view gbk) { return Convert(gbk, "UTF-8", "GB18030"); }

}  // namespace pelkora
