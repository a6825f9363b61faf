// Summons of blocks, charas and items at the positions of a formation.
#include "stage/summon.h"

#include <algorithm>
#include <cmath>

#include "data/common_palette.h"
#include "data/system_settings.h"
#include "stage/collision.h"
#include "stage/item.h"
#include "stage/map.h"
#include "stage/stage.h"

namespace k4 {

namespace {

// Index 0 and indices outside the list give nullptr. The result points into the list itself, so it
// holds only while that list is not resized.
template <class T>
const T* Entry(const cGuardedVector<T>& v, int index) {
  return index > 0 && index < v.size() ? &v[index] : nullptr;
}

// The square of a grid cell, from 32 × column to 32 × column + 31.9.
cRect CellSquare(int cx, int cy) { return {cx * 32.0, cy * 32.0, cx * 32.0 + 31.9, cy * 32.0 + 31.9}; }

// Whether a cell shows a block whose conditions hold.
bool ShowsBlock(cBlockCell& cell) { return cell.graphic != 0 && BlockConditionsHold(cell); }

// The empty block: entry 0 of the common block list.
void EmptyCell(cBlockCell& cell) {
  // The position belongs to the grid cell and not to the block definition, so it is saved before
  // the copy and put back after it.
  const int16_t x = cell.x, y = cell.y;
  if (g_commonPalette.vBlocks.size() > 0) cell.CopyFrom(g_commonPalette.vBlocks[0]);
  else cell.SetEmpty();
  cell.x = x;
  cell.y = y;
}

void PutBlock(cBlockCell& cell, const cBlockData& def) {
  const int16_t x = cell.x, y = cell.y;
  cell.CopyFrom(def);
  // The new block starts with its conditions counted as unmet, whatever the cell held before.
  cell.conditionsMet = 0;
  cell.x = x;
  cell.y = y;
}

// Removed, dying or inactive charas neither block a summon nor gain invincibility from one.
bool Eligible(const cChara& c) { return !c.removed && !c.dying && c.active; }

}  // namespace

// Appends to out the slots of 1 + nS12 volleys. Settings common to all volleys are filled in once;
// the loop then changes only the angle and the firer's rectangle before each PlaceFormation call.
// The random angle is drawn from the stage's generator once per volley when nS10 is set, so
// changing the number or order of draws changes what later users of that generator get.
void SummonSlots(cStage& s, const cChara& firer, const cEdShot& e, int startDir, double objSize,
                 std::vector<cFormationSlot>& out) {
  const int facing = firer.direction ? 1 : 0;
  cFormationInput in;
  in.formation = std::clamp<int>(e.nS02, FORMATION_WALL_A, FORMATION_SIEGE);
  in.count = std::max<int>(1, e.nS01);
  for (int i = 0; i < 3; ++i) in.params[i] = e.nS03[i];
  in.dirIndex = ResolveDirectionChoice(e.nS05, facing, startDir);
  in.aimFan = e.nS06 != 0;
  in.facing = facing;
  in.objW = in.objH = objSize;
  in.cameraX = s.scrollX.pos;
  in.cameraY = s.scrollY.pos;
  in.hasTarget = FormationTargetCentre(s, firer, e.nS04, in.targetX, in.targetY);
  const cRect drawn = DrawnGridRect(firer);
  const int volleys = 1 + e.nS12;
  for (int i = 0; i < volleys; ++i) {
    double angle = e.nS07 + static_cast<double>(i) * e.nS08;
    // Mirrors the angle for a firer with facing 1: 30 becomes 330. The random spread is added
    // after this, so it is not mirrored.
    if (e.nS09 && facing == 1) angle = 360 - angle;
    if (e.nS10 != 0) angle += s.random.Range(-e.nS10, e.nS10);
    // Offsets grow with the volley number: nS13 = 10 and nS14 = 4 give 10, 14, 18. Mirroring flips
    // the sum, so the growth turns round as well.
    double ox = e.nS13 + static_cast<double>(i) * e.nS14;
    double oy = e.nS15 + static_cast<double>(i) * e.nS16;
    if (facing == 1 && e.nS17) ox = -ox;
    if (facing == 1 && e.nS18) oy = -oy;
    in.angle = angle;
    in.firer = {drawn.left + ox, drawn.top + oy, drawn.right + ox, drawn.bottom + oy};
    PlaceFormation(in, out);
  }
}

const cBlockData* SummonBlockDefinition(const cStage& s, const cEdShot& e) {
  return Entry(e.nS56 == 1 ? s.data.vBlockPalette : g_commonPalette.vBlocks, e.nS57);
}
const cCharaData* SummonCharaDefinition(const cStage& s, const cEdShot& e) {
  return Entry(e.nS56 == 1 ? s.data.vCharaPalette : g_commonPalette.vCharas, e.nS57);
}
const cItemData* SummonItemDefinition(const cStage& s, const cEdShot& e) {
  return Entry(e.nS56 == 1 ? s.data.vItemPalette : g_commonPalette.vItems, e.nS57);
}

// Picks the cell under the middle of a 32-pixel object, so a position off the grid lines goes to
// the cell it covers most: x = 40 gives 56.5 and column 1, x = 50 gives 66.5 and column 2. The
// range test comes before the conversion to int, which would otherwise turn -0.5 into a valid 0.
// cx and cy are not set when that test fails.
bool SummonCell(const cStage& s, double x, double y, int& cx, int& cy) {
  const double px = x + 16.5, py = y + 16.5;
  if (!(px >= 0 && py >= 0 && px < s.scrollX.gridExtent && py < s.scrollY.gridExtent)) return false;
  cx = static_cast<int>(px) >> 5;
  cy = static_cast<int>(py) >> 5;
  return cx < s.grid.width + 2 * GRID_MARGIN && cy < s.grid.rows;
}

// Erase and the removing half of toggle finish early and need no definition; put, and toggle on a
// cell with nothing to remove, go on to place def. Each change of the cell is followed by
// CellChanged, including the undo after a refusal.
bool SummonBlockAt(cStage& s, const cBlockData* def, double x, double y, int mode, bool refuseHero,
                   bool refuseChara, std::vector<int>& toggled) {
  int cx, cy;
  if (!SummonCell(s, x, y, cx, cy)) return false;
  const int index = s.grid.IndexOfCell(cx, cy);
  cBlockCell& cell = s.grid.At(index);
  // A protected cell refuses the summon while its block shows; under the strict setting it refuses
  // even when the block is absent or its conditions fail.
  if (cell.summonProtected && (g_systemSettings.bStrictSummonProtect || ShowsBlock(cell))) return false;
  if (mode == BLOCK_SUMMON_TOGGLE) {
    // Slots of one execution can fall on the same cell. Only the first toggles it, as a second
    // would undo the first.
    if (std::find(toggled.begin(), toggled.end(), index) != toggled.end()) return false;
    toggled.push_back(index);
    if (cell.graphic != 0 || cell.property != 0) {
      // A block whose conditions do not hold is not removed; the toggle goes on and puts the new
      // block in its place.
      if (cell.conditions.empty() || BlockConditionsHold(cell)) {
        EmptyCell(cell);
        s.grid.CellChanged(index);
        return true;
      }
    }
  } else if (mode == BLOCK_SUMMON_ERASE) {
    EmptyCell(cell);
    s.grid.CellChanged(index);
    return true;
  }
  if (!def) return false;
  // Summon: the new block goes in; whoever it would hold fast gets two sub-steps
  // of invincibility, or the summon is refused and the old cell comes back.
  const cBlockCell old = cell;
  // The block is placed before the overlap tests because BlockPropertyFor reads the cell, and its
  // answer depends on the force of whoever stands there.
  PutBlock(cell, *def);
  s.grid.CellChanged(index);
  const cRect square = CellSquare(cx, cy);
  std::vector<cChara*> held;
  bool refused = false;
  if (s.heroes.size() > 0) {
    cHero& h = s.Hero();
    if (!h.dying && RectsOverlap(h.Box(), square) && BlockPropertyFor(cell, h.force) != 0) {
      if (refuseHero) refused = true;
      else held.push_back(&h);
    }
  }
  for (size_t i = 0; i < s.charaOrder.size() && !refused; ++i) {
    cStageChara& c = *s.charaOrder[i];
    if (!Eligible(c) || !RectsOverlap(c.Box(), square) || BlockPropertyFor(cell, c.force) == 0) continue;
    if (refuseChara) refused = true;
    else held.push_back(&c);
  }
  if (refused) {
    cell = old;
    s.grid.CellChanged(index);
    return false;
  }
  // Applied only once nobody has refused, so a refused summon leaves all timers alone. The maximum
  // keeps a longer invincibility that is already running.
  for (cChara* c : held) c->invincibleTimer = std::max(c->invincibleTimer, 2);
  return true;
}

// Each copy is created first, then moved, tested and removed again if it does not fit, so one
// copy's failure does not stop the others. A kept copy can block the next one if it is among the
// block charas.
int SummonCharaAt(cStage& s, const cChara& firer, const cCharaData& def, const cEdShot& e, double x, double y) {
  cCharaData placed = def;
  placed.nX = placed.nY = 0;
  placed.nCarriedItem = 0;
  // Exclusive or: a firer with direction 1 and nS60 set gives 0, and without nS60 it gives 1.
  const int facing = (firer.direction ? 1 : 0) ^ (e.nS60 ? 1 : 0);
  placed.nFacing = static_cast<uint8_t>(facing);
  if (e.nS58 == 1) placed.nForce = static_cast<uint8_t>(firer.force);
  else if (e.nS58 == 2) placed.nForce = e.nS23;
  if (e.nS59) placed.nScore = 0;
  // nS19 counts the extra copies: 2 makes three charas, a negative value makes one, and the total
  // is capped at 1000.
  const int copies = placed.nS19 >= 0 ? std::min(placed.nS19 + 1, 1000) : 1;
  int kept = 0;
  for (int i = 0; i < copies; ++i) {
    const int serialBefore = s.placedCharaCount;
    cStageChara* c = s.CreateChara(placed, -1, i);
    if (!c) continue;
    // Created on cell (0, 0): moved to the formation position.
    const double dx = x - GRID_MARGIN * 32.0, dy = y - GRID_MARGIN * 32.0;
    c->left += dx;
    c->top += dy;
    c->RefreshAll();
    // The edge cells and the previous box still describe the creation cell and have to follow the
    // move. A left edge at 70 lies in column 2.
    c->edgeL = static_cast<int>(c->left) >> 5;
    c->edgeR = static_cast<int>(c->right) >> 5;
    c->edgeT = static_cast<int>(c->top) >> 5;
    c->edgeB = static_cast<int>(c->bottom) >> 5;
    c->prevBox = c->Box();
    bool keep = c->left >= 0 && c->top >= 0 && c->right <= s.scrollX.gridExtent - 1 &&
                c->bottom <= s.scrollY.gridExtent - 1;
    // A flying chara with flyBlockMode 0 may appear inside solid blocks; for others an overlap
    // with one rejects the copy.
    if (keep && !(c->flying && c->flyBlockMode == 0) && BoxInSolid(s, c->Box(), c->force)) keep = false;
    if (keep) {
      for (cStageChara* b : s.blockCharaList) {
        if (b == c || !Eligible(*b) || !RectsOverlap(b->Box(), c->Box())) continue;
        keep = false;
        break;
      }
    }
    if (!keep) {
      s.RemoveChara(*c);
      s.placedCharaCount = serialBefore;  // a copy removed at once takes no serial
      continue;
    }
    // nS35 is in tenths of a second, each 6 frames of s.n sub-steps: 15 with n = 2 gives 180. The
    // product is taken in 64 bits and capped one below LIFETIME_INFINITE, so a long finite life is
    // not read as endless.
    if (e.nS36) c->lifetime = static_cast<int>(std::min<long long>(static_cast<long long>(e.nS35) * 6 * s.n, LIFETIME_INFINITE - 1));
    ++kept;
  }
  return kept;
}

cItem* SummonItemAt(cStage& s, const cItemData& def, const cEdShot& e, double x, double y) {
  cItem* it = CreateItemAt(s, def, x, y);
  if (it && e.nS36) it->lifetime = static_cast<int>(std::min<long long>(static_cast<long long>(e.nS35) * 6 * s.n, LIFETIME_INFINITE - 1));
  return it;
}

void SummonBlocks(cStage& s, const cChara& firer, const cEdShot& e, int startDir) {
  std::vector<cFormationSlot> slots;
  SummonSlots(s, firer, e, startDir, 32, slots);
  const cBlockData* def = SummonBlockDefinition(s, e);
  std::vector<int> toggled;
  // A null def is passed on, since erasing and toggling off work without one. The toggled list is
  // shared by all slots of this call and starts empty at the next.
  for (const cFormationSlot& p : slots) SummonBlockAt(s, def, p.left, p.top, e.nS53, e.nS54 != 0, e.nS55 != 0, toggled);
}

void SummonCharas(cStage& s, const cChara& firer, const cEdShot& e, int startDir) {
  const cCharaData* def = SummonCharaDefinition(s, e);
  if (!def) return;
  const cCharaData copy = *def;  // the list is not touched, but the palette stays apart from the charas
  std::vector<cFormationSlot> slots;
  // Slots are spaced for the scaled size: scale 2 asks for 64-pixel objects, and a scale below 1
  // counts as 1.
  SummonSlots(s, firer, e, startDir, 32.0 * std::max<int>(1, copy.nScale), slots);
  for (const cFormationSlot& p : slots) SummonCharaAt(s, firer, copy, e, p.left, p.top);
}

void SummonItems(cStage& s, const cChara& firer, const cEdShot& e, int startDir) {
  const cItemData* def = SummonItemDefinition(s, e);
  if (!def) return;
  std::vector<cFormationSlot> slots;
  SummonSlots(s, firer, e, startDir, 32.0 * std::max<int>(1, def->nScale), slots);
  for (const cFormationSlot& p : slots) SummonItemAt(s, *def, e, p.left, p.top);
}

}  // namespace k4
