// "user_data\Window.dat": the last placement of the game window.
#pragma once
#include <cstdint>

#include "data/record.h"

namespace k4 {

class cWindowPlacement : public cRecordOf<cWindowPlacement> {
 public:
  static constexpr const char* kClassName = "cWindowPlacement";
  int32_t nLeft = 0;       // screen coordinates of the window
  int32_t nTop = 0;
  int32_t nWidth = 0;      // the window object's size
  int32_t nHeight = 0;
  int32_t bMaximized = 0;
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nLeft));
    b.Field(K4_F(nTop));
    b.Field(K4_F(nWidth));
    b.Field(K4_F(nHeight));
    b.Field(K4_F(bMaximized));
  }
};

}  // namespace k4
