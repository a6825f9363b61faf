// "user_data\Boot.dat": the answer of the start dialog (drawing mode and the
// "do not ask again" tick).
#pragma once
#include <cstdint>

#include "data/record.h"

namespace k4 {

class cBootSettings : public cRecordOf<cBootSettings> {
 public:
  static constexpr const char* kClassName = "cBootSettings";
  int32_t nDrawingMode = 1;  // 1 Direct3D, 0 DirectDraw
  int32_t bDoNotAsk = 0;     // 1: the start dialog is not shown
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nDrawingMode));
    b.Field(K4_F(bDoNotAsk));
  }
};

}  // namespace k4
