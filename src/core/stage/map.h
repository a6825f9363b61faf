// The stage map at run time: the padded block grid (a margin of 10 cells on
// every side, rows of a power-of-two pitch), the run-time block cell, the block
// property query used by all collision code, and the two camera axes.
#pragma once
#include <cstdint>
#include <vector>

#include "base/guarded.h"
#include "data/stage.h"
#include "data/flow_records.h"

namespace k4 {

constexpr int CELL = 32;
constexpr int GRID_MARGIN = 10;

enum eBlockProperty : int { BLOCK_NONE = 0, BLOCK_SOLID = 1, BLOCK_DEADLY = 2 };
enum eBlockEffect : int {
  BLOCK_EFFECT_NONE = 0,
  BLOCK_EFFECT_JUMP = 1,
  BLOCK_EFFECT_NOJUMP = 2,
  BLOCK_EFFECT_SPEED = 3,
  BLOCK_EFFECT_CONVEY_LEFT = 4,
  BLOCK_EFFECT_CONVEY_RIGHT = 5,
};

// One grid cell: a copy of the placed block plus the run-time latch.
struct cBlockCell {
  int16_t x = 0, y = 0;
  cGuardedVector<cFlowCond> conditions;
  int8_t conditionMode = 0;
  int8_t conditionLatch = 0;
  int8_t conditionsMet = 0;
  int16_t graphic = 0;
  int8_t graphicKind = 0;
  int16_t graphicOption = 0;
  int8_t layer = 0;
  int8_t invisible = 0;
  int8_t overlayOn = 0;
  int16_t overlayIndex = 0;
  int8_t property = 0;
  int8_t passForce = 0;
  int8_t effect = 0;
  uint32_t effectValue = 0;
  int8_t itemTable = 0;
  int16_t itemIndex = 0;
  int8_t summonProtected = 0;

  bool Empty() const { return graphic == 0 && property == 0 && itemTable == 0 && conditions.empty(); }
  void SetEmpty() { *this = cBlockCell{}; }
  void CopyFrom(const cBlockData& b);
};

// Number of bits of v (0 for 0).
int BitCount(unsigned v);

class cChara;
// Whether a cell's conditions hold now (evaluated against the hero, with the
// latch). Installed by the flow runtime through the flow bridge; cells without
// conditions always hold.
bool BlockConditionsHold(cBlockCell& cell);
// Collision property of a cell for a chara of force f: 0 when its conditions
// do not hold or f is its pass force, else its property.
inline int BlockPropertyFor(cBlockCell& cell, int force) {
  if (cell.property == 0) return 0;
  if (!cell.conditions.empty() && !BlockConditionsHold(cell)) return 0;
  if (force == cell.passForce) return 0;
  return cell.property;
}

// What the collision tests read of a cell, kept in a dense array beside the
// cells (a cell is large; the tests ask for every edge point of every chara in
// every sub-step).
struct cCellHit {
  int8_t property = 0;
  int8_t passForce = 0;
  uint8_t conditional = 0;  // the cell has conditions: ask the cell itself
  uint8_t unused = 0;
};

struct cBlockGrid {
  cGuardedVector<cBlockCell> cells;
  int width = 0, height = 0;     // stage cells W × H
  int log2Pitch = 0, pitch = 0;  // row pitch P = 1 << bits(W + 19)
  int rows = 0;                  // H + 20
  // hits[i] mirrors the property, pass force and conditions of cells[i]. Setup
  // and PlaceBlocks keep it; code that changes one of those of a cell otherwise
  // must call CellChanged(index).
  std::vector<cCellHit> hits;
  // Some cell has conditions. Set by PlaceBlocks and CellChanged (the collision
  // tests skip cell reads without it).
  bool anyConditions = false;

  // Sizes the grid for a W × H stage (resized only when the size changes) and
  // empties every cell. False when memory runs out.
  bool Setup(int w, int h);
  int IndexOfCell(int cx, int cy) const { return cx + (cy << log2Pitch); }
  // Index of the cell holding grid pixel (x, y).
  int IndexOfPixel(double x, double y) const {
    return IndexOfCell(static_cast<int>(x) >> 5, static_cast<int>(y) >> 5);
  }
  // Guarded access: an index outside the grid is a fatal data fault.
  cBlockCell& At(int index) { return cells[index]; }
  // BlockPropertyFor(At(index), force), read from the dense array: the cell
  // itself is read only when it has conditions (or the index is outside).
  [[gnu::always_inline]] int PropertyFor(int index, int force) {
    if (static_cast<size_t>(index) >= hits.size()) [[unlikely]] return BlockPropertyFor(At(index), force);
    const cCellHit h = hits[static_cast<size_t>(index)];
    if (h.property == 0) return 0;
    if (h.conditional) return BlockPropertyFor(cells.raw()[static_cast<size_t>(index)], force);
    return force == h.passForce ? 0 : h.property;
  }
  // The property, pass force or conditions of cell index were changed.
  void CellChanged(int index);
  // Copies the placed blocks of the stage into their cells (stage cell (sx, sy)
  // goes to grid cell (sx + 10, sy + 10)).
  void PlaceBlocks(const cGuardedVector<cBlockData>& blocks);
};


class cScrollAxis {
 public:
  double pos = 0;
  int axis = 0;        // 0 horizontal, 1 vertical
  int screen = 640;
  int minPos = 320;
  int maxEdge = 0;
  int stageStart = 320;
  int stageEnd = 0;
  int margin = GRID_MARGIN;
  int gridExtent = 0;
  int cells = 0;
  int pitch = 0;
  int log2Pitch = 0;
  double autoSpeed = 0;
  int autoScroll = 0;
  int clamped = 0;

  // Extent, limits and auto-scroll from the stage settings (n = sub-steps per frame).
  void Setup(int axisNo, const cStageData& stage, int n);
  void SetAutoScroll(int on, int speedTenths, int n);
  // pos += autoSpeed, then clamp.
  void ScrollStep();
  void Clamp();
  // Follow a box (left/top and size); nothing on an auto-scrolling axis.
  void Follow(double boxStart, double boxSize);
  // Centre on a box, then clamp (set-up).
  void Centre(double boxStart, double boxSize);
  // Auto-scroll step of this sub-step as seen by a chara: 0 while held at a limit.
  double EffectiveAutoStep() const { return (autoScroll && !clamped) ? autoSpeed : 0.0; }
};

}  // namespace k4
