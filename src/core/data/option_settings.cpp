#include "data/option_settings.h"

namespace k4 {

cOptionSettings g_optionSettings;

bool LoadOptions(const char* path) { return g_optionSettings.LoadFromFile(path) != 0; }

bool SaveOptions(const char* path) { return g_optionSettings.SaveToFile(path) != 0; }

int SeVolumeToBuffer(int level) {
  static const int kTable[cOptionSettings::kMaxSeVolume + 1] = {-10000, -3000, -2000, -1300, -800, -500,
                                                                 -300,   -150,  -80,   -30,   0};
  if (level < 0) level = 0;
  if (level > cOptionSettings::kMaxSeVolume) level = cOptionSettings::kMaxSeVolume;
  return kTable[level];
}

}  // namespace k4
