// The files of the game record: the 99 story save slots and the challenge file.
#pragma once
#include <string>
#include <string_view>

#include "data/game_record.h"

namespace k4 {

inline constexpr int STORY_SLOTS = 99;
inline constexpr const char* STORY_SLOT_PREFIX = "user_data\\story\\Story";
inline constexpr const char* CHALLENGE_FILE = "user_data\\challenge\\Challenge.dat";

// "user_data\story\StoryNN.dat" for slot 0-98 (NN = slot + 1, two digits); empty outside.
std::string StorySlotPath(int slot);

// Reads a game record file. The record is replaced only when the whole file was
// read; a missing or damaged file leaves it as it was. False in those cases.
bool LoadGameRecordFile(const char* path, cGameRecord& record);
// Writes the record through a temporary file in the same folder that is
// flushed to the disk and then renamed over the old file: the old file stays
// whole until the new one is complete. False (with the reason in *error when
// given) when the file could not be written; the old file is then unchanged.
bool SaveGameRecordFile(const char* path, cGameRecord& record, std::string* error = nullptr);
// The same for any bytes, on a host path; creates the missing folders. The
// temporary file is "<file>.<process id>.tmp"; leftovers of that file from
// writers that were killed are removed first.
bool WriteFileReplacing(const std::string& hostPath, std::string_view bytes, std::string* error = nullptr);
// Removes the temporary files "<name>.<process id>.tmp" that writers killed in
// the middle of a save left in a folder (host path): those whose process is no
// longer running; with `onlyFor`, only the leftovers of that file name. Returns
// how many were removed.
int RemoveLeftoverTemporaries(const std::string& hostFolder, const std::string& onlyFor = std::string());

// The save time as the slot list shows it: "2024/03/05 09:07".
std::string SaveTimeText(const cSaveTime& t);
// The local time now, in the layout of the save time.
cSaveTime SaveTimeNow();

// Lives after a load: with infinite lives in the mode both counters 999999; a
// save made with infinite lives in a project that no longer has them starts
// with the mode's initial lives.
void ApplyLivesRule(cGameRecord& g, bool infiniteLives, int initialLives);

}  // namespace k4
