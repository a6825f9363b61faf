// The picture a dialog is drawn on: 0x00RRGGBB pixels in CPU memory, a few fills
// and text through the font rasteriser. Dialogs own their drawing this way so
// that they work before the graphics engine starts, over either back end, and in
// tests without any display.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/font_raster.h"

namespace k4::ui {

struct cRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class cCanvas {
 public:
  cCanvas() = default;
  cCanvas(int w, int h, uint32_t color = 0) { Resize(w, h, color); }
  void Resize(int w, int h, uint32_t color = 0);
  int Width() const { return m_w; }
  int Height() const { return m_h; }
  uint32_t At(int x, int y) const;
  void Set(int x, int y, uint32_t color);
  const std::vector<uint32_t>& Pixels() const { return m_px; }
  // Takes a picture of the same size as the background (other sizes are ignored).
  void CopyFrom(const std::vector<uint32_t>& xrgb, int w, int h);
  void Fill(const cRect& r, uint32_t color);
  // A border of `width` pixels inside r.
  void Frame(const cRect& r, uint32_t color, int width = 1);
  // Halves the brightness of every pixel (the backdrop behind a dialog).
  void Dim();

 private:
  int m_w = 0, m_h = 0;
  std::vector<uint32_t> m_px;
};

// Text of the dialogs: UTF-8 in, one colour, proportional, clipped to a rectangle.
class cUiFont {
 public:
  // A face for Japanese and Latin text, nHeight pixels per line.
  explicit cUiFont(int nHeight = 16);
  bool IsReady() const { return m_raster.IsOpen(); }
  int LineHeight() const { return m_nHeight + 2; }
  int Width(std::string_view utf8);
  // Draws one line with its top-left at (x, y); nothing outside clip.
  void Draw(cCanvas& c, int x, int y, std::string_view utf8, uint32_t color, const cRect& clip);
  // Breaks text into lines no wider than maxWidth (at '\n', spaces, or between characters).
  std::vector<std::string> Wrap(std::string_view utf8, int maxWidth);

 private:
  int m_nHeight;
  cFontRasterizer m_raster;
  cGlyph m_glyph;
};

// Code points of UTF-8 text, and the byte length of the character at i.
std::vector<uint32_t> DecodeUtf8(std::string_view s);
size_t Utf8CharLength(std::string_view s, size_t i);

}  // namespace k4::ui
