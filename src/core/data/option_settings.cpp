/*
 * Keeps the program's single set of options and moves it between memory and disk. Loading fills a
 * local object, clamps it and then replaces the global in one assignment; saving writes the global
 * as it stands. A lookup table turns the volume level into the value the sound buffer takes.
 */
#include "data/option_settings.h"

#include <algorithm>

#include "base/log.h"

namespace k4 {

cOptionSettings g_optionSettings;

bool ClampOptionSettings(cOptionSettings& o) {
  const int32_t before[4] = {o.nPaletteVariant, o.bMusicOn, o.nSeVolume, o.nRankingMode};
  o.nPaletteVariant = std::clamp<int32_t>(o.nPaletteVariant, 0, cOptionSettings::kMaxPaletteVariant);
  o.bMusicOn = std::clamp<int32_t>(o.bMusicOn, 0, 1);
  o.nSeVolume = std::clamp<int32_t>(o.nSeVolume, 0, cOptionSettings::kMaxSeVolume);
  o.nRankingMode = std::clamp<int32_t>(o.nRankingMode, 0, cOptionSettings::kMaxRankingMode);
  const int32_t after[4] = {o.nPaletteVariant, o.bMusicOn, o.nSeVolume, o.nRankingMode};
  return !std::equal(before, before + 4, after);
}

bool LoadOptions(const char* path) {
  // Read into a copy, so that a damaged file leaves every default in place.
  cOptionSettings read;
  if (!read.LoadFromFile(path)) return false;
  // Being out of range is no failure: the corrected values are still taken over.
  if (ClampOptionSettings(read)) ReportLog("%s : a value outside its range was put back in range", path);
  g_optionSettings = read;
  return true;
}

bool SaveOptions(const char* path) { return g_optionSettings.SaveToFile(path) != 0; }

int SeVolumeToBuffer(int level) {
  static const int kTable[cOptionSettings::kMaxSeVolume + 1] = {-10000, -3000, -2000, -1300, -800, -500,
                                                                 -300,   -150,  -80,   -30,   0};
  // Clamped first because the level indexes the table: the default 7 gives -150, and 12 counts as
  // 10 and gives 0.
  if (level < 0) level = 0;
  if (level > cOptionSettings::kMaxSeVolume) level = cOptionSettings::kMaxSeVolume;
  return kTable[level];
}

}  // namespace k4
