/*
 * Switches the 8-bit software palette to a colour variant. ApplyPaletteVariant prepares the mixing
 * table and the rearranged palette in local copies and replaces the shared palettes and
 * g_mixingTable only after both files were opened and the palette loaded, so a failure leaves the
 * earlier variant in force.
 */
#include "gfx/palette_variant.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/log.h"
#include "base/sjis.h"
#include "gfx/bmp.h"
#include "gfx/surface_table.h"

namespace k4 {

namespace {
constexpr int kFirst = 16, kEntries = 192, kGroup = 16;
constexpr size_t kMixingTableSize = 65536;
std::vector<uint8_t> g_mixingTable;
}  // namespace

void RearrangePaletteVariant(PALETTEENTRY* palette, int v) {
  if (!palette || v <= 0 || v >= PALETTE_VARIANTS) return;
  // The loop reads entries it has already overwritten, so it needs the old colours from a copy.
  PALETTEENTRY old[kEntries];
  std::copy(palette + kFirst, palette + kFirst + kEntries, old);
  for (int k = 0; k < kEntries; ++k) {
    // Variant 1 wraps at the end: k = 180 reads (180 + 16) % 192 = 4, which is palette entry 20.
    // Variant 13 reads 16 * 1 + 5 = 21 for both k = 37 and k = 53, so the groups become alike.
    const int from = v < 12 ? (k + kGroup * v) % kEntries : kGroup * (v - 12) + k % kGroup;
    palette[kFirst + k] = old[from];
  }
}

std::string PaletteVariantTablePath(int v) {
  char name[32];
  std::snprintf(name, sizeof name, "bmp\\hbt\\hbt%02d.dat", v);
  return name;
}

bool ApplyPaletteVariant(int v) {
  const cEngineInfo& info = DDInfo();
  if (info.bAccelerated || info.nBpp != 8) return true;
  const std::string table = PaletteVariantTablePath(v);
  FILE* f = std::fopen(GfxResolvePath(table.c_str()).c_str(), "rb");
  if (!f) {
    ErrorBoxF(SJ("%s の読み込みに失敗！"), table.c_str());
    return false;
  }
  std::vector<uint8_t> mixing(kMixingTableSize, 0);
  const size_t got = std::fread(mixing.data(), 1, mixing.size(), f);
  std::fclose(f);
  if (got < kMixingTableSize) ReportLog("%s : %zu / %zu bytes", table.c_str(), got, kMixingTableSize);
  PALETTEENTRY work[256];
  std::copy(g_aWorkPalette, g_aWorkPalette + 256, work);
  if (!DDLoadPaletteFromFile(work, g_aSurfaceDesc[0].szFileName)) {
    ReportLog("%s", SJ("DDLoadPaletteFromFile失敗"));
    return false;
  }
  RearrangePaletteVariant(work, v);
  std::copy(work, work + 256, g_aWorkPalette);
  std::copy(work, work + 256, g_aPalette);
  DDSetDisplayPalette(g_aPalette, 0, 254);
  g_mixingTable = std::move(mixing);
  return true;
}

const std::vector<uint8_t>& PaletteMixingTable() { return g_mixingTable; }

}  // namespace k4
