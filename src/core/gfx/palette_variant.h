// Colour variants of the 8-bit palette: the twelve colour groups of entries
// 16-207 rotated (variants 1-11) or all made one group (12-23), and the 8-bit
// mixing table that belongs to each variant.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/dd.h"

namespace k4 {

inline constexpr int PALETTE_VARIANTS = 24;

// Rearranges entries 16-207 of a loaded palette for variant v: 0-11 rotate
// the 192 entries by 16·v towards the start, 12-23 give every group the
// colours of group v − 11. Other entries, and variants outside 0-23, leave it
// unchanged.
void RearrangePaletteVariant(PALETTEENTRY* palette, int v);

// "bmp\hbt\hbt%02d.dat" of a variant.
std::string PaletteVariantTablePath(int v);

// Software back end at 8 bits per pixel only (else true at once): reads the
// variant's mixing table, loads the project palette, rearranges it, makes it
// the current palette and shows entries 0-254. False after "%s の読み込みに失敗！"
// (table missing) or the log line "DDLoadPaletteFromFile失敗"; the palette then
// stays as it was.
bool ApplyPaletteVariant(int v);

// The mixing table of the variant applied last (65536 bytes; empty before).
const std::vector<uint8_t>& PaletteMixingTable();

}  // namespace k4
