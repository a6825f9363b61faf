// Loading a stage file for play and preparing free play (also the free stage
// given on the command line).
#pragma once
#include <string>

namespace k4 {

class cStageData;
class cGameRecord;

// resolve: take the newest revision of path with extension "stg4". The trailer
// check, the load on thLoad, the hero check. replayCopy: receives the stage.
bool LoadStageForPlay(const std::string& path, bool resolve, cStageData* replayCopy = nullptr);
// The stage path as the game record stores it: cut after the base name and a
// "." ("abc-1.stg4_003" → "abc.", with the multi-part flag; "abc.stg4_003" → "abc.";
// no dot at all → empty).
void SetStagePath(cGameRecord& g, const std::string& path);
// Resets the game record for free play, loads the stage, sets lives and the stage path.
bool PrepareFreePlay(const std::string& path, bool fromDialog);
// The newest revision "<path>_NNN" of a stage path ("" when none exists). A path
// that already names an existing file is returned as it is.
std::string NewestStageRevision(const std::string& path);
// Start-up step of the free stage of the command line: resolves the newest
// revision, logs "「%s」の読み込みに失敗しました！" and clears the path when no
// file exists; otherwise prepares free play and asks for the stage scene.
// False when the preparation failed (start-up fails).
bool StartFreeStage(std::string& freeStagePath);

}  // namespace k4
