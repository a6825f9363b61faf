/*
 * Maps CP932 codes to Unicode through a 65536-entry table that the first lookup fills with iconv
 * and later lookups just read. SjisToUnicode checks that the code fits its single or double form
 * before it indexes the table, where 0 means no character. SjisSingleKind uses that lookup to sort
 * a byte into glyph, blank or invalid.
 */
#include "gfx/font_sjis.h"

#include <iconv.h>

#include <mutex>
#include <vector>

namespace k4 {

namespace {

// Index = the CP932 code (single bytes at 0-255, double bytes at lead << 8 | trail).
const std::vector<uint32_t>& Table() {
  static std::vector<uint32_t> table;
  static std::once_flag once;
  std::call_once(once, [] {
    table.assign(65536, 0);
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    // Without the converter just printable ASCII maps to itself; all other codes stay 0.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      for (uint32_t c = 0x20; c < 0x7F; ++c) table[c] = c;
      return;
    }
    auto convert = [&](const char* in, size_t len) -> uint32_t {
      char src[2] = {in[0], len > 1 ? in[1] : '\0'};
      char* sp = src;
      size_t sl = len;
      unsigned char out[8] = {};
      char* dp = reinterpret_cast<char*>(out);
      size_t dl = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const size_t r = iconv(cd, &sp, &sl, &dp, &dl);
      // Exactly one UTF-32 unit must come out, which leaves 8 - 4 = 4 bytes; two code points would
      // leave 0 and count as no character.
      if (r == static_cast<size_t>(-1) || sl != 0 || dl != 4) return 0;
      return static_cast<uint32_t>(out[0]) | (static_cast<uint32_t>(out[1]) << 8) |
             (static_cast<uint32_t>(out[2]) << 16) | (static_cast<uint32_t>(out[3]) << 24);
    };
    for (int b = 0; b < 256; ++b) {
      // Lead bytes keep 0 here, so a lone one such as 0x81 is Invalid in SjisSingleKind.
      if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) continue;
      const char c = static_cast<char>(b);
      table[static_cast<size_t>(b)] = convert(&c, 1);
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (lead > 0x9F && lead < 0xE0) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!IsSjisTrail(static_cast<unsigned char>(trail))) continue;
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        table[static_cast<size_t>((lead << 8) | trail)] = convert(pair, 2);
      }
    }
    iconv_close(cd);
  });
  return table;
}

}  // namespace

uint32_t SjisToUnicode(uint16_t wCode, bool bDouble) {
  if (!bDouble && wCode > 0xFF) return 0;
  if (bDouble && wCode < 0x100) return 0;
  return Table()[wCode];
}

eSingleByte SjisSingleKind(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return eSingleByte::Blank;
  return SjisToUnicode(c, false) ? eSingleByte::Glyph : eSingleByte::Invalid;
}

}  // namespace k4
