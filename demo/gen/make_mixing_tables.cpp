// Writes the 8-bit mixing tables "bmp/hbt/hbt00.dat" … "hbt23.dat" of the
// demo: for each palette variant, entry [a + 256·b] is the palette number
// (1-255) nearest to the half-way colour of numbers a and b.
// Usage: make_mixing_tables PROJECT_DIR  (after the pictures are drawn)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/bmp.h"
#include "gfx/dd.h"
#include "gfx/palette_variant.h"

namespace fs = std::filesystem;

// Loads the palette picture, then for each variant rearranges a fresh copy of its colours,
// searches the nearest colour for every pair of numbers and writes the 65536 results as raw bytes.
// The variant index names the file, so the order of variants is part of the format.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_mixing_tables PROJECT_DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  k4::cBmpImage bmp;
  std::string why;
  if (!k4::BmpLoadFile((dir / "bmp" / "plt" / "Palette.bmp").string(), &bmp, &why) || bmp.aColors.empty()) {
    std::fprintf(stderr, "make_mixing_tables: no palette picture in %s (%s)\n", dir.c_str(), why.c_str());
    return 1;
  }
  fs::create_directories(dir / "bmp" / "hbt");
  for (int v = 0; v < k4::PALETTE_VARIANTS; ++v) {
    k4::PALETTEENTRY pal[256];
    for (int i = 0; i < 256; ++i) {
      // Colours are packed as 0xRRGGBB; numbers beyond a short colour table become black.
      const uint32_t c = static_cast<size_t>(i) < bmp.aColors.size() ? bmp.aColors[static_cast<size_t>(i)] : 0;
      pal[i] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 0};
    }
    k4::RearrangePaletteVariant(pal, v);
    std::vector<uint8_t> table(65536);
    for (int a = 0; a < 256; ++a) {
      // Mixing is symmetric, so only pairs with b >= a are searched and line a of column b is
      // filled from the same result.
      for (int b = a; b < 256; ++b) {
        const int r = (pal[a].peRed + pal[b].peRed) / 2, g = (pal[a].peGreen + pal[b].peGreen) / 2,
                  bl = (pal[a].peBlue + pal[b].peBlue) / 2;
        // The search starts at 1, so 0 is never a result. The largest possible distance is 3 ·
        // 255² = 195075, well below the starting value.
        int best = 1, bestDistance = 1 << 30;
        for (int i = 1; i < 256; ++i) {
          const int dr = pal[i].peRed - r, dg = pal[i].peGreen - g, db = pal[i].peBlue - bl;
          const int d = dr * dr + dg * dg + db * db;
          // The strict comparison keeps the lowest number when several colours are equally near.
          if (d < bestDistance) bestDistance = d, best = i;
        }
        table[static_cast<size_t>(a + 256 * b)] = table[static_cast<size_t>(b + 256 * a)] = static_cast<uint8_t>(best);
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "hbt%02d.dat", v);
    std::ofstream out(dir / "bmp" / "hbt" / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
    if (!out) {
      std::fprintf(stderr, "make_mixing_tables: could not write %s\n", name);
      return 1;
    }
  }
  return 0;
}
