/*
 * Builds a 256-colour palette and draws shapes, text art and dot-font text into a canvas of
 * palette indices, then writes that canvas out as an uncompressed 8-bit BMP. The drawing methods
 * all end in Canvas::Set, most of them through Fill, so pixels outside the canvas are dropped and
 * pictures may hang over an edge. Pixels hold only indices; colours enter when WriteBmp is given a
 * palette, so the entry order in DemoPalette must agree with the names in the header.
 */
#include "bmp8.h"

#include <cstdlib>
#include <fstream>

namespace demo {

namespace {

struct Glyph {
  char c;
  uint8_t rows[7];  // bit 4 is the leftmost dot
};

// A plain 5x7 dot font, drawn for the demo's pictures.
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
};

// Lower-case letters borrow the capital's glyph, except 'x', which has its own smaller one, so 'x'
// and 'X' look different. Returns null for a character the font lacks.
const Glyph* FindGlyph(char c) {
  if (c >= 'a' && c <= 'z' && c != 'x') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// Low byte first, whatever the byte order of the machine, as the BMP format requires.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Weighted mean in integers, rounded down: num 0 gives a, num equal to den gives b. Mixing 8 and
// 248 at 1 of 31 gives (8 * 30 + 248) / 31 = 15.
Rgb Mix(Rgb a, Rgb b, int num, int den) {
  auto m = [&](uint8_t x, uint8_t y) { return static_cast<uint8_t>((x * (den - num) + y * num) / den); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

}  // namespace

std::array<Rgb, 256> DemoPalette() {
  std::array<Rgb, 256> p{};
  // The position here is the palette index, so the order must follow the header's enum: the sixth
  // colour is entry 5, Red.
  const Rgb named[26] = {
      {255, 0, 255},   {255, 255, 255}, {200, 200, 208}, {136, 136, 148}, {72, 72, 84},    {228, 48, 40},
      {140, 24, 24},   {248, 140, 32},  {252, 224, 56},  {64, 184, 72},   {24, 112, 48},   {56, 104, 232},
      {24, 48, 136},   {252, 200, 152}, {168, 100, 48},  {96, 56, 24},    {0, 0, 0},       {112, 176, 248},
      {184, 224, 255}, {64, 224, 232},  {144, 64, 200},  {248, 136, 192}, {232, 176, 24},  {16, 24, 64},
      {152, 232, 120}, {232, 208, 144},
  };
  for (int i = 0; i < 26; ++i) p[static_cast<size_t>(i)] = named[i];
  // Entries 26 to 31 have no name in the enum; they become greys from 208 to 248.
  for (int i = 26; i < 32; ++i) p[static_cast<size_t>(i)] = {static_cast<uint8_t>(i * 8), static_cast<uint8_t>(i * 8), static_cast<uint8_t>(i * 8)};
  const Rgb ramps[7][2] = {
      {{8, 8, 12}, {248, 248, 252}},  {{4, 8, 48}, {176, 208, 255}},   {{4, 32, 8}, {188, 248, 160}},
      {{48, 4, 4}, {255, 176, 160}},  {{56, 32, 0}, {255, 240, 160}},  {{32, 8, 48}, {232, 184, 255}},
      {{40, 80, 160}, {232, 244, 255}},
  };
  // Dividing by 31 rather than 32 makes the last shade reach the ramp's light end exactly. Ramp 3
  // fills entries 128 to 159, and ramp 6 ends at 255.
  for (int r = 0; r < 7; ++r)
    for (int i = 0; i < 32; ++i) p[static_cast<size_t>(32 + r * 32 + i)] = Mix(ramps[r][0], ramps[r][1], i, 31);
  return p;
}

// A width or height of zero or less draws nothing.
void Canvas::Fill(int x, int y, int w, int h, uint8_t c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Set(i, j, c);
}

// The border lies inside the w by h rectangle and is one pixel thick.
void Canvas::Frame(int x, int y, int w, int h, uint8_t c) {
  Fill(x, y, w, 1, c);
  Fill(x, y + h - 1, w, 1, c);
  Fill(x, y, 1, h, c);
  Fill(x + w - 1, y, 1, h, c);
}

// The disc is 2r + 1 pixels across, centred on a pixel; radius 0 is a single dot. Drawing with
// entry 0 punches a transparent hole.
void Canvas::Disc(int cx, int cy, int r, uint8_t c) {
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i)
      if (i * i + j * j <= r * r) Set(cx + i, cy + j, c);
}

// Bresenham's line, with both end points drawn. dy is kept negative so that one error term serves
// every slope: from (0, 0) to (2, 1) it sets (0, 0), (1, 1) and (2, 1).
void Canvas::Line(int x0, int y0, int x1, int y1, uint8_t c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Set(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    // Taken before either step, because the first test changes err and the second must still judge
    // the old value.
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

// Rows may differ in length. A character without a key is skipped, and if a key occurs twice the
// later pair is painted last and wins.
void Canvas::Art(int x, int y, int scale, const std::vector<std::string>& rows,
                 const std::vector<std::pair<char, uint8_t>>& keys) {
  for (size_t j = 0; j < rows.size(); ++j)
    for (size_t i = 0; i < rows[j].size(); ++i) {
      const char ch = rows[j][i];
      if (ch == '.' || ch == ' ') continue;
      for (const auto& [k, c] : keys)
        if (k == ch) Fill(x + static_cast<int>(i) * scale, y + static_cast<int>(j) * scale, scale, scale, c);
    }
}

void Canvas::Text(int x, int y, int scale, const std::string& s, uint8_t c) {
  for (size_t n = 0; n < s.size(); ++n) {
    const Glyph* g = FindGlyph(s[n]);
    // The position comes from n, so an unknown character, such as a space, still leaves a gap one
    // cell wide.
    if (!g) continue;
    for (int j = 0; j < 7; ++j)
      for (int i = 0; i < 5; ++i)
        if (g->rows[j] & (0x10 >> i)) Fill(x + (static_cast<int>(n) * 6 + i) * scale, y + j * scale, scale, scale, c);
  }
}

bool Canvas::WriteBmp(const std::filesystem::path& path, const std::array<Rgb, 256>& pal) const {
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8.
  const int stride = (w_ + 3) & ~3;
  // File header, info header and 256 four-byte palette entries: pixels start at byte 1078.
  const uint32_t dataOffset = 14 + 40 + 256 * 4;
  std::vector<uint8_t> b;
  b.reserve(dataOffset + static_cast<size_t>(stride) * h_);
  b.push_back('B');
  b.push_back('M');
  Put32(b, dataOffset + static_cast<uint32_t>(stride * h_));
  Put32(b, 0);
  Put32(b, dataOffset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w_));
  // A positive height declares the rows to be stored bottom-up, which the pixel loop below must
  // match.
  Put32(b, static_cast<uint32_t>(h_));
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(stride * h_));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 256);
  Put32(b, 0);
  // BMP palette entries are stored blue, green, red, then a zero byte, the reverse of Rgb.
  for (const Rgb& c : pal) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
  for (int y = h_ - 1; y >= 0; --y) {
    for (int x = 0; x < w_; ++x) b.push_back(Get(x, y));
    for (int x = w_; x < stride; ++x) b.push_back(0);
  }
  // An output stream does not create missing folders, so names such as "sword/Sword.bmp" need this
  // first. If it fails it throws instead of returning false.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

}  // namespace demo
