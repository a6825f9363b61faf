#include "data/save_files.h"

#include "base/log.h"

namespace k4 {

std::string StorySlotPath(int slot) {
  if (slot < 0 || slot >= STORY_SLOTS) return std::string();
  return StrPrintf("%s%s.dat", STORY_SLOT_PREFIX, StrPrintf("%02d", slot + 1).c_str());
}

bool LoadGameRecordFile(const char* path, cGameRecord& record) { return record.LoadFromFile(path) != 0; }

bool SaveGameRecordFile(const char* path, cGameRecord& record) { return record.SaveToFile(path) != 0; }

}  // namespace k4
