// The stage file ("*.stg4_NNN"): the stage record with its settings, its
// palettes of block, chara and item definitions, the placed objects, the
// backgrounds and bitmap names, and the trailer word 123456789.
#pragma once
#include <cstdint>
#include <string>

#include "base/guarded.h"
#include "data/record.h"
#include "data/flow_records.h"

namespace k4 {

constexpr uint32_t STAGE_TRAILER = 123456789;

class cBlockData;
class cCharaData;
class cItemData;
// The palettes and placed objects read from a file take their memory from the
// file's pool too (see cListAllocator).
template <> struct cGuardedStorage<cBlockData> : cPooledStorage<cBlockData> {};
template <> struct cGuardedStorage<cCharaData> : cPooledStorage<cCharaData> {};
template <> struct cGuardedStorage<cItemData> : cPooledStorage<cItemData> {};

// The inherit flags of a block, chara or item: which attribute groups come from
// the template. Held inside the record, with room for the flags of current
// files (blocks 11, items 13, charas 37); older or newer counts go to the heap.
template <size_t N>
using cInheritFlagsOf = cGuardedSmallVector<uint8_t, N>;
// Upper bound of the collision sub-steps per frame derived from the hit-test level.
constexpr int kMaxSubSteps = 100;

// Deletion and activity ranges (margins in cells).
class cRangeData : public cRecordOf<cRangeData> {
 public:
  static constexpr const char* kClassName = "cRangeData";
  int32_t bLeft = 0, bRight = 0, bTop = 0, bBottom = 0;
  int32_t nLeft = 0, nRight = 0, nTop = 0, nBottom = 0;
  void Describe(cLayoutBuilder& b);
};

// A block definition (palette entry) or a placed block.
class cBlockData : public cRecordOf<cBlockData> {
 public:
  static constexpr const char* kClassName = "cBlockData";
  static constexpr int kInheritFlags = 11;
  uint8_t nTemplateTable = 0;   // 0 none, 1 common palette, 2 stage palette
  int16_t nTemplateIndex = 0;
  uint8_t nCondMode = 0;
  uint8_t bCondLatch = 0;
  int16_t nGraphic = 0;
  uint8_t nGraphicKind = 0;
  int16_t nGraphicOption = 0;
  uint8_t nLayer = 0;
  uint8_t bInvisible = 0;
  uint8_t bOverlay = 0;
  int16_t nOverlayIndex = 0;
  uint8_t nProperty = 0;        // 0 no collision, 1 solid, 2 solid and deadly
  uint8_t nPassForce = 0;
  uint8_t nEffect = 0;
  int32_t nEffectValue = 0;
  uint8_t nItemTable = 0;
  int16_t nItemIndex = 0;
  uint8_t bSummonProof = 0;
  int16_t nX = 0, nY = 0;  // (read after the name; kept here, where they fill a gap)
  std::string szName;
  cInheritFlagsOf<16> vInherit = cInheritFlagsOf<16>(kInheritFlags, 0);
  cGuardedVector<cFlowCond> vConds;

  template <class B>
  void Describe(B& b);
  void Read(cRecordFile& file) override;
  void SetNone();   // the "none" definition of palette entry 0
};

// A chara definition or a placed chara. Fields nS03..nS53 are the chara's
// properties in file order (named where the runtime gives them a role).
class cCharaData : public cRecordOf<cCharaData> {
 public:
  static constexpr const char* kClassName = "cCharaData";
  static constexpr int kInheritFlags = 37;
  uint8_t nTemplateTable = 0;
  int16_t nTemplateIndex = 0;
  uint8_t nS03 = 0, nS04 = 0;
  uint8_t nFacing = 0;           // 5: 0 left, 1 right
  uint8_t nS06 = 0;
  int16_t nS07 = 0, nS08 = 0, nS09 = 0, nS10 = 0;
  uint8_t nS11 = 0, nS12 = 0;
  int16_t nGraphic = 0;          // 13
  uint8_t nGraphicKind = 0;      // 14
  int16_t nGraphicOption = 0;    // 15
  int16_t nAnimeSet = 0;         // 16
  uint8_t nZ = 0;                // 17
  uint8_t bTransparent = 0;      // 18
  int16_t nS19 = 0;
  uint8_t nS20 = 0;              // from 196
  uint8_t nS21 = 0;
  int16_t nS22 = 0;
  uint8_t nS23 = 0;              // from 196
  uint8_t bMark = 0;             // 24
  int16_t nMark = 0;             // 25
  uint8_t nOperator = 0;         // 26: 0 player, 1 computer
  uint8_t nPlayer = 0;           // 27
  uint8_t nForce = 0;            // 28
  uint8_t nCharaID = 0;          // 29
  uint8_t nFlying = 0;           // 30
  uint8_t bFixedFacing = 0;      // 31
  uint8_t nInvincible = 0;       // 32
  uint8_t nS33 = 0;              // from 285
  uint8_t bBlockChara = 0;       // 34
  uint8_t nScale = 0;            // 35
  uint8_t bSyncAutoScroll = 0;   // 36, from 210
  uint8_t nLightMask = 0;        // 37
  uint8_t nSight = 0;            // 38
  int32_t nMaxHP = 0;            // 39
  int32_t nMaxSP = 0;            // 40
  int16_t nStopEase = 0;         // 41
  uint8_t nHitBoxKind = 0;       // 42, from 201
  int32_t nRamPower = 0;         // 43
  uint8_t nRamImpact = 0;        // 44
  int16_t nRamEffect = 0;        // 45: hit effect shown where its touch hurts
  int32_t nDefence = 0;          // 46, from 168
  uint8_t nImpactResist = 0;     // 47
  int32_t nScore = 0;            // 48
  uint8_t nS49 = 0;
  uint8_t bWakeGroup = 0;        // 50
  int16_t nWakeGroup = 0;        // 51
  uint8_t nWakeRange = 0;        // 52
  uint8_t nWakeMode = 0;         // 53
  std::string szName;
  int16_t nX = 0, nY = 0;
  int32_t nCarriedItem = 0;     // the placed item it carries: index + 1 (0 none)
  cInheritFlagsOf<40> vInherit = cInheritFlagsOf<40>(kInheritFlags, 0);
  cGuardedVector<cFlowCond> vConds;
  cGuardedVector<cFlow> vFlows;

  template <class B>
  void Describe(B& b);
  void Read(cRecordFile& file) override;
  void SetNone();
};

// An item definition or a placed item.
class cItemData : public cRecordOf<cItemData> {
 public:
  static constexpr const char* kClassName = "cItemData";
  static constexpr int kInheritFlags = 13;
  uint8_t nTemplateTable = 0;
  int16_t nTemplateIndex = 0;
  uint8_t nCondMode = 0;         // 3: appearance conditions, 0 all, 1 any
  uint8_t bCondLatch = 0;        // 4: once held, they hold for good
  int16_t nOffsetX = 0;          // 5: pixels added to the place on the cell
  int16_t nOffsetY = 0;          // 6
  int16_t nGraphic = 0;          // 7
  uint8_t nGraphicKind = 0;      // 8
  int16_t nGraphicOption = 0;    // 9
  uint8_t nZ = 0;                // 10: drawing layer
  uint8_t nGetKind = 0;          // 11: 0 taken once, 1 again after leaving it, 2 never
  uint8_t nBlend = 0;            // 12: drawing: 0 keyed copy, 1 translucent
  int16_t nS13 = 0;
  uint8_t bNotice = 0;           // 14: pick-up notice over the hero
  uint8_t nS15 = 0;
  uint8_t nScale = 0;            // 16
  int16_t nSound = 0;            // 17
  int16_t nX = 0, nY = 0;  // (read after the name; kept here, where they fill a gap)
  std::string szName;
  cInheritFlagsOf<16> vInherit = cInheritFlagsOf<16>(kInheritFlags, 0);
  cGuardedVector<cFlowCond> vConds;
  cGuardedVector<cCommand> vEffects;

  template <class B>
  void Describe(B& b);
  void Read(cRecordFile& file) override;
  void SetNone();
};

class cBackData : public cRecordOf<cBackData> {
 public:
  static constexpr const char* kClassName = "cBackData";
  int32_t nB01 = 0;              // from 62
  int32_t nB02 = 0, nB03 = 0, nB04 = 0;
  double dB05 = 0, dB06 = 0;     // from 61
  int32_t nB07 = 0, nB08 = 0;    // from 61
  double dB09 = 0, dB10 = 0;     // from 62
  std::string szFile;
  void Describe(cLayoutBuilder& b);
};

class cBitmapName : public cRecordOf<cBitmapName> {
 public:
  static constexpr const char* kClassName = "cBitmapName";
  std::string szFile;
  void Describe(cLayoutBuilder& b) { b.String(K4_F(szFile)); }
};

// The stage record: the whole stage file.
class cStageData : public cRecordOf<cStageData> {
 public:
  static constexpr const char* kClassName = "cStageData";
  int32_t nWidth = 0, nReserved2 = 0, nReserved3 = 0, nHeight = 0;
  int32_t bXStartLimit = 0, bXEndLimit = 0, bYStartLimit = 0, bYEndLimit = 0;
  int32_t nXFirst = 0, nXLast = 0, nYFirst = 0, nYLast = 0;
  int32_t nFrameRate = 0, bTimeLimit = 0, nTimeLimit = 0, nTimeWarning = 0;
  int32_t nXScrollMode = 0, nYScrollMode = 0, nXAutoSpeed = 0, nYAutoSpeed = 0;
  double dGravity = 0;
  int32_t nHitLevel = 0, nShotHitLevel = 0, nBgm = 0;
  int32_t nBgmOption = 1;        // from 166
  int32_t bKeepBgm = 0;          // from 199
  int32_t bLayers = 0, bTakeStatus = 0, bHandStatus = 0;
  int32_t bShowStatus = 1;       // from 183
  int32_t bAutoAdvance = 0;      // from 184
  int32_t bStartBanner = 0;
  int32_t bStartBanner2 = 0;     // from 225
  int32_t bClearBanner = 0, bGameOverBanner = 0;
  int32_t nHeroCellWWalk = 16, nHeroCellHWalk = 24, nHeroCellWFly = 16, nHeroCellHFly = 16;  // from 200
  int32_t nHeroBoxW0Walk = 0, nHeroBoxH0Walk = 0;
  int32_t nHeroBoxW0Fly = 0, nHeroBoxH0Fly = 0;  // from 155
  int32_t nHeroBoxW1 = 0, nHeroBoxH1 = 0, nHeroRect2W = 0, nHeroRect2H = 0;
  int32_t bHeroCellBottomWalk = 1, bHeroCellBottomFly = 0;  // from 200
  int32_t nHeroAlignWalk = 0, nHeroAlignFly = 0;            // from 155
  int32_t nHeroBoxShow = 0;                                 // from 200
  int32_t nHeroTouchShow = 0, nHeroRect1Show = 0, nHeroRect2Show = 0;
  int32_t nHeroBoxColor = 5;                                // from 200
  int32_t nHeroTouchColor = 0, nHeroRect1Color = 0, nHeroRect2Color = 0;
  int32_t nCharaCellWWalk = 16, nCharaCellHWalk = 30, nCharaCellWFly = 16, nCharaCellHFly = 30;  // from 200
  int32_t nCharaBoxW0Walk = 0, nCharaBoxH0Walk = 0;
  int32_t nCharaBoxW0Fly = 0, nCharaBoxH0Fly = 0;           // from 155
  int32_t nCharaBoxW1 = 0, nCharaBoxH1 = 0;
  int32_t bCharaCellBottomWalk = 1, bCharaCellBottomFly = 1;  // from 200
  int32_t nCharaAlignWalk = 0, nCharaAlignFly = 0;          // from 155
  int32_t nItemHitW = 0, nItemHitH = 0;
  int32_t nHeroBoxW2 = 0, nHeroBoxH2 = 0;
  int32_t nHeroShotW = 0, nHeroShotH = 0;    // hit box of the shots of player-operated firers (0: 16)
  int32_t nCharaBoxW2 = 0, nCharaBoxH2 = 0;
  int32_t nCharaShotW = 0, nCharaShotH = 0;  // hit box of the shots of computer firers (0: 16)
  int32_t nHitSetting84 = 0;
  int32_t nScrollExtX = 0, nScrollExtY = 0;
  // Derived from the hit-test level (recomputed by Normalise).
  int32_t nSubSteps = 1;
  double dSubSteps = 1, dSubSteps2 = 1, dSpeedLimit = 6, dGravityStep = 0, dSpeedLimitStep = 6;
  int32_t nSubSteps8 = 8;
  int32_t bOnScreenCollide = 0;
  int32_t nHeroGuardFrames = 0, nHeroInvFrames = 0, nCharaGuardFrames = 0, nCharaInvFrames = 0;
  std::string szName;

  cGuardedVector<int32_t> vOptions = cGuardedVector<int32_t>(5, 0);
  cRangeData rCharaDelete, rBlockCharaDelete, rItemDelete, rActiveA, rActiveB;
  cGuardedVector<cBlockData> vBlockPalette;
  cGuardedVector<cCharaData> vCharaPalette;
  cGuardedVector<cItemData> vItemPalette;
  cGuardedVector<cBlockData> vBlocks;
  cGuardedVector<cCharaData> vCharas;
  cGuardedVector<cItemData> vItems;
  cGuardedVector<cBackData> vBacks;
  cGuardedVector<cBitmapName> vBitmaps;

  // Not stored: sub-steps per tenth of a second (6n).
  int32_t nSubStepsPerTenth = 6;

  cStageData();
  void Describe(cLayoutBuilder& b);
  void Read(cRecordFile& file) override;
  void Write(cRecordFile& file) override;
  // Clamps, derived values, the music number and the two-entry palettes.
  void Normalise();
};

// Palette helpers shared with the common palette.
void ResetPaletteEntryZero(cGuardedVector<cBlockData>& blocks, cGuardedVector<cCharaData>& charas,
                           cGuardedVector<cItemData>& items);
void ExtendPalettes(cGuardedVector<cBlockData>& blocks, cGuardedVector<cCharaData>& charas,
                    cGuardedVector<cItemData>& items);

class cCommonPalette;
// Copies the attribute groups whose inherit flag is set from each object's
// template: first the stage palette entries, then the placed objects. A template
// index outside its palette clears the link (table and index 0) and copies nothing.
void ApplyInheritance(cStageData& stage, const cCommonPalette& common);

// The check before a stage is loaded for play: a file of version 174 or later
// must end with the trailer word. False: "ステージファイル %s が破損しています！"
// has been reported (error box) and the close requested. A file that cannot be
// opened passes (its load then fails).
bool CheckStageIntegrity(const char* path);

// The loaded stage: the working copy the stage runtime starts from.
extern cStageData g_stageData;
// Integrity check, read, inheritance from the common palette. False on failure
// (the reason is in the report log).
bool LoadStage(const char* resolvedStagePath, cStageData& out);

}  // namespace k4
