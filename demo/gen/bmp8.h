// A small 8-bit canvas and the writer for palette BMPs, shared by the demo's
// picture generator.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demo {

struct Rgb {
  uint8_t r, g, b;
};

// The demo's 256 colours: entry 0 is the transparent colour, 16 the colour of a
// cleared screen (black), 1-31 named colours, 32-255 seven ramps of 32 shades.
std::array<Rgb, 256> DemoPalette();

// Named entries of the demo palette.
enum : uint8_t {
  T = 0,       // transparent
  White = 1,
  LGrey = 2,
  Grey = 3,
  DGrey = 4,
  Red = 5,
  DRed = 6,
  Orange = 7,
  Yellow = 8,
  Green = 9,
  DGreen = 10,
  Blue = 11,
  DBlue = 12,
  Skin = 13,
  Brown = 14,
  DBrown = 15,
  Black = 16,
  Sky = 17,
  LSky = 18,
  Cyan = 19,
  Purple = 20,
  Pink = 21,
  Gold = 22,
  Navy = 23,
  LGreen = 24,
  Sand = 25,
  // ramps: base + 0 (dark) .. base + 31 (light)
  RampGrey = 32,
  RampBlue = 64,
  RampGreen = 96,
  RampRed = 128,
  RampGold = 160,
  RampPurple = 192,
  RampSky = 224,
};

class Canvas {
 public:
  Canvas(int w, int h, uint8_t fill = T) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}
  int Width() const { return w_; }
  int Height() const { return h_; }
  void Set(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y) * w_ + x] = c;
  }
  uint8_t Get(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
  void Fill(int x, int y, int w, int h, uint8_t c);
  void Frame(int x, int y, int w, int h, uint8_t c);
  void Disc(int cx, int cy, int r, uint8_t c);
  void Line(int x0, int y0, int x1, int y1, uint8_t c);
  // Text art: each character of the rows is one cell of `scale` pixels; '.' and
  // ' ' leave the canvas as it is, other characters are looked up in `keys`
  // ("X1" maps 'X' to entry 1 ... given as pairs).
  void Art(int x, int y, int scale, const std::vector<std::string>& rows,
           const std::vector<std::pair<char, uint8_t>>& keys);
  // Text in the built-in 5x7 font (A-Z, 0-9, a few signs), each dot `scale` pixels.
  void Text(int x, int y, int scale, const std::string& s, uint8_t c);
  static int TextWidth(const std::string& s, int scale) { return static_cast<int>(s.size()) * 6 * scale; }
  bool WriteBmp(const std::filesystem::path& path, const std::array<Rgb, 256>& pal) const;

 private:
  int w_, h_;
  std::vector<uint8_t> px_;
};

}  // namespace demo
