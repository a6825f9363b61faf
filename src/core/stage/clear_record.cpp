/*
 * Writes a clear into the game record and keeps nBestTotal in step by adding only the improvement
 * over the earlier best. StoryClear finds its result by stage path, ChallengeClear by stage
 * number, and the latter also saves the challenge file. StartNextLoop resets the map progress but
 * leaves the best results alone.
 */
#include "stage/clear_record.h"

#include <algorithm>

#include "base/log.h"
#include "base/sjis.h"
#include "data/game_record.h"
#include "data/save_files.h"
#include "data/world_map_data.h"

namespace k4 {

void CommitStoryResult(cGameRecord& g, const std::string& stagePath, int score) {
  for (auto& r : g.vStoryResults.raw()) {
    if (r.szStagePath != stagePath) continue;
    if (r.nBestScore >= score) return;
    // Going from 300 to 500 adds 200, so the total counts each path once.
    g.nBestTotal += score - r.nBestScore;
    r.nBestScore = score;
    return;
  }
  cStoryResult r;
  r.szStagePath = stagePath;
  r.nBestScore = score;
  g.vStoryResults.push_back(r);
  g.nBestTotal += score;
}

void StoryClear(cGameRecord& g) {
  if (g.vClearFlags.InRange(g.nStageNo)) g.vClearFlags[g.nStageNo] = 1;
  CommitStoryResult(g, g.szStagePath, g.nTotalScore);
}

void ChallengeClear(cGameRecord& g, int challengeCount) {
  // Stage numbers start at 1 here, list entries at 0.
  const int index = g.nStageNo - 1;
  if (g.vChallenges.InRange(index)) {
    cChallengeResult& r = g.vChallenges[index];
    r.bCleared = 1;
    if (g.nTotalScore > r.nBestScore) {
      g.nBestTotal += g.nTotalScore - r.nBestScore;
      r.nBestScore = g.nTotalScore;
    }
  }
  // Clearing stage 5 of 10 opens 6; clearing 5 of 5 stays at 5. Replaying an earlier stage never
  // lowers the value.
  if (g.nStageNo >= g.nChallengeOpen) g.nChallengeOpen = std::min(g.nStageNo + 1, std::max(challengeCount, 1));
  // The old file stays whole when the new one cannot be written; the player is told.
  std::string why;
  if (!SaveGameRecordFile(CHALLENGE_FILE, g, &why)) {
    ReportLog("%s : %s", CHALLENGE_FILE, why.c_str());
    ErrorBoxF(SJ("セーブに失敗しました！\n%s"), why.c_str());
  }
}

void StartNextLoop(cGameRecord& g) {
  ++g.nLoopCount;
  for (auto& f : g.vClearFlags.raw()) f = 0;
  if (g.vClearFlags.size() > 0) g.vClearFlags[0] = 1;
  g.nMapX = g_worldMap.nStartX;
  g.nMapY = g_worldMap.nStartY;
}

}  // namespace k4
