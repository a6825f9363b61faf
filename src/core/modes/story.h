// Story progress on the world map: which variant of a stage point is visible,
// where the hero may walk, entering a stage, and the story and challenge saves
// with the fix-ups for a project that changed since the save.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "data/game_record.h"
#include "data/world_map_data.h"

namespace k4 {

// Comparison c of game variable v with value (0 =, 1 !=, 2 >=, 3 <=, 4 >, 5 <,
// 6 |v| a multiple of value (value 0 passes), 7 not a multiple (value 0 fails);
// other codes fail).
bool CompareVariable(int v, int value, int comparison);
// The three conditions of a variant: clear flag, game variable, total score.
bool VariantVisible(const cPointVariant& variant, const cGameRecord& g);
// Index of the first visible variant of the point, -1 when none.
int VisibleVariantIndex(const cMapPoint& point, const cGameRecord& g);

// A stage point and its visible variant, or nothing (-1, -1).
struct cMapSpot {
  int point = -1;
  int variant = -1;
  bool Found() const { return point >= 0 && variant >= 0; }
  bool operator==(const cMapSpot&) const = default;
};
// The first point at (x, y) with a visible variant.
cMapSpot SpotAt(const cWorldMap& map, const cGameRecord& g, int x, int y);
const cPointVariant* SpotVariant(const cWorldMap& map, const cMapSpot& spot);

// One step of the hero for the held directions (1 left, 2 right, 4 up, 8 down;
// only the first in that order): the previous cell is remembered, the hero
// turns, moves and is clamped to the map; a blocking variant (kind 2) or, with
// no variant there, an impassable cell kind sends him back. True when a
// direction was held.
bool WalkStep(const cWorldMap& map, cGameRecord& g, uint16_t dirFlags);
// Whether the hero may stand on (x, y) (the rule of WalkStep).
bool CellEnterable(const cWorldMap& map, const cGameRecord& g, int x, int y);

// A stage point the hero has stepped on opens at once: a stage (kind 0) not
// cleared and not confirm-only.
bool EntersOnStep(const cPointVariant& v, const cGameRecord& g);
// Confirm opens a stage not cleared, or a replayable one.
bool EntersOnConfirm(const cPointVariant& v, const cGameRecord& g);
bool StageCleared(const cPointVariant& v, const cGameRecord& g);

// The game record set up for a stage entered from the map (stage path already set).
void SetUpStoryStageEntry(cGameRecord& g, const cPointVariant& v, int point, int variant);
// The after-clear choice of the variant entered last in this run (0 when none).
int PlayedVariantAfterClear();

// Back from a stage the player gave up: the flag is cleared and, when the
// stage under the hero is not cleared, he returns to the cell he came from.
void StepBackFromStage(const cWorldMap& map, cGameRecord& g);
// Auto-save on coming back from a stage (auto-save on and a current slot).
// False only when a save was due and failed (reason in *error).
bool AutoSaveAfterStage(int previousScene, std::string* error = nullptr);

// The record kept within the project as it is now (map size, challenge count).
void ClampToCurrentProject(cGameRecord& g);
// Writes the story to slot (0-98): the save time now, the clamps, the file
// written whole or not at all. False with the reason in *error.
bool SaveStory(int slot, std::string* error = nullptr);
// Reads slot into the game record, clamps it and applies the story lives rule;
// the slot becomes the current one. False (record unchanged) when it cannot be read.
bool LoadStory(int slot);
// Reads the challenge file the same way (challenge lives).
bool LoadChallenge();

struct cSlotSummary {
  bool used = false;
  cSaveTime time;
};
using cSlotSummaries = std::array<cSlotSummary, 99>;
// Every story slot: used with its save time when its file reads.
void ScanSaveSlots(cSlotSummaries& out);

// Best score of the story result with exactly this stage path (0 when none).
int BestScoreOf(const cGameRecord& g, const std::string& stagePath);
// nBestTotal from the story results whose stage is still one of the map's.
void RefreshBestTotal(cGameRecord& g, const cWorldMap& map);

}  // namespace k4
