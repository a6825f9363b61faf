// The files of the game record: the 99 story save slots and the challenge file.
#pragma once
#include <string>

#include "data/game_record.h"

namespace k4 {

inline constexpr int STORY_SLOTS = 99;
inline constexpr const char* STORY_SLOT_PREFIX = "user_data\\story\\Story";
inline constexpr const char* CHALLENGE_FILE = "user_data\\challenge\\Challenge.dat";

// "user_data\story\StoryNN.dat" for slot 0-98 (NN = slot + 1, two digits); empty outside.
std::string StorySlotPath(int slot);

// Reads a game record file into `record` (the record keeps what it had where the
// file has nothing). False when it cannot be opened or is damaged.
bool LoadGameRecordFile(const char* path, cGameRecord& record);
// Writes the record; false when the file could not be written (the old one stays).
bool SaveGameRecordFile(const char* path, cGameRecord& record);

}  // namespace k4
