/*
 * Applies the rules of the world map to the game record and moves that record to and from the save
 * files. A lookup by cell goes through SpotAt, which takes the first point there with a visible
 * variant, and the walking and entering rules work from that variant. Entering a stage copies the
 * variant into s_played, which the after-clear query reads until a story slot is loaded. Loads
 * fill a local record, clamp it to the current project and apply the lives rule before it replaces
 * g_gameRecord, so a failed read changes nothing.
 */
#include "modes/story.h"

#include <algorithm>
#include <cstdlib>

#include "base/log.h"
#include "base/scene.h"
#include "data/path.h"
#include "data/save_files.h"
#include "data/system_settings.h"
#include "stage/clear.h"
#include "stage/stage_load.h"

namespace k4 {

namespace {
// The variant entered last in this run; the value in a loaded record means nothing.
const cPointVariant* s_pPlayed = nullptr;
// Holds a copy, so the after-clear choice does not depend on the map's variant list staying in
// place while the stage runs.
cPointVariant s_played;

bool InfiniteLivesOf(int mode) {
  const cSystemSettings& ss = g_systemSettings;
  return ss.vInfiniteLives.InRange(mode) && ss.InfiniteLives(mode);
}
int InitialLivesOf(int mode) {
  const cSystemSettings& ss = g_systemSettings;
  return ss.vInitialLives.InRange(mode) ? ss.InitialLives(mode) : 3;
}
}  // namespace

bool CompareVariable(int v, int value, int comparison) {
  switch (comparison) {
    case 0: return v == value;
    case 1: return v != value;
    case 2: return v >= value;
    case 3: return v <= value;
    case 4: return v > value;
    case 5: return v < value;
    // In 64 bits: |INT_MIN| and INT_MIN % -1 stay defined.
    case 6: return value == 0 || std::llabs(static_cast<long long>(v)) % value == 0;
    // The zero test comes first so that the remainder is never taken with a zero divisor. For v =
    // -6 and value = 4, |v| % 4 is 2: code 7 passes and code 6 fails.
    case 7: return value != 0 && std::llabs(static_cast<long long>(v)) % value != 0;
    default: return false;
  }
}

bool VariantVisible(const cPointVariant& variant, const cGameRecord& g) {
  // A number of 0 or less asks for no clear flag; one beyond the flag list hides the variant.
  if (variant.nNeedsCleared > 0) {
    if (!g.vClearFlags.InRange(variant.nNeedsCleared) || g.vClearFlags.raw()[static_cast<size_t>(variant.nNeedsCleared)] == 0)
      return false;
  }
  if (variant.nVariable != 0) {
    // A variable number outside the list never passes.
    if (!g.vVariables.InRange(variant.nVariable)) return false;
    if (!CompareVariable(g.vVariables.raw()[static_cast<size_t>(variant.nVariable)], variant.nValue, variant.nComparison))
      return false;
  }
  return g.nTotalScore >= variant.nMinTotalScore;
}

// List order is priority: a variant whose conditions hold hides those after it.
int VisibleVariantIndex(const cMapPoint& point, const cGameRecord& g) {
  const auto& vs = point.vVariants.raw();
  for (size_t i = 0; i < vs.size(); ++i)
    if (VariantVisible(vs[i], g)) return static_cast<int>(i);
  return -1;
}

cMapSpot SpotAt(const cWorldMap& map, const cGameRecord& g, int x, int y) {
  const auto& ps = map.vPoints.raw();
  for (size_t i = 0; i < ps.size(); ++i) {
    // Points may share a cell: one with no visible variant is passed over and the search goes on
    // to the next at the same place.
    if (ps[i].nX != x || ps[i].nY != y) continue;
    const int v = VisibleVariantIndex(ps[i], g);
    if (v >= 0) return cMapSpot{static_cast<int>(i), v};
  }
  return cMapSpot{};
}

const cPointVariant* SpotVariant(const cWorldMap& map, const cMapSpot& spot) {
  // Not found and out of range both give null, so callers need a single test. The result points
  // into the map's own list and must not outlive it.
  if (!spot.Found() || !map.vPoints.InRange(spot.point)) return nullptr;
  const cMapPoint& p = map.vPoints.raw()[static_cast<size_t>(spot.point)];
  if (!p.vVariants.InRange(spot.variant)) return nullptr;
  return &p.vVariants.raw()[static_cast<size_t>(spot.variant)];
}

bool CellEnterable(const cWorldMap& map, const cGameRecord& g, int x, int y) {
  const cMapSpot spot = SpotAt(map, g, x, y);
  // A visible variant decides alone: a point on an impassable cell can be walked on unless its
  // kind is 2.
  if (const cPointVariant* v = SpotVariant(map, spot)) return v->nKind != 2;
  const int kind = map.CellKindAt(x, y);
  if (!map.vCellKinds.InRange(kind)) return false;
  return map.vCellKinds.raw()[static_cast<size_t>(kind)].bImpassable == 0;
}

bool WalkStep(const cWorldMap& map, cGameRecord& g, uint16_t dirFlags) {
  int dx = 0, dy = 0, facing = g.nMapFacing;
  if (dirFlags & 1) dx = -1, facing = 2;
  else if (dirFlags & 2) dx = 1, facing = 3;
  else if (dirFlags & 4) dy = -1, facing = 1;
  else if (dirFlags & 8) dy = 1, facing = 0;
  else return false;
  // Stored before the target is tested, so a blocked step leaves the previous cell equal to the
  // current one. StepBackFromStage sends the hero back to this cell.
  g.nPrevMapX = g.nMapX;
  g.nPrevMapY = g.nMapY;
  g.nMapFacing = facing;
  // The inner max keeps the upper bound at 0 for a map without cells, since std::clamp needs a low
  // bound no greater than the high one.
  const int x = std::clamp(g.nMapX + dx, 0, std::max(map.nWidth - 1, 0));
  const int y = std::clamp(g.nMapY + dy, 0, std::max(map.nHeight - 1, 0));
  if (CellEnterable(map, g, x, y)) {
    g.nMapX = x;
    g.nMapY = y;
  }
  return true;
}

bool StageCleared(const cPointVariant& v, const cGameRecord& g) {
  return g.vClearFlags.InRange(v.nStageNo) && g.vClearFlags.raw()[static_cast<size_t>(v.nStageNo)] != 0;
}

bool EntersOnStep(const cPointVariant& v, const cGameRecord& g) {
  return v.nKind == 0 && !StageCleared(v, g) && v.bConfirmOnly == 0;
}

bool EntersOnConfirm(const cPointVariant& v, const cGameRecord& g) {
  return v.nKind == 0 && (!StageCleared(v, g) || v.bReplayable != 0);
}

void SetUpStoryStageEntry(cGameRecord& g, const cPointVariant& v, int point, int variant) {
  g.nStageNo = v.nStageNo;
  g.nPartNo = 1;
  const cSystemSettings& ss = g_systemSettings;
  if (ss.bStoryKeepLives) {
    // nLives counts the spare lives, without the one in play: 2 left on the map start the stage
    // with 3.
    g.nLivesAtStart = InfiniteLivesOf(0) ? LIVES_INFINITE : g.nLives + 1;
  } else {
    g.nLivesAtStart = InitialLivesOf(0);
  }
  // Point in the upper 16 bits, variant in the lower: point 3, variant 1 gives 0x30001.
  g.nPlayedVariant = (point << 16) | (variant & 0xFFFF);
  s_played = v;
  s_pPlayed = &s_played;
}

int PlayedVariantAfterClear() {
  if (!s_pPlayed) return 0;
  const int a = s_pPlayed->nAfterClear;
  // Values other than 1 and 2 count as no choice.
  return a == 1 || a == 2 ? a : 0;
}

void StepBackFromStage(const cWorldMap& map, cGameRecord& g) {
  if (!g.bBackFromStage) return;
  g.bBackFromStage = 0;
  const cPointVariant* v = SpotVariant(map, SpotAt(map, g, g.nMapX, g.nMapY));
  // The visible variant is looked up again because the record may have changed during the stage. A
  // previous cell outside the map leaves the hero where he is.
  if (v && v->nKind == 0 && !StageCleared(*v, g) && map.InMap(g.nPrevMapX, g.nPrevMapY)) {
    g.nMapX = g.nPrevMapX;
    g.nMapY = g.nPrevMapY;
  }
}

bool AutoSaveAfterStage(int previousScene, std::string* error) {
  const cGameRecord& g = g_gameRecord;
  // Nothing to save counts as success. A new story has slot -1 and is therefore not auto-saved
  // until it gets a slot.
  if (!g.bAutoSave || previousScene != SCENE_STAGE || g.nSaveSlot < 0) return true;
  return SaveStory(g.nSaveSlot, error);
}

void ClampToCurrentProject(cGameRecord& g) {
  g.ClampToProject(g_worldMap.nWidth, g_worldMap.nHeight, g_worldMap.nStartX, g_worldMap.nStartY,
                   std::clamp(g_systemSettings.nChallengeCount, 0, 1000));
}

bool SaveStory(int slot, std::string* error) {
  const std::string path = StorySlotPath(slot);
  if (path.empty()) {
    if (error) *error = StrPrintf("no save slot %d", slot + 1);
    return false;
  }
  cGameRecord& g = g_gameRecord;
  // The clamps act on the live record and stay even when the write fails; only the save time is
  // put back then.
  ClampToCurrentProject(g);
  const cSaveTime before = g.stSaveTime;
  g.stSaveTime = SaveTimeNow();
  std::string why;
  if (!SaveGameRecordFile(path.c_str(), g, &why)) {
    g.stSaveTime = before;
    ReportLog("%s : %s", path.c_str(), why.c_str());
    if (error) *error = why;
    return false;
  }
  return true;
}

bool LoadStory(int slot) {
  const std::string path = StorySlotPath(slot);
  if (path.empty()) return false;
  cGameRecord r;
  if (!LoadGameRecordFile(path.c_str(), r)) return false;
  ClampToCurrentProject(r);
  ApplyLivesRule(r, InfiniteLivesOf(0), InitialLivesOf(0));
  // Set after the read, so auto-saves go to the slot just loaded whatever number the file held.
  r.nSaveSlot = slot;
  g_gameRecord = r;
  s_pPlayed = nullptr;
  return true;
}

bool LoadChallenge() {
  cGameRecord r;
  if (!LoadGameRecordFile(CHALLENGE_FILE, r)) return false;
  ClampToCurrentProject(r);
  ApplyLivesRule(r, InfiniteLivesOf(1), InitialLivesOf(1));
  g_gameRecord = r;
  return true;
}

void ScanSaveSlots(cSlotSummaries& out) {
  // A save killed while it was written leaves its temporary file: never a slot, and gone now.
  const std::string folder = ResolvePath(StorySlotPath(0));
  RemoveLeftoverTemporaries(folder.substr(0, folder.find_last_of('/') + 1));
  for (int s = 0; s < STORY_SLOTS; ++s) {
    // A new record for each slot keeps the data of one file out of the next summary.
    cGameRecord r;
    cSlotSummary& sum = out[static_cast<size_t>(s)];
    sum.used = LoadGameRecordFile(StorySlotPath(s).c_str(), r);
    sum.time = sum.used ? r.stSaveTime : cSaveTime{};
  }
}

int BestScoreOf(const cGameRecord& g, const std::string& stagePath) {
  for (const cStoryResult& r : g.vStoryResults.raw())
    if (r.szStagePath == stagePath) return r.nBestScore;
  return 0;
}

void RefreshBestTotal(cGameRecord& g, const cWorldMap& map) {
  long long total = 0;
  cGameRecord cut;
  for (const cStoryResult& r : g.vStoryResults.raw()) {
    bool onMap = false;
    for (const cMapPoint& p : map.vPoints.raw()) {
      for (const cPointVariant& v : p.vVariants.raw()) {
        // The map's file name goes through SetStagePath on a scratch record, so that both sides
        // are compared in the form that call writes.
        SetStagePath(cut, v.szStageFile);
        if (cut.szStagePath == r.szStagePath) onMap = true;
      }
      if (onMap) break;
    }
    // Added once per result, however many points or variants use the stage.
    if (onMap) total += r.nBestScore;
  }
  // The 64-bit sum is cut to the int32_t range, so a huge total stops at the limit instead of
  // wrapping.
  g.nBestTotal = static_cast<int32_t>(std::clamp<long long>(total, INT32_MIN, INT32_MAX));
}

}  // namespace k4
