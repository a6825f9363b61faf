// Small pictures written for the drawing benchmarks: 8-bit BMPs on the test
// palette (entry i = (i, 255 - i, i / 2); entry 0 is the transparent magenta).
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace k4bench {

// Builds a whole 8-bit BMP file in memory, asking px for the palette index of each pixel, with y
// counted from the top. A positive height means bottom-up rows, so row y is stored at h - 1 - y.
// Header fields not written stay zero, as does the row padding.
inline std::vector<uint8_t> Bmp8(int w, int h, const std::function<uint8_t(int, int)>& px) {
  // Rows are padded to a multiple of four bytes: width 5 gives 8.
  const int stride = (w + 3) & ~3;
  const uint32_t off = 14 + 40 + 256 * 4;
  std::vector<uint8_t> b(off + static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, off);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 8;
  put32(46, 256);
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = &b[54 + static_cast<size_t>(i) * 4];
    e[0] = static_cast<uint8_t>(i);
    e[1] = static_cast<uint8_t>(255 - i);
    e[2] = static_cast<uint8_t>(i / 2);
  }
  // Must follow the loop, which gave entry 0 another colour. Palette bytes run blue, green, red.
  b[54] = 255, b[55] = 0, b[56] = 255;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b[off + static_cast<size_t>(stride) * static_cast<size_t>(h - 1 - y) + static_cast<size_t>(x)] = px(x, y);
  return b;
}

// Creates missing parent folders first and replaces an existing file.
inline void Put(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace k4bench
