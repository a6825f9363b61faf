// The common palette ("data\CommonPalette.cplt4"): block, chara and item
// definitions shared by every stage (template table 1).
#pragma once
#include "data/stage.h"

namespace k4 {

class cCommonPalette : public cRecordOf<cCommonPalette> {
 public:
  static constexpr const char* kClassName = "cCommonPalette";
  cGuardedVector<cBlockData> vBlocks;
  cGuardedVector<cCharaData> vCharas;
  cGuardedVector<cItemData> vItems;

  cCommonPalette();
  void Describe(cLayoutBuilder& b);
  // Entry 0 "none", every inherit flag cleared, at least two entries per list.
  void Read(cRecordFile& file) override;
};

extern cCommonPalette g_commonPalette;

}  // namespace k4
