/*
 * Turns a stage file into a stage that is ready to play. LoadStage first has CheckStageIntegrity
 * look at the version and the last word, then reads into a fresh record, where each Read brings
 * older data up to the current layout, and Normalise recomputes the derived values.
 * ApplyInheritance then fills in attributes from templates, and only after that does the result
 * replace the caller's stage. The upgrade steps all depend on the global g_dwFileVersion, which
 * must hold the version of the file being read. The Describe methods fix the field order, and the
 * inherit groups further down refer to it by number.
 */
#include "data/stage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "data/common_palette.h"
#include "data/database.h"
#include "data/path.h"
#include "data/record_direct.h"

namespace k4 {

// The constructor runs Normalise, so this global already calls DatabaseSize during static
// initialisation, before main.
cStageData g_stageData;

namespace {
// Strictly older: Before(219) holds for a file of version 218 but not for one of 219.
bool Before(uint32_t v) { return g_dwFileVersion < v; }

// Graphic numbers of kind 3 moved up by one in version 219.
template <class T>
void ShiftKind3Graphic(T& r) {
  // The sum is formed as int and capped at 119 before it is narrowed: 50 becomes 51, while 118 and
  // 119 both end as 119.
  if (Before(219) && r.nGraphicKind == 3) r.nGraphic = static_cast<int16_t>(std::min<int>(r.nGraphic + 1, 119));
}

template <class Flags>
void InsertFlag(Flags& flags, size_t at, uint8_t value) {
  // Flags from the insert position on move up by one, which keeps them paired with their attribute
  // groups. In a list shorter than that position the new flag goes to the end.
  auto& v = flags.raw();
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(std::min(at, v.size())), value);
}
}  // namespace

// --- ranges, backgrounds ---------------------------------------------------------

void cRangeData::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(bLeft));
  // A file older than version 125 stores bLeft and the four margins, but none of the other three
  // switches.
  b.Field(K4_F(bRight), 125);
  b.Field(K4_F(bTop), 125);
  b.Field(K4_F(bBottom), 125);
  b.Field(K4_F(nLeft));
  b.Field(K4_F(nRight));
  b.Field(K4_F(nTop));
  b.Field(K4_F(nBottom));
}

void cBackData::Describe(cLayoutBuilder& b) {
  // The numbers arrived in two steps: before version 61 only nB02 to nB04 are stored, 61 adds dB05
  // to nB08, and 62 adds nB01 in front and dB09 and dB10 at the end.
  b.Field(K4_F(nB01), 62);
  b.Field(K4_F(nB02));
  b.Field(K4_F(nB03));
  b.Field(K4_F(nB04));
  b.Field(K4_F(dB05), 61);
  b.Field(K4_F(dB06), 61);
  b.Field(K4_F(nB07), 61);
  b.Field(K4_F(nB08), 61);
  b.Field(K4_F(dB09), 62);
  b.Field(K4_F(dB10), 62);
  b.String(K4_F(szFile));
}

// --- blocks --------------------------------------------------------------------

template <class B>
void cBlockData::Describe(B& b) {
  // The Field calls are counted from 1 by kBlockGroups, which makes nGraphic number 5 and
  // bSummonProof number 18. A field added or moved here shifts the numbers after it, so the groups
  // have to change with it. The name, the position and the lists lie outside the groups, so a
  // block keeps its own.
  b.Field(K4_F(nTemplateTable));
  b.Field(K4_F(nTemplateIndex));
  b.Field(K4_F(nCondMode));
  b.Field(K4_F(bCondLatch));
  b.Field(K4_F(nGraphic));
  b.Field(K4_F(nGraphicKind));
  b.Field(K4_F(nGraphicOption));
  b.Field(K4_F(nLayer));
  b.Field(K4_F(bInvisible));
  b.Field(K4_F(bOverlay));
  b.Field(K4_F(nOverlayIndex));
  b.Field(K4_F(nProperty));
  b.Field(K4_F(nPassForce));
  b.Field(K4_F(nEffect));
  b.Field(K4_F(nEffectValue));
  b.Field(K4_F(nItemTable));
  b.Field(K4_F(nItemIndex));
  b.Field(K4_F(bSummonProof));
  b.String(K4_F(szName));
  b.Value(K4_F(nX));
  b.Value(K4_F(nY));
  b.PodList(K4_F(vInherit));
  b.RecordList(K4_F(vConds));
}
// The template body exists only in this file, so other files that need the cLayoutBuilder version
// link against this instantiation.
template void cBlockData::Describe(cLayoutBuilder&);

void cBlockData::Read(cRecordFile& file) {
  ReadDirect(*this, file);
  // Data of the current version is already in its final form; the shift below would move its
  // graphic numbers a second time.
  if (g_dwFileVersion >= DATA_VERSION) return;
  ShiftKind3Graphic(*this);
}

void cBlockData::SetNone() {
  Reset();
  // The list keeps its length, but with its flags at 0 CopyGroups passes over each group.
  std::fill(vInherit.begin(), vInherit.end(), 0);
  nProperty = 1;
  nPassForce = 255;
  nGraphic = 0;
}

// --- charas --------------------------------------------------------------------

template <class B>
void cCharaData::Describe(B& b) {
  // The same numbering rule holds as for blocks: kCharaGroups counts these Field calls from 1, up
  // to nWakeMode as 53. The carried item, the conditions and the flows come after them and are not
  // inherited.
  b.Field(K4_F(nTemplateTable));
  b.Field(K4_F(nTemplateIndex));
  b.Field(K4_F(nS03));
  b.Field(K4_F(nS04));
  b.Field(K4_F(nFacing));
  b.Field(K4_F(nS06));
  b.Field(K4_F(nS07));
  b.Field(K4_F(nS08));
  b.Field(K4_F(nS09));
  b.Field(K4_F(nS10));
  b.Field(K4_F(nS11));
  b.Field(K4_F(nS12));
  b.Field(K4_F(nGraphic));
  b.Field(K4_F(nGraphicKind));
  b.Field(K4_F(nGraphicOption));
  b.Field(K4_F(nAnimeSet));
  b.Field(K4_F(nZ));
  b.Field(K4_F(bTransparent));
  b.Field(K4_F(nS19));
  b.Field(K4_F(nS20), 196);
  b.Field(K4_F(nS21));
  b.Field(K4_F(nS22));
  b.Field(K4_F(nS23), 196);
  b.Field(K4_F(bMark));
  b.Field(K4_F(nMark));
  b.Field(K4_F(nOperator));
  b.Field(K4_F(nPlayer));
  b.Field(K4_F(nForce));
  b.Field(K4_F(nCharaID));
  b.Field(K4_F(nFlying));
  b.Field(K4_F(bFixedFacing));
  b.Field(K4_F(nInvincible));
  b.Field(K4_F(nS33), 285);
  b.Field(K4_F(bBlockChara));
  b.Field(K4_F(nScale));
  b.Field(K4_F(bSyncAutoScroll), 210);
  b.Field(K4_F(nLightMask));
  b.Field(K4_F(nSight));
  b.Field(K4_F(nMaxHP));
  b.Field(K4_F(nMaxSP));
  b.Field(K4_F(nStopEase));
  b.Field(K4_F(nHitBoxKind), 201);
  b.Field(K4_F(nRamPower));
  b.Field(K4_F(nRamImpact));
  b.Field(K4_F(nRamEffect));
  b.Field(K4_F(nDefence), 168);
  b.Field(K4_F(nImpactResist));
  b.Field(K4_F(nScore));
  b.Field(K4_F(nS49));
  b.Field(K4_F(bWakeGroup));
  b.Field(K4_F(nWakeGroup));
  b.Field(K4_F(nWakeRange));
  b.Field(K4_F(nWakeMode));
  b.String(K4_F(szName));
  b.Value(K4_F(nX));
  b.Value(K4_F(nY));
  b.Value(K4_F(nCarriedItem));
  b.PodList(K4_F(vInherit));
  b.RecordList(K4_F(vConds));
  b.RecordList(K4_F(vFlows));
}
template void cCharaData::Describe(cLayoutBuilder&);

void cCharaData::Read(cRecordFile& file) {
  ReadDirect(*this, file);
  // This stands ahead of the version test, so files of the current version go through it too.
  RemoveDebugFlows(vFlows);
  if (g_dwFileVersion >= DATA_VERSION) return;
  // The three flag insertions run from the oldest change to the newest, and each position is valid
  // for the layout of its time. For a file of version 167 with a full list, the nDefence flag goes
  // in at 27, moves to 28 when the hit box flag enters at 24, and to 29 when the scroll flag
  // enters at 21. Those are the places of fields 46, 42 and 36 in kCharaGroups. Another order
  // would pair flags with the wrong groups.
  if (g_dwFileVersion <= 167) {
    nDefence = 0;
    // The value 1 means that a chara with a template takes the template's nDefence instead of the
    // 0 set above. The other two inserted flags are 0, so those attributes stay the chara's own.
    InsertFlag(vInherit, 27, 1);
  }
  // No flag is inserted for these two, nor for nS33 below, because they share a group with older
  // fields: 20 goes with 19, 23 with 21 and 22, and 33 with 32.
  if (Before(196)) nS20 = 0, nS23 = 0;
  if (g_dwFileVersion <= 200) {
    nHitBoxKind = 0;
    InsertFlag(vInherit, 24, 0);
  }
  // Makes room for a new kind 2: a stored 2 becomes 3, while 0 and 1 stay. It affects versions 201
  // to 205 only, since older files were set to 0 just above.
  if (Before(206) && nHitBoxKind > 1) ++nHitBoxKind;
  if (Before(210)) {
    bSyncAutoScroll = 0;
    InsertFlag(vInherit, 21, 0);
  }
  ShiftKind3Graphic(*this);
  if (Before(285)) nS33 = 1;
  // Pads a short list with "not inherited" up to 37 flags; a longer one is left alone.
  if (vInherit.size() < kInheritFlags) vInherit.resize(kInheritFlags, 0);
}

void cCharaData::SetNone() {
  Reset();
  // With the flags at 0, no attribute group of a template can overwrite the values set below.
  std::fill(vInherit.begin(), vInherit.end(), 0);
  nCarriedItem = 0;
  nGraphic = 0;
  nDefence = 0;
  nGraphicKind = 1;
  nS21 = 1;
  nOperator = 1;
  nForce = 1;
  bFixedFacing = 1;
  nScale = 1;
  nS49 = 1;
  nZ = 3;
  nMaxHP = 10;
  nStopEase = 10;
}

// --- items ---------------------------------------------------------------------

template <class B>
void cItemData::Describe(B& b) {
  // kItemGroups counts these fields from 1, which makes nGraphic number 7 and nSound number 17.
  b.Field(K4_F(nTemplateTable));
  b.Field(K4_F(nTemplateIndex));
  b.Field(K4_F(nCondMode));
  b.Field(K4_F(bCondLatch));
  b.Field(K4_F(nOffsetX));
  b.Field(K4_F(nOffsetY));
  b.Field(K4_F(nGraphic));
  b.Field(K4_F(nGraphicKind));
  b.Field(K4_F(nGraphicOption));
  b.Field(K4_F(nZ));
  b.Field(K4_F(nGetKind));
  b.Field(K4_F(nBlend));
  b.Field(K4_F(nS13));
  b.Field(K4_F(bNotice));
  b.Field(K4_F(nS15));
  b.Field(K4_F(nScale));
  b.Field(K4_F(nSound));
  b.String(K4_F(szName));
  b.Value(K4_F(nX));
  b.Value(K4_F(nY));
  b.PodList(K4_F(vInherit));
  b.RecordList(K4_F(vConds));
  b.RecordList(K4_F(vEffects));
}
template void cItemData::Describe(cLayoutBuilder&);

void cItemData::Read(cRecordFile& file) {
  ReadDirect(*this, file);
  // Both corrections come before the version test because they guard against bad values in a file
  // of any version.
  if (nScale < 1) nScale = 1;
  int sounds = DatabaseSize(eDatabase::Sound);
  // With 40 sounds, 39 is kept while 40 and -1 become 0. A negative database size skips the check
  // and leaves the number as stored.
  if (sounds >= 0 && (nSound < 0 || nSound >= sounds)) nSound = 0;
  if (g_dwFileVersion >= DATA_VERSION) return;
  ShiftKind3Graphic(*this);
}

void cItemData::SetNone() {
  Reset();
  std::fill(vInherit.begin(), vInherit.end(), 0);
  nGraphic = 0;
  nGraphicKind = 2;
  nZ = 6;
  bNotice = 1;
  nScale = 1;
}

// --- the stage record ----------------------------------------------------------

cStageData::cStageData() { Normalise(); }

void cStageData::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nWidth));
  b.Field(K4_F(nReserved2));
  b.Field(K4_F(nReserved3));
  b.Field(K4_F(nHeight));
  b.Field(K4_F(bXStartLimit));
  b.Field(K4_F(bXEndLimit));
  b.Field(K4_F(bYStartLimit));
  b.Field(K4_F(bYEndLimit));
  b.Field(K4_F(nXFirst));
  b.Field(K4_F(nXLast));
  b.Field(K4_F(nYFirst));
  b.Field(K4_F(nYLast));
  b.Field(K4_F(nFrameRate));
  b.Field(K4_F(bTimeLimit));
  b.Field(K4_F(nTimeLimit));
  b.Field(K4_F(nTimeWarning));
  b.Field(K4_F(nXScrollMode));
  b.Field(K4_F(nYScrollMode));
  b.Field(K4_F(nXAutoSpeed));
  b.Field(K4_F(nYAutoSpeed));
  b.Field(K4_F(dGravity));
  b.Field(K4_F(nHitLevel));
  b.Field(K4_F(nShotHitLevel));
  b.Field(K4_F(nBgm));
  b.Field(K4_F(nBgmOption), 166);
  b.Field(K4_F(bKeepBgm), 199);
  b.Field(K4_F(bLayers));
  b.Field(K4_F(bTakeStatus));
  b.Field(K4_F(bHandStatus));
  b.Field(K4_F(bShowStatus), 183);
  b.Field(K4_F(bAutoAdvance), 184);
  b.Field(K4_F(bStartBanner));
  b.Field(K4_F(bStartBanner2), 225);
  b.Field(K4_F(bClearBanner));
  b.Field(K4_F(bGameOverBanner));
  b.Field(K4_F(nHeroCellWWalk), 200);
  b.Field(K4_F(nHeroCellHWalk), 200);
  b.Field(K4_F(nHeroCellWFly), 200);
  b.Field(K4_F(nHeroCellHFly), 200);
  b.Field(K4_F(nHeroBoxW0Walk));
  b.Field(K4_F(nHeroBoxH0Walk));
  b.Field(K4_F(nHeroBoxW0Fly), 155);
  b.Field(K4_F(nHeroBoxH0Fly), 155);
  b.Field(K4_F(nHeroBoxW1));
  b.Field(K4_F(nHeroBoxH1));
  b.Field(K4_F(nHeroRect2W));
  b.Field(K4_F(nHeroRect2H));
  b.Field(K4_F(bHeroCellBottomWalk), 200);
  b.Field(K4_F(bHeroCellBottomFly), 200);
  b.Field(K4_F(nHeroAlignWalk), 155);
  b.Field(K4_F(nHeroAlignFly), 155);
  b.Field(K4_F(nHeroBoxShow), 200);
  b.Field(K4_F(nHeroTouchShow));
  b.Field(K4_F(nHeroRect1Show));
  b.Field(K4_F(nHeroRect2Show));
  b.Field(K4_F(nHeroBoxColor), 200);
  b.Field(K4_F(nHeroTouchColor));
  b.Field(K4_F(nHeroRect1Color));
  b.Field(K4_F(nHeroRect2Color));
  b.Field(K4_F(nCharaCellWWalk), 200);
  b.Field(K4_F(nCharaCellHWalk), 200);
  b.Field(K4_F(nCharaCellWFly), 200);
  b.Field(K4_F(nCharaCellHFly), 200);
  b.Field(K4_F(nCharaBoxW0Walk));
  b.Field(K4_F(nCharaBoxH0Walk));
  b.Field(K4_F(nCharaBoxW0Fly), 155);
  b.Field(K4_F(nCharaBoxH0Fly), 155);
  b.Field(K4_F(nCharaBoxW1));
  b.Field(K4_F(nCharaBoxH1));
  b.Field(K4_F(bCharaCellBottomWalk), 200);
  b.Field(K4_F(bCharaCellBottomFly), 200);
  b.Field(K4_F(nCharaAlignWalk), 155);
  b.Field(K4_F(nCharaAlignFly), 155);
  b.Field(K4_F(nItemHitW));
  b.Field(K4_F(nItemHitH));
  b.Field(K4_F(nHeroBoxW2));
  b.Field(K4_F(nHeroBoxH2));
  b.Field(K4_F(nHeroShotW));
  b.Field(K4_F(nHeroShotH));
  b.Field(K4_F(nCharaBoxW2));
  b.Field(K4_F(nCharaBoxH2));
  b.Field(K4_F(nCharaShotW));
  b.Field(K4_F(nCharaShotH));
  b.Field(K4_F(nHitSetting84));
  b.Field(K4_F(nScrollExtX));
  b.Field(K4_F(nScrollExtY));
  // The values derived from the hit level have places in the file, but what is read into them does
  // not last: Normalise recomputes them at the end of Read and again before a write.
  b.Field(K4_F(nSubSteps));
  b.Field(K4_F(dSubSteps));
  b.Field(K4_F(dSubSteps2));
  b.Field(K4_F(dSpeedLimit));
  b.Field(K4_F(dGravityStep));
  b.Field(K4_F(dSpeedLimitStep));
  b.Field(K4_F(nSubSteps8));
  b.Field(K4_F(bOnScreenCollide));
  b.Field(K4_F(nHeroGuardFrames));
  b.Field(K4_F(nHeroInvFrames));
  b.Field(K4_F(nCharaGuardFrames));
  b.Field(K4_F(nCharaInvFrames));
  b.String(K4_F(szName));
  b.PodList(K4_F(vOptions));
  b.Inline(K4_F(rCharaDelete));
  b.Inline(K4_F(rBlockCharaDelete));
  b.Inline(K4_F(rItemDelete));
  b.Inline(K4_F(rActiveA));
  b.Inline(K4_F(rActiveB));
  b.RecordList(K4_F(vBlockPalette));
  b.RecordList(K4_F(vCharaPalette));
  b.RecordList(K4_F(vItemPalette));
  b.RecordList(K4_F(vBlocks), true);
  b.RecordList(K4_F(vCharas), true);
  b.RecordList(K4_F(vItems), true);
  b.RecordList(K4_F(vBacks));
  b.RecordList(K4_F(vBitmaps));
  // Comes last so that in a stage file it fills the final four bytes, where CheckStageIntegrity
  // looks for it. The layout has it from version 173, while the check demands it from 174.
  b.Constant("trailer", STAGE_TRAILER, 173);
}

void cStageData::Read(cRecordFile& file) {
  cRecord::Read(file);
  if (g_dwFileVersion < DATA_VERSION) {
    // Older files hold one box per figure, stored in the walking fields, so flying starts with the
    // same size. The copy has to follow the base read, which supplies the walking values.
    if (Before(155)) {
      nHeroBoxW0Fly = nHeroBoxW0Walk, nHeroBoxH0Fly = nHeroBoxH0Walk;
      nCharaBoxW0Fly = nCharaBoxW0Walk, nCharaBoxH0Fly = nCharaBoxH0Walk;
      nHeroAlignWalk = nHeroAlignFly = nCharaAlignWalk = nCharaAlignFly = 0;
    }
    if (Before(166)) nBgmOption = 1;
    if (Before(181)) {
      // The resize guarantees that indexes 3 and 4 exist, but it fills only elements it adds. The
      // two assignments therefore also clear values that a longer stored list already had there.
      vOptions.resize(5, 0);
      vOptions[3] = 0;
      vOptions[4] = 0;
    }
    if (Before(183)) bShowStatus = 1;
    if (Before(184)) bAutoAdvance = 0;
    if (Before(199)) bKeepBgm = 0;
    if (Before(200)) {
      // These are the same numbers as the member initialisers in the class, so an old file and a
      // new stage start with equal cells. A change to one set needs the same change in the other.
      nHeroCellWWalk = 16, nHeroCellHWalk = 24, nHeroCellWFly = 16, nHeroCellHFly = 16;
      bHeroCellBottomWalk = 1, bHeroCellBottomFly = 0;
      nHeroBoxShow = 0;
      nHeroBoxColor = 5;
      nCharaCellWWalk = 16, nCharaCellHWalk = 30, nCharaCellWFly = 16, nCharaCellHFly = 30;
      bCharaCellBottomWalk = 1, bCharaCellBottomFly = 1;
    }
    if (Before(225)) bStartBanner2 = 0;
  }
  // Whatever a file stores as palette entry 0 is replaced by the "none" definition. This happens
  // before LoadStage applies inheritance, so an object that uses entry 0 as its template gets the
  // replaced values.
  ResetPaletteEntryZero(vBlockPalette, vCharaPalette, vItemPalette);
  Normalise();
}

void cStageData::Write(cRecordFile& file) {
  // Brings the stored derived values into line with the current settings. It changes this object
  // as well as the file.
  Normalise();
  cRecord::Write(file);
}

void cStageData::Normalise() {
  // In 64 bits: a corrupt size near the int32 limits must not overflow.
  auto clampTo = [](int32_t& v, int64_t limit) { v = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(v, limit), INT32_MIN)); };
  // Only upper limits are applied: a width of 100 holds nXFirst to 80 and nXLast to 99, and
  // smaller values stay, negative ones included. INT32_MIN comes into play only when the limit
  // itself falls below what 32 bits can hold.
  clampTo(nXFirst, int64_t{nWidth} - 20);
  clampTo(nXLast, int64_t{nWidth} - 1);
  clampTo(nYFirst, int64_t{nHeight} - 15);
  clampTo(nYLast, int64_t{nHeight} - 1);
  const int v = nHitLevel;
  // Levels 11 to 19 are a second series: they give 1 to 9 sub-steps with a fixed speed limit of 60
  // per frame. Other levels are used as the sub-step count directly, and their limit grows with
  // it.
  const bool plain = v <= 10 || v >= 20;
  int n = plain ? v : v - 10;
  // A level that gives no sub-step would divide by zero at run time: one
  // sub-step. A corrupt huge level would stall every frame: at most kMaxSubSteps.
  if (n < 1) n = 1;
  if (n > kMaxSubSteps) n = kMaxSubSteps;
  nSubSteps = n;
  dSubSteps = n;
  dSubSteps2 = static_cast<double>(n) * n;
  // Level 4 gives n = 4, a limit of 24 and 6 per sub-step. Level 14 also gives n = 4, but a limit
  // of 60 and 15 per sub-step. The division below relies on n being at least 1 by now.
  dSpeedLimit = plain ? 6.0 * n : 60.0;
  dSpeedLimitStep = dSpeedLimit / n;
  nSubSteps8 = 8 * n;
  // Speed per sub-step is 1/n of the speed per frame and is raised n times a frame, so gravity is
  // divided by n squared: with n = 4, by 16.
  dGravityStep = dGravity / dSubSteps2;
  nSubStepsPerTenth = 6 * n;
  int bgms = DatabaseSize(eDatabase::Bgm);
  // Only the upper end is tested, so a negative nBgm is kept. As with the sounds, a negative
  // database size turns the check off.
  if (bgms >= 0 && nBgm >= bgms) nBgm = 0;
  ExtendPalettes(vBlockPalette, vCharaPalette, vItemPalette);
}

// --- palettes ------------------------------------------------------------------

void ResetPaletteEntryZero(cGuardedVector<cBlockData>& blocks, cGuardedVector<cCharaData>& charas,
                           cGuardedVector<cItemData>& items) {
  // An empty palette has no entry to reset, and indexing raw() at 0 would then be invalid.
  if (!blocks.empty()) blocks.raw()[0].SetNone();
  if (!charas.empty()) charas.raw()[0].SetNone();
  if (!items.empty()) items.raw()[0].SetNone();
}

void ExtendPalettes(cGuardedVector<cBlockData>& blocks, cGuardedVector<cCharaData>& charas,
                    cGuardedVector<cItemData>& items) {
  // Ensures that entries 0 and 1 exist in each palette. Lists that already have two or more
  // entries keep their size and contents.
  if (blocks.size() < 2) blocks.resize(2);
  if (charas.size() < 2) charas.resize(2);
  if (items.size() < 2) items.resize(2);
}

// --- inheritance -----------------------------------------------------------------

namespace {

// Attribute groups per inherit flag: the field numbers (1-based, file order of
// the current layout) that flag i copies from the template.
using Groups = std::initializer_list<std::initializer_list<int>>;
// The place of a group is the number of its flag: flag 0 copies fields 5 to 7, the graphic, its
// kind and its option. The empty last group gives flag 10 a place without copying anything. Fields
// 1 and 2 are in none of the three tables, so an object's link to its template is not overwritten
// by the template's own link.
const Groups kBlockGroups = {{5, 6, 7}, {8}, {9}, {10, 11}, {12}, {13}, {14, 15}, {16, 17}, {18}, {3, 4}, {}};
// The 37 groups match kInheritFlags, and cCharaData::Read inserts flags at places that lead to
// this order. Regrouping the fields here means checking those positions too.
const Groups kCharaGroups = {
    {13, 14, 15}, {16}, {17}, {18}, {19, 20}, {21, 22, 23}, {24, 25}, {26, 27}, {28}, {29},
    {30},         {31}, {32, 33}, {34}, {35}, {5}, {3, 4}, {6}, {7, 8}, {9, 10},
    {11, 12},     {36}, {37}, {38}, {39, 40, 41}, {42}, {43}, {44}, {45}, {46},
    {47},         {48}, {49}, {50}, {51}, {52}, {53}};
const Groups kItemGroups = {{7, 8, 9}, {3}, {4}, {5}, {6}, {10}, {11}, {12}, {13}, {14}, {15}, {16}, {17}};

template <class Flags>
void CopyGroups(cRecord& dst, const cRecord& src, const Flags& flags, const Groups& groups) {
  const auto& a = dst.Layout().fields;
  const auto& b = src.Layout().fields;
  int flag = 0;
  for (const auto& group : groups) {
    // A list with fewer flags than groups simply ends the copying; the remaining attributes stay
    // the object's own.
    if (flag >= flags.size()) break;
    // The index advances inside the test, so an unset flag still uses up its group.
    if (flags.raw()[flag++] == 0) continue;
    for (int field : group) {
      size_t i = static_cast<size_t>(field - 1);
      // Group numbers start at 1 and the layout at 0. A number past the end of either layout is
      // skipped.
      if (i >= a.size() || i >= b.size()) continue;
      // Copies raw bytes, which is valid for plain numbers only. A string or list member must not
      // be put into a group, as its internal pointers would be duplicated.
      std::memcpy(dst.FieldData(a[i]), src.FieldData(b[i]), static_cast<size_t>(a[i].nCount) * a[i].nSize);
    }
  }
}

template <class T>
void Inherit(T& obj, const cGuardedVector<T>& common, const cGuardedVector<T>* stage, const Groups& groups) {
  // Table 0 and unknown table numbers leave the object untouched, flags and link included.
  if (obj.nTemplateTable != 1 && obj.nTemplateTable != 2) return;
  const cGuardedVector<T>* table = obj.nTemplateTable == 1 ? &common : stage;
  if (!table || !table->InRange(obj.nTemplateIndex)) {
    obj.nTemplateTable = 0;
    obj.nTemplateIndex = 0;
    return;
  }
  const T& tmpl = table->raw()[static_cast<size_t>(obj.nTemplateIndex)];
  // A palette entry may name itself as its template. There is nothing to gain from that, and
  // memcpy must not be given overlapping memory.
  if (&tmpl == &obj) return;
  CopyGroups(obj, tmpl, obj.vInherit, groups);
}

}  // namespace

void ApplyInheritance(cStageData& stage, const cCommonPalette& common) {
  // Palettes come before placed objects, so a block based on a stage entry also receives what that
  // entry took from the common palette. Within a palette the entries are handled in index order:
  // entry 5 based on entry 3 sees 3 completed, whereas entry 3 based on entry 5 copies 5 as it was
  // stored.
  for (auto& b : stage.vBlockPalette) Inherit(b, common.vBlocks, &stage.vBlockPalette, kBlockGroups);
  for (auto& c : stage.vCharaPalette) Inherit(c, common.vCharas, &stage.vCharaPalette, kCharaGroups);
  for (auto& i : stage.vItemPalette) Inherit(i, common.vItems, &stage.vItemPalette, kItemGroups);
  for (auto& b : stage.vBlocks) Inherit(b, common.vBlocks, &stage.vBlockPalette, kBlockGroups);
  for (auto& c : stage.vCharas) Inherit(c, common.vCharas, &stage.vCharaPalette, kCharaGroups);
  for (auto& i : stage.vItems) Inherit(i, common.vItems, &stage.vItemPalette, kItemGroups);
}

// --- integrity and loading ----------------------------------------------------

namespace {

// The version word (into g_dwFileVersion, as OpenRecordFile) and the last word
// (0 when the file is shorter than 8 bytes) of a record file, read without the
// bytes between: the load that follows reads them. 0: cannot be opened or read;
// -1: the size is unknown, read the whole file instead.
int PeekVersionAndLastWord(const char* path, uint32_t& last) {
  // A null or empty path is turned into the name "err", so the code below has a string to work
  // with.
  std::string p = (path && *path) ? std::string(path) : std::string("err");
  if (p.size() >= 260) p.resize(259);
  FILE* fp = std::fopen(ResolvePath(p).c_str(), "rb");
  if (!fp) return 0;
  int result = 1;
  long size = -1;
  if (std::fseek(fp, 0, SEEK_END) == 0) size = std::ftell(fp);
  uint32_t version = 0;
  last = 0;
  if (size < 0 || std::fseek(fp, 0, SEEK_SET) != 0) {
    result = -1;
  } else {
    // A file of 4 to 7 bytes yields its version and a last word of 0; a shorter one counts as
    // version 0. Both still return 1.
    if (size >= 4 && std::fread(&version, 4, 1, fp) != 1) result = 0;
    if (result == 1 && size >= 8 &&
        (std::fseek(fp, size - 4, SEEK_SET) != 0 || std::fread(&last, 4, 1, fp) != 1))
      result = 0;
  }
  std::fclose(fp);
  // With a result of 0 or -1 the global keeps its earlier value, so the caller must not use the
  // version before a successful open has set it.
  if (result == 1) g_dwFileVersion = size >= 4 ? version : 0;
  return result;
}

}  // namespace

bool CheckStageIntegrity(const char* path) {
  uint32_t last = 0;
  int peek = PeekVersionAndLastWord(path, last);
  if (peek == 0) return true;
  // Reached when the file opens but cannot be measured or rewound; the last word is then taken
  // from the bytes of the complete file.
  if (peek < 0) {
    cRecordFile* f = OpenRecordFile(path);
    if (!f) return true;
    std::string_view bytes = f->Bytes();
    if (bytes.size() >= 8) std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    CloseRecordFile(f);
  }
  // The version test comes first, so an older file passes whatever its last word is. From 174 on,
  // a file cut off in the middle normally ends in some other word and is refused.
  const bool ok = g_dwFileVersion < 174 || last == STAGE_TRAILER;
  if (!ok) {
    ReportLog(SJ("ステージファイル %s が破損しています！"), path);
    ErrorBoxF(SJ("ステージファイル %s が破損しています！"), path);
    PostMessage(WM_CLOSE);
  }
  return ok;
}

bool LoadStage(const char* path, cStageData& out) {
  // This also puts the file's version into g_dwFileVersion whenever the quick look succeeds.
  if (!CheckStageIntegrity(path)) return false;
  // Read into a fresh record: nothing of a previous stage carries over, and a
  // failed load leaves the loaded stage as it was.
  auto fresh = std::make_unique<cStageData>();
  if (!fresh->LoadFromFile(path)) return false;
  // Runs on the fresh record before it is handed over, so the caller does not see a stage without
  // its template values. The common palette has to be loaded by this point, or links into it are
  // cleared as out of range.
  ApplyInheritance(*fresh, g_commonPalette);
  out = std::move(*fresh);
  return true;
}

}  // namespace k4
