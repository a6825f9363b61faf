// The game record: progress of the game being played (stage and part, lives,
// scores, world-map position, stage-clear flags, game variables, the hero's
// carried status, story and challenge results). Story saves, the challenge file
// and replays store it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/record.h"
#include "data/stage.h"

namespace k4 {

inline constexpr int GAME_CARRY_VALUES = 25;
inline constexpr int GAME_CLEAR_FLAGS = 1000;
inline constexpr int GAME_VARIABLES = 256;
inline constexpr int32_t LIVES_INFINITE = 999999;

// The hero's status carried from one stage to the next.
class cCarriedStatus : public cRecordOf<cCarriedStatus> {
 public:
  static constexpr const char* kClassName = "cCarriedStatus";
  int32_t nHp = 0;          // carried value 11
  int32_t nSp = 0;          // 12
  int32_t nTimeLeft = 0;    // 22
  int32_t nLives = 0;       // 23
  int32_t nStageMusic = 0;  // 24
  cCharaData chara;         // the other carried values
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nHp));
    b.Field(K4_F(nSp));
    b.Field(K4_F(nTimeLeft));
    b.Field(K4_F(nLives));
    b.Field(K4_F(nStageMusic));
    b.Inline(K4_F(chara));
  }
};

// Best result of one story stage.
class cStoryResult : public cRecordOf<cStoryResult> {
 public:
  static constexpr const char* kClassName = "cStoryResult";
  int32_t nBestScore = 0;
  std::string szStagePath;
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nBestScore));
    b.String(K4_F(szStagePath));
  }
};

// Result of one challenge stage.
class cChallengeResult : public cRecordOf<cChallengeResult> {
 public:
  static constexpr const char* kClassName = "cChallengeResult";
  int32_t bCleared = 0;
  int32_t nBestScore = 0;
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(bCleared));
    b.Field(K4_F(nBestScore));
  }
};

// The save time, laid out as the Windows SYSTEMTIME (eight uint16).
struct cSaveTime {
  uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
  bool operator==(const cSaveTime&) const = default;
};

class cGameRecord : public cRecordOf<cGameRecord> {
 public:
  static constexpr const char* kClassName = "cGameRecord";

  int32_t bCarried = 0;
  int32_t nMapX = 0;
  int32_t nMapY = 0;
  int32_t nPlayedVariant = 0;
  int32_t nLoopCount = 0;
  std::string szStagePath;
  int32_t nStageNo = 0;
  int32_t nPartNo = 0;
  int32_t nLivesAtStart = 0;
  int32_t nLives = 0;
  int32_t nStageScore = 0;
  int32_t nTotalScore = 0;
  int32_t nBestTotal = 0;
  int32_t nSumTimeLeft = 0;
  int32_t nSumClearTime = 0;
  int32_t nSumHp = 0;            // 182
  int32_t nSumSp = 0;            // 182
  int32_t bMultiPart = 0;
  int32_t nStageMusic = 0;
  int32_t nStageMusicMode = 0;   // 166
  int32_t nMapFacing = 0;        // 194
  int32_t bBackFromStage = 0;    // 190
  int32_t nPrevMapX = 0;         // 191
  int32_t nPrevMapY = 0;         // 191
  int32_t nChallengeOpen = 1;
  int32_t nSaveSlot = -1;
  int32_t bAutoSave = 0;         // 169
  std::string szLastName = "aaa";
  int32_t bRankingVisible = 0;
  int32_t nRankGenre = 0;
  int32_t bEntryOverride = 0;    // 678
  int32_t nEntryX = 0;           // 678
  int32_t nEntryY = 0;           // 678
  int32_t nEntryMode = 0;        // 679

  cSaveTime stSaveTime;
  cGuardedVector<int32_t> vCarriedFlags;          // list 1 (501)
  cGuardedVector<cCarriedStatus> vCarried;        // list 2
  cGuardedVector<cStoryResult> vStoryResults;     // list 5
  cGuardedVector<cChallengeResult> vChallenges;   // list 6
  cGuardedVector<int32_t> vClearFlags;            // list 3
  cGuardedVector<int32_t> vVariables;             // list 4

  cGameRecord();
  void Describe(cLayoutBuilder& b);
  void Read(cRecordFile& file) override;

  // Every value back to a new game's (ResetGameRecord).
  void SetDefaults();
  // Keeps the record within the project: the hero cell inside the world map (else
  // its start cell), one challenge result per challenge stage, at most that many
  // challenges open. Run after every read and before every write.
  void ClampToProject(int mapWidth, int mapHeight, int mapStartX, int mapStartY, int challengeCount);
  // Problems a reader would meet (data tool's check).
  std::vector<std::string> Problems() const;
};

// The replay header: a copy of the game record taken at the start of an attempt.
class cReplayHeader : public cGameRecord {};

extern cGameRecord g_gameRecord;
void ResetGameRecord();

}  // namespace k4
