/*
 * Defines the shared palette object and its loading: a new object and one just read both pass
 * through ExtendPalettes, and Read also resets entry zero and clears the inherit flags.
 */
#include "data/common_palette.h"

#include <algorithm>

namespace k4 {

cCommonPalette g_commonPalette;

cCommonPalette::cCommonPalette() { ExtendPalettes(vBlocks, vCharas, vItems); }

void cCommonPalette::Describe(cLayoutBuilder& b) {
  b.RecordList(K4_F(vBlocks));
  b.RecordList(K4_F(vCharas));
  b.RecordList(K4_F(vItems));
}

void cCommonPalette::Read(cRecordFile& file) {
  // The base read must come first, because the steps below correct the lists it fills.
  cRecord::Read(file);
  ResetPaletteEntryZero(vBlocks, vCharas, vItems);
  // Common definitions never inherit from another definition.
  auto clear = [](auto& list) {
    for (auto& r : list) std::fill(r.vInherit.begin(), r.vInherit.end(), 0);
  };
  clear(vBlocks);
  clear(vCharas);
  clear(vItems);
  ExtendPalettes(vBlocks, vCharas, vItems);
}

}  // namespace k4
