// Our own BMP reader: 1, 4, 8, 24 and 32 bits per pixel, uncompressed. Keeps the
// colour table and the pixel indices so that palette entries and the top-left
// pixel stay reachable. Nothing in a file is trusted: sizes are checked against
// limits and against the bytes present before anything is allocated or read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace k4 {

struct cBmpImage {
  int nWidth = 0, nHeight = 0;
  int nBitCount = 0;                // 1, 4, 8, 24 or 32
  std::vector<uint32_t> aColors;    // colour table as 0x00RRGGBB (≤ 8 bits per pixel)
  std::vector<uint8_t> aIndex;      // ≤ 8 bits: one palette index per pixel, top row first
  std::vector<uint32_t> aRGB;       // 24/32 bits: 0x00RRGGBB per pixel, top row first

  bool IsIndexed() const { return nBitCount <= 8; }
  // Colour of a pixel as 0x00RRGGBB (x, y from the top-left corner, in range).
  uint32_t RGBAt(int x, int y) const {
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x);
    if (!IsIndexed()) return aRGB[i];
    const uint8_t n = aIndex[i];
    return n < aColors.size() ? aColors[n] : 0;
  }
  uint8_t IndexAt(int x, int y) const {
    return aIndex[static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)];
  }
};

constexpr int kBmpMaxSide = 8192;

// Parses a BMP held in memory. On failure returns false and says why in *why.
bool BmpDecode(const uint8_t* data, size_t size, cBmpImage* out, std::string* why = nullptr);
// Reads a whole file (absolute or relative to the current folder, UTF-8 path).
bool BmpLoadFile(const std::string& utf8Path, cBmpImage* out, std::string* why = nullptr);

// A project path (CP932, '\' separators, relative to the project folder) as a
// path the file system takes (UTF-8, '/'); a case-insensitive match of each
// component is used when the exact name does not exist.
std::string GfxResolvePath(const char* sjisPath);

}  // namespace k4
