/*
 * Converts text between UTF-8 and CP932 through iconv; both public functions share Convert, which
 * grows its output on demand and replaces each byte it has to skip with one question mark.
 */
#include "base/sjis.h"

#include <iconv.h>

#include <cerrno>

namespace k4 {
namespace {

std::string Convert(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // Without a converter the input comes back unchanged, not empty.
  if (cd == (iconv_t)-1) return std::string(in);
  std::string out;
  out.resize(in.size() * 4 + 8);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != (size_t)-1) break;
    if (errno == E2BIG) {
      // Resizing may move the buffer, so dst is rebuilt from the count of bytes already written.
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // Invalid or incomplete sequence: emit one replacement and skip one byte.
    if (dstLeft == 0) continue;
    *dst++ = '?';
    --dstLeft;
    ++src;
    --srcLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Utf8ToSjis(std::string_view utf8) { return Convert(utf8, "CP932", "UTF-8"); }
std::string SjisToUtf8(std::string_view sjis) { return Convert(sjis, "UTF-8", "CP932"); }

}  // namespace k4
