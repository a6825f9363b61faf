// Walking Shift-JIS (CP932) text one character at a time, and the Unicode code
// point of a character for the rasteriser. Text is never converted as a whole:
// lengths, cells and cursors all count CP932 characters.
#pragma once
#include <cstdint>
#include <string_view>

namespace k4 {

// A valid second byte of a double-byte character.
inline bool IsSjisTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// One step of the walk.
struct cSjisChar {
  uint16_t wCode = 0;  // single byte: the byte; double byte: lead << 8 | trail
  int nBytes = 0;      // 1 or 2
  bool bDouble = false;
};

// The character at text[i] (i < text.size()). A lead byte counts as the start of
// a double-byte character only when a valid trail byte follows it; otherwise it
// is one single (invalid) byte, so a walk never reads past the end.
inline cSjisChar SjisAt(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (i + 1 < text.size()) {
    const auto t = static_cast<unsigned char>(text[i + 1]);
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      if (IsSjisTrail(t)) return cSjisChar{static_cast<uint16_t>((b << 8) | t), 2, true};
    }
  }
  return cSjisChar{b, 1, false};
}

// Code point of a CP932 character (iconv "CP932", table built once); 0 when the
// code has no character (an unassigned double-byte code, a lone lead byte, 0x80,
// 0xA0, 0xFD-0xFF).
uint32_t SjisToUnicode(uint16_t wCode, bool bDouble);

// What a single byte shows: a glyph, nothing (control codes) or the replacement glyph.
enum class eSingleByte { Glyph, Blank, Invalid };
eSingleByte SjisSingleKind(unsigned char c);

// The glyph drawn for a byte or a pair that has no character.
constexpr uint32_t kReplacementCodePoint = '?';

}  // namespace k4
