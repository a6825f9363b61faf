// Command-line settings of the stage runtime (filled by the program's entry;
// tests set them directly).
#pragma once
#include <cstdint>
#include <string>

namespace k4 {

struct cStageOptions {
  bool bSeedGiven = false;   // --seed N: the first attempt's seed
  uint32_t nSeed = 0;
  std::string szStateLog;    // --state-log FILE: one JSON line per frame
  bool bNoDraw = false;      // --no-draw: the stage advances as usual, its picture is not drawn
};
extern cStageOptions g_stageOptions;

}  // namespace k4
