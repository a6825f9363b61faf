// The BMP reader: every supported depth and row order, and refusal of malformed files.
#include <gtest/gtest.h>

#include "gfx/bmp.h"
#include "gfx_fixture.h"

using namespace k4;
using namespace k4test;

namespace {

TEST(Bmp, DecodesEachDepthWithTheTopLeftPixelFirst) {
  const std::vector<uint32_t> colors = {0x000000, 0xFF00FF, 0x123456, 0xABCDEF, 0x010203, 0x0A0B0C, 0x102030, 0xFFFFFF,
                                        0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666, 0x777777, 0x888888};
  struct Case { int bpp; size_t ncolors; } cases[] = {{1, 2}, {4, 16}, {8, 16}, {24, 0}, {32, 0}};
  for (const Case& c : cases) {
    for (bool topDown : {false, true}) {
      // 13 pixels take 2, 7, 13 and 39 bytes at 1, 4, 8 and 24 bits, padded to 4, 8, 16 and 40. At
      // 32 bits the 52 bytes need no padding.
      const int w = 13, h = 5;  // odd width: row padding
      auto value = [&](int x, int y) -> uint32_t {
        // Each row is shifted by three, so with 16 colours a swapped row or column gives a
        // different index.
        if (c.bpp <= 8) return static_cast<uint32_t>((x + 3 * y) % static_cast<int>(c.ncolors));
        // The largest value, at (12, 4), is 0x4C1824. It fits in 24 bits, so no channel overflows.
        return static_cast<uint32_t>(x * 0x010203 + y * 0x100000);
      };
      std::vector<uint32_t> pal(colors.begin(), colors.begin() + static_cast<long>(c.ncolors));
      const auto file = MakeBmp(w, h, c.bpp, pal, value, topDown);
      cBmpImage img;
      std::string why;
      ASSERT_TRUE(BmpDecode(file.data(), file.size(), &img, &why)) << c.bpp << " " << why;
      EXPECT_EQ(w, img.nWidth);
      EXPECT_EQ(h, img.nHeight);
      EXPECT_EQ(c.bpp, img.nBitCount);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // RGBAt resolves an index through the colour table, while IndexAt below returns the
          // stored index itself.
          const uint32_t want = c.bpp <= 8 ? colors[value(x, y)] : value(x, y) & 0xFFFFFF;
          ASSERT_EQ(want, img.RGBAt(x, y)) << c.bpp << " bpp (" << x << "," << y << ") top-down " << topDown;
          if (c.bpp <= 8) {
            ASSERT_EQ(value(x, y), img.IndexAt(x, y));
          }
        }
    }
  }
}

TEST(Bmp, RefusesMalformedFiles) {
  // Two colours put the pixels at 14 + 40 + 8 = 62, and four rows of 4 bytes make 78 bytes in all.
  // Each case below damages one thing in this file.
  const auto good = MakeBmp(4, 4, 8, {0, 0xFFFFFF}, [](int x, int) { return static_cast<uint32_t>(x & 1); });
  // Takes the file by value, so good stays intact, and writes the low byte first as BMP fields are
  // stored.
  auto patch32 = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = (v >> (8 * i)) & 255;
    return f;
  };
  auto patch16 = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
    f[at] = v & 255;
    f[at + 1] = (v >> 8) & 255;
    return f;
  };
  // Offsets patched: 0 signature, 10 pixel offset, 14 header size, 18 width, 22 height, 28 bit
  // count, 30 compression, 46 colour count. 0x4142 is stored as "BA" instead of "BM". Height
  // 0x80000000 has no positive counterpart in 32 bits, so it cannot be negated like a normal
  // top-down height.
  struct Case { const char* what; std::vector<uint8_t> data; } cases[] = {
      {"empty", {}},
      {"no signature", patch16(good, 0, 0x4142)},
      {"header size past the end", patch32(good, 14, 100000)},
      {"zero width", patch32(good, 18, 0)},
      {"negative width", patch32(good, 18, 0xFFFFFFF0u)},
      {"huge width", patch32(good, 18, 1u << 30)},
      {"huge height", patch32(good, 22, 0x7FFFFFFF)},
      {"most negative height", patch32(good, 22, 0x80000000u)},
      {"bit count 16", patch16(good, 28, 16)},
      {"bit count 7", patch16(good, 28, 7)},
      {"run-length compressed", patch32(good, 30, 1)},
      {"pixel offset past the end", patch32(good, 10, 0xFFFFFFF0u)},
      {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
  };
  for (const Case& c : cases) {
    cBmpImage img;
    std::string why;
    EXPECT_FALSE(BmpDecode(c.data.data(), c.data.size(), &img, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    // A refused file must leave the image empty, not half filled.
    EXPECT_EQ(0, img.nWidth) << c.what;
  }
  // A colour table announcing more entries than 256, or than the file holds, is cut to what is there.
  cBmpImage img;
  const auto many = patch32(good, 46, 100000);
  // The pixel offset is still 62, so the picture stays readable in spite of the false count. The
  // call also shows that the reason argument may be left out.
  ASSERT_TRUE(BmpDecode(many.data(), many.size(), &img));
  EXPECT_LE(img.aColors.size(), 256u);
  EXPECT_EQ(0xFFFFFFu, img.RGBAt(1, 0));
}

TEST(Bmp, MissingFileIsReported) {
  cBmpImage img;
  std::string why;
  EXPECT_FALSE(BmpLoadFile("/nonexistent/k4/none.bmp", &img, &why));
  EXPECT_EQ("cannot open file", why);
}

}  // namespace
