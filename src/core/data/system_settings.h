// The project's System settings ("data\System.dat"): game title, menu texts and
// menus, per-mode life and ranking tables, menu music, system sounds, display and
// colour options, compatibility switches and the "System.ini" key table. Loaded
// once at start-up and only read afterwards.
#pragma once
#include <cstdint>
#include <string>

#include "data/record.h"
#include "data/string_list.h"

namespace k4 {

// One entry of a menu: shown or not, and its label.
class cMenuItem : public cRecordOf<cMenuItem> {
 public:
  static constexpr const char* kClassName = "cMenuItem";
  int32_t bEnabled = 1;
  std::string szText;
  cMenuItem() = default;
  cMenuItem(int32_t enabled, std::string text) : bEnabled(enabled), szText(std::move(text)) {}
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(bEnabled));
    b.String(K4_F(szText));
  }
};

// Ranking of one play mode: on or off, and one switch per ranking genre.
class cRankMode : public cRecordOf<cRankMode> {
 public:
  static constexpr const char* kClassName = "cRankMode";
  int32_t bRankingOn = 1;
  cGuardedVector<uint8_t> vGenreOn{1, 1, 1, 1, 1};
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(bRankingOn));
    b.PodList(K4_F(vGenreOn));
  }
};

// One "System.ini" key: its name and default. The meaning is bound to the position.
class cIniKey : public cRecordOf<cIniKey> {
 public:
  static constexpr const char* kClassName = "cIniKey";
  int32_t nKind = 0;
  int32_t nDefault = 0;
  std::string szName;
  std::string szDefaultText;  // used by the text key FreeStage
  cIniKey() = default;
  cIniKey(std::string name, int32_t def, std::string text = {})
      : nDefault(def), szName(std::move(name)), szDefaultText(std::move(text)) {}
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(nKind));
    b.Field(K4_F(nDefault));
    b.String(K4_F(szName));
    b.String(K4_F(szDefaultText));
  }
};

// One item of the stage's status bar.
class cStatusItem : public cRecordOf<cStatusItem> {
 public:
  static constexpr const char* kClassName = "cStatusItem";
  int32_t bShown = 1;
  int32_t bIcon = 1;          // icon instead of the label
  int32_t nExtraWidth = 0;
  int32_t bShowNumber = 0;    // HP and SP: the value in the small font as well
  int32_t nLowThreshold = 0;  // gauge drawn from its low row at or below this
  int32_t bLowPercent = 0;    // 1: the threshold is a percentage of the maximum
  std::string szLabel;
  cStatusItem() = default;
  cStatusItem(std::string label, int32_t extraWidth) : nExtraWidth(extraWidth), szLabel(std::move(label)) {}
  void Describe(cLayoutBuilder& b) {
    b.Field(K4_F(bShown));
    b.Field(K4_F(bIcon));
    b.Field(K4_F(nExtraWidth));
    b.Field(K4_F(bShowNumber), 204);
    b.Field(K4_F(nLowThreshold), 587);
    b.Field(K4_F(bLowPercent), 587);
    b.String(K4_F(szLabel));
  }
};

// Play modes of the per-mode tables.
enum ePlayModeIndex { PLAYMODE_STORY = 0, PLAYMODE_CHALLENGE = 1, PLAYMODE_FREE = 2, PLAYMODE_REPLAY = 3 };

// Indices of the message texts (list L7).
enum eSystemText {
  STXT_WORLD = 0, STXT_STAGE, STXT_SCORE, STXT_HIGHSCORE, STXT_TOTALSCORE,
  STXT_GENRE_FIRST = 5,  // 5-9: ranking genre labels
  STXT_ENTER_YES = 10, STXT_ENTER_NO, STXT_SAVE_YES, STXT_SAVE_NO, STXT_AUTOSAVE_ON, STXT_AUTOSAVE_OFF,
  STXT_NO_SAVE_SLOT, STXT_TOTITLE_YES, STXT_TOTITLE_NO, STXT_PAUSE_QUIT, STXT_PAUSE_CONTINUE, STXT_PAUSE_RETRY,
  STXT_FAIL_RETRY, STXT_FAIL_TOMAP, STXT_GENRE_HINT, STXT_PROMPT_TITLE, STXT_PROMPT_END, STXT_RANK_F3,
  STXT_COUNT = 28
};

inline constexpr int SYSTEM_CARRY_VALUES = 25;
inline constexpr int SYSTEM_SOUNDS = 17;
inline constexpr int SYSTEM_FONT_FACES = 122;

class cSystemSettings : public cRecordOf<cSystemSettings> {
 public:
  static constexpr const char* kClassName = "cSystemSettings";

  std::string szTitle;  // window caption, start-dialog caption

  int32_t bExtraLives = 0;                // 185: extra lives by total score
  int32_t nExtraLifeInterval = 100;
  int32_t bHideStageOnPause = 1;
  int32_t nFontSwitchA = 0;
  int32_t nFontFace = 60;                 // 205: index into FontFaceName
  int32_t nFontSwitchB = 0;               // 170
  int32_t bKeepDebugFlows = 0;            // 113
  int32_t bReplayRecording = 1;           // 184
  int32_t bTitleMenuPicture = 1;          // 157
  int32_t bStoryKeepLives = 1;
  int32_t bStoryFailureMenu = 1;          // 191
  int32_t bMapShowLives = 1;              // 191
  int32_t nChallengeCount = 40;
  int32_t bAllChallengesOpen = 1;
  int32_t bMapShowBestScore = 1;          // 167
  int32_t bMapMenuShowTotal = 1;          // 167
  int32_t bStoryCommitVariables = 1;      // 188
  int32_t bStoryRetryWhenCleared = 1;     // 224
  int32_t bChallengeShowBest = 1;         // 167
  int32_t bChallengeShowTotal = 1;        // 167
  int32_t bChallengeCommitVariables = 1;  // 188
  int32_t bChallengeRetryWhenCleared = 1; // 224
  int32_t bFreeCommitVariables = 1;       // 188
  int32_t bCommandLineCommitVariables = 0;// 192
  int32_t bFullColor = 0;                 // 187: 24-bit pictures, no palette
  uint8_t nTransRed = 0;                  // 187: transparent colour of full-colour pictures
  uint8_t nTransGreen = 0;
  uint8_t nTransBlue = 0;
  int32_t bOldSubStepSpeed = 0;           // 214
  int32_t nScaleReplaceRule = 0;          // 261
  int32_t bDeathPlays = 0;                // 272
  int32_t nCharaDrawOption = 0;           // 287
  int32_t nColorAnimSpeed = 16;           // 515
  int32_t bColorAnim = 0;                 // 289
  int32_t bMultiTrigger = 0;              // 525
  int32_t bOldEdgeOffsets = 0;            // 555
  int32_t bStrictSummonProtect = 0;       // 637
  int32_t bOldKeyGapSearch = 0;           // 669
  int32_t bLandWhileRising = 0;           // 677
  int32_t bKeepNegativeDuration = 0;      // 695
  int32_t bCompat696 = 0;                 // 696 (carried)
  int32_t bPreStartAllCharas = 0;         // 697
  int32_t bDiagonalWarpSides = 0;         // 721
  int32_t nD3DFullDepth = 0;              // 670: 0 -> 32, 1 -> 16
  int32_t nDDFullDepth = 2;               // 670: 0 -> 32, 1 -> 16, 2 -> 8

  cGuardedVector<uint8_t> vCarryOver;          // L1
  cGuardedVector<uint8_t> vCarryReset;         // L2 (501)
  cGuardedVector<cStatusItem> vStatusItems;    // L3
  cGuardedVector<int32_t> vInitialLives;       // L4
  cGuardedVector<int32_t> vInfiniteLives;      // L5 (191)
  cGuardedVector<cRankMode> vRankModes;        // L6 (186)
  cStringList vTexts;                          // L7
  cStringList vSystemSounds;                   // L8
  cGuardedVector<int32_t> vMenuMusic;          // L9
  cGuardedVector<uint8_t> vMenuMusicMode;      // L10 (202)
  cGuardedVector<cMenuItem> vTitleMenu;        // L11
  cGuardedVector<cMenuItem> vMapMenu;          // L12
  cGuardedVector<cMenuItem> vOptionMenu;       // L13
  cStringList vRankingModeNames;               // L14 (674)
  cGuardedVector<cIniKey> vIniKeys;            // L15

  cSystemSettings();
  void Describe(cLayoutBuilder& b);
  void Setup(uint32_t version) override;
  void Read(cRecordFile& file) override;

  // Every value back to the defaults of a new project.
  void SetDefaults();
  // Menu music numbers that are not an index of the music database become 0.
  void ClampMenuMusic(int musicCount);

  // Accessors (guarded: a bad index is reported and falls back to entry 0).
  const std::string& Text(int index) const { return vTexts[index]; }
  const std::string& SystemSound(int index) const { return vSystemSounds[index]; }
  const std::string& RankingModeName(int mode) const { return vRankingModeNames[mode]; }
  int InitialLives(int playMode) const { return vInitialLives[playMode]; }
  bool InfiniteLives(int playMode) const { return vInfiniteLives[playMode] != 0; }
  const cRankMode& RankMode(int playMode) const { return vRankModes[playMode]; }
  bool RankingOn(int playMode) const { return vRankModes[playMode].bRankingOn != 0; }
  bool GenreOn(int playMode, int genre) const;
  int MenuMusic(int slot) const { return vMenuMusic[slot]; }
  int MenuMusicMode(int slot) const { return vMenuMusicMode[slot]; }
  const cMenuItem& TitleMenu(int index) const { return vTitleMenu[index]; }
  const cMenuItem& MapMenu(int index) const { return vMapMenu[index]; }
  const cMenuItem& OptionMenu(int index) const { return vOptionMenu[index]; }
  const cIniKey& IniKey(int position) const { return vIniKeys[position]; }
  bool CarryOver(int value) const { return vCarryOver[value] != 0; }
  bool CarryReset(int value) const { return vCarryReset[value] != 0; }
  const cStatusItem& StatusItem(int index) const { return vStatusItems[index]; }
  // Font face name of field nFontFace (CP932); an index outside the table gives the default face.
  const char* FontFaceName() const;
  // Full-colour transparent colour as 0x00RRGGBB.
  uint32_t TransparentRGB() const { return (uint32_t(nTransRed) << 16) | (uint32_t(nTransGreen) << 8) | nTransBlue; }

 private:
  void InitLists();
  void ApplyFixups(uint32_t fileVersion);
  int32_t m_nDiscarded = 0;  // the extra word of files of versions 221-259
};

// Font-name table (122 entries, CP932).
const char* FontFaceName(int index);

// The project's System settings, read at start-up.
extern cSystemSettings g_systemSettings;
// Back to a new project's settings (tests, and before a load).
void ResetSystemSettings();
// Start-up: reads the file into g_systemSettings and clamps the menu music to the
// music database size (musicCount < 0: not clamped). False when the file could not
// be opened or was damaged; the caller reports "%s の読み込みに失敗…".
bool LoadSystemSettings(const char* path, int musicCount);

}  // namespace k4
