// The ten databases under "data\database\": animations and animation sets,
// chara bitmap exceptions, sword types, effects, chara and screen effects,
// pictures, sounds and music. Entry 0 of every table means "none".
// Each file: the version word, uint32 N, N records of the file's class.
#pragma once
#include <cstdint>
#include <string>

#include "base/guarded.h"
#include "data/record.h"

namespace k4 {

class cAnimeFrame : public cRecordOf<cAnimeFrame> {
 public:
  static constexpr const char* kClassName = "cAnimeFrame";
  int32_t nPattern = 0;
  int32_t nDuration = 0;   // tenths of a second
  int32_t bLoopMark = 0;   // 1: the animation loops back to this frame
  void Describe(cLayoutBuilder& b);
};

class cAnimeData : public cRecordOf<cAnimeData> {
 public:
  static constexpr const char* kClassName = "cAnimeData";
  int16_t nSheet = 0;       // from 55
  uint8_t nSheetKind = 0;   // from 55
  int16_t nOption = 0;      // from 55
  std::string szName;
  cGuardedVector<cAnimeFrame> vFrames;
  void Describe(cLayoutBuilder& b);
};

class cAnimeSetData : public cRecordOf<cAnimeSetData> {
 public:
  static constexpr const char* kClassName = "cAnimeSetData";
  int32_t nA1 = 0, nA2 = 0;
  int32_t nA3 = 0;          // from 119
  std::string szName;
  cGuardedVector<cAnimeData> vAnimes;   // in action order
  void Describe(cLayoutBuilder& b);
};

class cCharaExcData : public cRecordOf<cCharaExcData> {
 public:
  static constexpr const char* kClassName = "cCharaExcData";
  int32_t nE1 = 0;          // from 152
  int32_t nE2 = 0, nE3 = 0; // from 172
  std::string szName, szFile;
  void Describe(cLayoutBuilder& b);
  void Read(cRecordFile& file) override;
};

// The ten values of a sword frame, in their stored order: the frame's picture
// (its top-left corner in the sword type's picture, w × h), the mirror flags of
// the offsets (a swing of an owner facing right negates them), the placement
// (0 in front of the owner, 1 behind, 2 above, 3 below), the offsets, the size
// and the time in tenths of a second.
enum eSwordFrameValue : int {
  SWF_SOURCE_X = 0, SWF_SOURCE_Y = 1, SWF_MIRROR_X = 2, SWF_MIRROR_Y = 3, SWF_PLACE = 4,
  SWF_OFFSET_X = 5, SWF_OFFSET_Y = 6, SWF_WIDTH = 7, SWF_HEIGHT = 8, SWF_TIME = 9,
};

class cSwordFrame : public cRecordOf<cSwordFrame> {
 public:
  static constexpr const char* kClassName = "cSwordFrame";
  int32_t nF[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // the third and fourth from 138
  void Describe(cLayoutBuilder& b);
};

class cSwordTypeData : public cRecordOf<cSwordTypeData> {
 public:
  static constexpr const char* kClassName = "cSwordTypeData";
  int32_t nT1 = 0;          // from 151
  std::string szName, szFile, szFile2;
  cGuardedVector<cSwordFrame> vFrames;
  void Describe(cLayoutBuilder& b);
  void Read(cRecordFile& file) override;
};

class cEffectFrame : public cRecordOf<cEffectFrame> {
 public:
  static constexpr const char* kClassName = "cEffectFrame";
  int32_t nPattern = 0, nDuration = 0;
  void Describe(cLayoutBuilder& b);
};

class cEffectData : public cRecordOf<cEffectData> {
 public:
  static constexpr const char* kClassName = "cEffectData";
  int32_t nE1 = 0;          // from 151
  int32_t nE2 = 0, nE3 = 0, nE4 = 0;
  std::string szName, szFile;
  cGuardedVector<cEffectFrame> vFrames;
  void Describe(cLayoutBuilder& b);
  void Read(cRecordFile& file) override;
};

// Chara effects and screen effects: a kind and five parameters (the first the duration).
class cCharaEffectData : public cRecordOf<cCharaEffectData> {
 public:
  static constexpr const char* kClassName = "cCharaEffectData";
  int32_t nKind = 0;
  int32_t nParam[5] = {0, 0, 0, 0, 0};
  std::string szName;
  void Describe(cLayoutBuilder& b);
  void Read(cRecordFile& file) override;
};

class cScrEffectData : public cRecordOf<cScrEffectData> {
 public:
  static constexpr const char* kClassName = "cScrEffectData";
  int32_t nKind = 0;
  int32_t nParam[5] = {0, 0, 0, 0, 0};
  std::string szName;
  void Describe(cLayoutBuilder& b);
  void Read(cRecordFile& file) override;
};

// Pictures, sounds and music: one number and a file.
template <const char* Name>
class cFileEntryData : public cRecordOf<cFileEntryData<Name>> {
 public:
  static constexpr const char* kClassName = Name;
  int32_t nValue = 0;       // from 151
  std::string szName, szFile;
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nValue), 151);
    b.String(K4_F(szName));
    b.String(K4_F(szFile));
  }
  void Read(cRecordFile& file) override {
    cRecord::Read(file);
    if (g_dwFileVersion < 153) nValue = 0;
  }
};
inline constexpr char kPictureName[] = "cPictureData";
inline constexpr char kSoundName[] = "cSoundData";
inline constexpr char kBgmName[] = "cBgmData";
using cPictureData = cFileEntryData<kPictureName>;
using cSoundData = cFileEntryData<kSoundName>;
using cBgmData = cFileEntryData<kBgmName>;

enum class eDatabase { AnimeSet, Anime, CharaExc, SwordType, Effect, CharaEffect, ScrEffect, Picture, Sound, Bgm, Count };

// One step of a derived timeline. Terminators: pattern -2 "stop", -4 "loop".
struct cTimelineStep {
  int32_t nPattern = 0;
  int32_t nFrames = 0;     // duration in frames (tenths of a second × 6)
  int32_t bLoop = 0;       // set from the first frame marked as loop start onwards
  bool operator==(const cTimelineStep&) const = default;
};
constexpr int32_t TIMELINE_STOP = -2;
constexpr int32_t TIMELINE_LOOP = -4;

struct cDatabases {
  cGuardedVector<cAnimeSetData> vAnimeSets;
  cGuardedVector<cAnimeData> vAnimes;
  cGuardedVector<cCharaExcData> vCharaExcs;
  cGuardedVector<cSwordTypeData> vSwordTypes;
  cGuardedVector<cEffectData> vEffects;
  cGuardedVector<cCharaEffectData> vCharaEffects;
  cGuardedVector<cScrEffectData> vScrEffects;
  cGuardedVector<cPictureData> vPictures;
  cGuardedVector<cSoundData> vSounds;
  cGuardedVector<cBgmData> vBgms;
  // Derived after loading (BuildDatabaseTables).
  cGuardedVector<cGuardedVector<cTimelineStep>> vAnimeTimelines;
  cGuardedVector<cGuardedVector<cTimelineStep>> vEffectTimelines;
  bool bLoaded = false;
};
extern cDatabases g_db;

// Path of database kind k ("data\database\AnimeSet.dat" ...) and its file name.
const char* DatabasePath(eDatabase k);
const char* DatabaseFileName(eDatabase k);
// Number of entries of a loaded database; -1 before the databases are loaded
// (readers then leave references alone).
int DatabaseSize(eDatabase k);

// Reads the ten databases in their fixed order into db. On the first file that
// cannot be read: reports "%s のロードに失敗！" with its path (error box) and
// returns false.
bool LoadDatabases(cDatabases& db = g_db);
// CR removal, entry 0 of the chara and screen effects, the timelines.
void BuildDatabaseTables(cDatabases& db = g_db);
// Timeline of one animation (index 0: the stop timeline of "none").
cGuardedVector<cTimelineStep> BuildAnimeTimeline(const cAnimeData& anime, bool isNone);

// Reads/writes one database file held in memory (tools, tests, fuzzing).
bool ReadDatabaseBytes(eDatabase k, std::string_view bytes, cDatabases& db, std::string* problem = nullptr);
std::string WriteDatabaseBytes(eDatabase k, cDatabases& db);

}  // namespace k4
