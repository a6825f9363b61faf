/*
 * Builds, loads, repairs and checks the record of a game in progress, and holds the one global
 * instance. The constructor is the single source of a new game's values, which SetDefaults and
 * ResetGameRecord reuse. Read fills in what older files lack. ClampToProject then fits the record
 * to the project's map and challenges, while Problems only reports and changes nothing.
 */
#include "data/game_record.h"

#include <algorithm>

#include "base/log.h"

namespace k4 {

cGameRecord g_gameRecord;

cGameRecord::cGameRecord() {
  vCarriedFlags = cGuardedVector<int32_t>(GAME_CARRY_VALUES, 0);
  // One carried status is the least a record should have; Problems reports an empty list.
  vCarried.resize(1);
  vClearFlags = cGuardedVector<int32_t>(GAME_CLEAR_FLAGS, 0);
  vClearFlags[0] = 1;
  vVariables = cGuardedVector<int32_t>(GAME_VARIABLES, 0);
  Setup(g_dwDataVersion);
}

void cGameRecord::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(bCarried));
  b.Field(K4_F(nMapX));
  b.Field(K4_F(nMapY));
  b.Field(K4_F(nPlayedVariant));
  b.Field(K4_F(nLoopCount));
  b.Field(K4_F(nStageNo));
  b.Field(K4_F(nPartNo));
  b.Field(K4_F(nLivesAtStart));
  b.Field(K4_F(nLives));
  b.Field(K4_F(nStageScore));
  b.Field(K4_F(nTotalScore));
  b.Field(K4_F(nBestTotal));
  b.Field(K4_F(nSumTimeLeft));
  b.Field(K4_F(nSumClearTime));
  b.Field(K4_F(nSumHp), 182);
  b.Field(K4_F(nSumSp), 182);
  b.Field(K4_F(bMultiPart));
  b.Field(K4_F(nStageMusic));
  b.Field(K4_F(nStageMusicMode), 166);
  b.Field(K4_F(nMapFacing), 194);
  b.Field(K4_F(bBackFromStage), 190);
  b.Field(K4_F(nPrevMapX), 191);
  b.Field(K4_F(nPrevMapY), 191);
  b.Field(K4_F(nChallengeOpen));
  b.Field(K4_F(nSaveSlot));
  b.Field(K4_F(bAutoSave), 169);
  b.Field(K4_F(bRankingVisible));
  b.Field(K4_F(nRankGenre));
  b.Field(K4_F(bEntryOverride), 678);
  b.Field(K4_F(nEntryX), 678);
  b.Field(K4_F(nEntryY), 678);
  b.Field(K4_F(nEntryMode), 679);
  b.String(K4_F(szStagePath));
  b.String(K4_F(szLastName));

  // The save time goes in as eight separate values, so each is named by hand.
  b.Value("wYear", stSaveTime.wYear);
  b.Value("wMonth", stSaveTime.wMonth);
  b.Value("wDayOfWeek", stSaveTime.wDayOfWeek);
  b.Value("wDay", stSaveTime.wDay);
  b.Value("wHour", stSaveTime.wHour);
  b.Value("wMinute", stSaveTime.wMinute);
  b.Value("wSecond", stSaveTime.wSecond);
  b.Value("wMilliseconds", stSaveTime.wMilliseconds);
  // The lists follow the order 1, 2, 5, 6, 3, 4 in the header's numbering, not the order of their
  // numbers.
  b.PodList(K4_F(vCarriedFlags), 501);
  b.RecordList(K4_F(vCarried));
  b.RecordList(K4_F(vStoryResults));
  b.RecordList(K4_F(vChallenges));
  b.PodList(K4_F(vClearFlags));
  b.PodList(K4_F(vVariables));
}

void cGameRecord::Read(cRecordFile& file) {
  cRecord::Read(file);
  const uint32_t v = g_dwFileVersion;
  if (v >= DATA_VERSION) return;
  // Old files get 1 here, although a new record starts with 0.
  if (v < 166) nStageMusicMode = 1;
  if (v < 169) bAutoSave = 0;
  if (v < 182) nSumHp = nSumSp = 0;
  if (v < 190) bBackFromStage = 0;
  if (v <= 190) nPrevMapX = nPrevMapY = 0;
  if (v < 194) nMapFacing = 0;
  // Up to version 500 all 25 flags count as set, whereas the constructor clears them.
  if (v <= 500) vCarriedFlags = cGuardedVector<int32_t>(GAME_CARRY_VALUES, 1);
}

// Assigning a fresh record also resets the strings and lists, not just the numbers.
void cGameRecord::SetDefaults() { *this = cGameRecord(); }

void cGameRecord::ClampToProject(int mapWidth, int mapHeight, int mapStartX, int mapStartY, int challengeCount) {
  // A negative cell (a damaged file) is as far off the map as one past its end.
  if (nMapX < 0 || nMapX >= mapWidth) nMapX = mapStartX;
  // Each axis is repaired alone: on a 50 by 50 map starting at (3, 4), cell (70, 5) becomes (3,
  // 5). The start cell itself is not tested, so callers must pass one inside the map.
  if (nMapY < 0 || nMapY >= mapHeight) nMapY = mapStartY;
  // Must precede the cast below, which would turn -1 into a huge size.
  if (challengeCount < 0) challengeCount = 0;
  // Shrinking drops the results at the end of the list.
  vChallenges.resize(static_cast<size_t>(challengeCount));
  // With no challenges, the new-game value of 1 drops to 0.
  if (nChallengeOpen > challengeCount) nChallengeOpen = challengeCount;
}

std::vector<std::string> cGameRecord::Problems() const {
  std::vector<std::string> out;
  if (vCarriedFlags.size() != GAME_CARRY_VALUES)
    out.push_back(StrPrintf("%d carried-value flags, expected %d", vCarriedFlags.size(), GAME_CARRY_VALUES));
  if (vCarried.empty()) out.push_back("no carried hero status entry");
  if (vClearFlags.size() != GAME_CLEAR_FLAGS)
    out.push_back(StrPrintf("%d stage-clear flags, expected %d", vClearFlags.size(), GAME_CLEAR_FLAGS));
  if (vVariables.size() != GAME_VARIABLES)
    out.push_back(StrPrintf("%d game variables, expected %d", vVariables.size(), GAME_VARIABLES));
  if (nStageNo < 0 || nStageNo >= GAME_CLEAR_FLAGS)
    out.push_back(StrPrintf("stage number %d outside 0..%d", nStageNo, GAME_CLEAR_FLAGS - 1));
  if (nSaveSlot < -1 || nSaveSlot > 98) out.push_back(StrPrintf("save slot %d outside -1..98", nSaveSlot));
  if (nRankGenre < 0 || nRankGenre > 4) out.push_back(StrPrintf("ranking genre %d outside 0..4", nRankGenre));
  // Only negative cells can be judged here, as the map's size is not known to the record.
  if (nMapX < 0 || nMapY < 0) out.push_back(StrPrintf("hero cell (%d, %d) is negative", nMapX, nMapY));
  return out;
}

void ResetGameRecord() { g_gameRecord.SetDefaults(); }

}  // namespace k4
