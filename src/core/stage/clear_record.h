// What a stage clear books into the game record: the story clear (the stage's
// clear flag and its best result), the challenge clear (cleared mark, best
// score, the next challenge opened, the challenge file written) and the start
// of the next story loop.
#pragma once
#include <string>

namespace k4 {

class cGameRecord;

// The best story result under exactly this stage path becomes score when it is
// better (a new path is appended); nBestTotal follows the difference.
void CommitStoryResult(cGameRecord& g, const std::string& stagePath, int score);
// Clear flag of nStageNo, then CommitStoryResult(szStagePath, nTotalScore).
void StoryClear(cGameRecord& g);
// Challenge nStageNo cleared with nTotalScore; opens the next one (at most
// challengeCount) and writes the challenge file.
void ChallengeClear(cGameRecord& g, int challengeCount);
// "2周目へ突入": the loop count grows, the stage-clear flags are cleared (entry 0,
// the always-open start, stays set) and the hero goes back to the map's start cell.
void StartNextLoop(cGameRecord& g);

}  // namespace k4
