// Pixel formats of the display and of surfaces, and the conversions between them.
#pragma once
#include <cstdint>

namespace k4 {

struct PIXELFORMATINFO {
  int nShiftR = 0, nShiftG = 0, nShiftB = 0, nShiftA = 0;
  uint32_t dwMaxR = 0, dwMaxG = 0, dwMaxB = 0, dwMaxA = 0;
};

constexpr PIXELFORMATINFO kFmtA1R5G5B5{10, 5, 0, 15, 31, 31, 31, 1};
constexpr PIXELFORMATINFO kFmtR5G6B5{11, 5, 0, 16, 31, 63, 31, 0};
constexpr PIXELFORMATINFO kFmtA8R8G8B8{16, 8, 0, 24, 255, 255, 255, 255};

inline uint32_t ChanR(uint32_t px, const PIXELFORMATINFO& f) { return (px >> f.nShiftR) & f.dwMaxR; }
inline uint32_t ChanG(uint32_t px, const PIXELFORMATINFO& f) { return (px >> f.nShiftG) & f.dwMaxG; }
inline uint32_t ChanB(uint32_t px, const PIXELFORMATINFO& f) { return (px >> f.nShiftB) & f.dwMaxB; }
inline uint32_t ChanA(uint32_t px, const PIXELFORMATINFO& f) { return f.dwMaxA ? (px >> f.nShiftA) & f.dwMaxA : 0; }

// 0-255 to 0-max and back (integer division, as the drawing code always did).
inline uint32_t To8(uint32_t v, uint32_t max) { return max ? v * 255 / max : 0; }
inline uint32_t From8(uint32_t v, uint32_t max) { return v * max / 255; }

// A colour given as 8-bit channels, in the format (alpha from a, scaled).
inline uint32_t PackRGB(const PIXELFORMATINFO& f, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0) {
  uint32_t v = (From8(r, f.dwMaxR) << f.nShiftR) | (From8(g, f.dwMaxG) << f.nShiftG) | (From8(b, f.dwMaxB) << f.nShiftB);
  if (f.dwMaxA) v |= From8(a, f.dwMaxA) << f.nShiftA;
  return v;
}
// The same, rounding to the nearest step: a channel taken to 0-255 with To8 comes
// back unchanged.
inline uint32_t PackRGBRound(const PIXELFORMATINFO& f, uint32_t r, uint32_t g, uint32_t b) {
  auto q = [](uint32_t v8, uint32_t max) { return (v8 * max + 127) / 255; };
  return (q(r, f.dwMaxR) << f.nShiftR) | (q(g, f.dwMaxG) << f.nShiftG) | (q(b, f.dwMaxB) << f.nShiftB);
}
// A pixel of the format as A8R8G8B8 (formats without alpha give alpha 255).
inline uint32_t ToARGB(const PIXELFORMATINFO& f, uint32_t px) {
  const uint32_t a = f.dwMaxA ? To8(ChanA(px, f), f.dwMaxA) : 255;
  return (a << 24) | (To8(ChanR(px, f), f.dwMaxR) << 16) | (To8(ChanG(px, f), f.dwMaxG) << 8) | To8(ChanB(px, f), f.dwMaxB);
}
// A8R8G8B8 into the format; rounds to the nearest step so that a value read back
// from the device keeps the value that was uploaded.
inline uint32_t FromARGB(const PIXELFORMATINFO& f, uint32_t argb) {
  auto q = [](uint32_t v8, uint32_t max) { return (v8 * max + 127) / 255; };
  uint32_t v = (q((argb >> 16) & 255, f.dwMaxR) << f.nShiftR) | (q((argb >> 8) & 255, f.dwMaxG) << f.nShiftG) |
               (q(argb & 255, f.dwMaxB) << f.nShiftB);
  if (f.dwMaxA) v |= q(argb >> 24, f.dwMaxA) << f.nShiftA;
  return v;
}

}  // namespace k4
