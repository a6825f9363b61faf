// The player's options ("user_data\Option.dat"): palette variant, music switch,
// sound-effect volume, ranking registration mode and the fixed ranking name.
#pragma once
#include <cstdint>
#include <string>

#include "data/record.h"

namespace k4 {

class cOptionSettings : public cRecordOf<cOptionSettings> {
 public:
  static constexpr const char* kClassName = "cOptionSettings";
  static constexpr int kMaxPaletteVariant = 23;
  static constexpr int kMaxSeVolume = 10;
  static constexpr int kMaxRankingMode = 3;

  int32_t nPaletteVariant = 0;  // 0-23
  int32_t bMusicOn = 1;         // 0-1
  int32_t nSeVolume = 7;        // 0-10
  int32_t nRankingMode = 0;     // 0-3
  std::string szRankingName = "aaa";

  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nPaletteVariant));
    b.Field(K4_F(bMusicOn));
    b.Field(K4_F(nSeVolume));
    b.Field(K4_F(nRankingMode));
    b.String(K4_F(szRankingName));
  }
};

extern cOptionSettings g_optionSettings;

// Start-up: reads the file; a missing or damaged file keeps the defaults,
// silently. Values outside their ranges are put back in range (and logged).
bool LoadOptions(const char* path);
// Puts out-of-range values back in their ranges; true when one was out.
bool ClampOptionSettings(cOptionSettings& options);
// Written each time the options scene is left; a failure is not reported.
bool SaveOptions(const char* path);
// Buffer volume of a volume level in hundredths of a decibel (level kept within 0-10).
int SeVolumeToBuffer(int level);

}  // namespace k4
