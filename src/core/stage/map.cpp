/*
 * Builds the padded block grid of a stage, evaluates the conditions of its cells and moves the
 * camera axes. Setup has to size and empty the grid before PlaceBlocks copies blocks into it; each
 * copied cell then goes through CellChanged, which refreshes the dense hit array that collision
 * queries read. BlockConditionsHold records success in the cell itself, which is what lets a
 * latched cell stay met. A scroll axis derives its limits from the stage data in its own Setup,
 * and stepping, following and centring then keep the position within them.
 */
#include "stage/map.h"

#include <algorithm>
#include <new>

#include "stage/chara.h"
#include "stage/flow_bridge.h"
#include "stage/stage.h"

namespace k4 {

// Gives the position of the highest set bit, not the number of ones: 5 (binary 101) yields 3.
int BitCount(unsigned v) {
  int bits = 0;
  while (v) {
    ++bits;
    v >>= 1;
  }
  return bits;
}

void cBlockCell::CopyFrom(const cBlockData& b) {
  x = b.nX;
  y = b.nY;
  conditions = b.vConds;
  conditionMode = static_cast<int8_t>(b.nCondMode);
  conditionLatch = static_cast<int8_t>(b.bCondLatch);
  conditionsMet = 0;
  graphic = b.nGraphic;
  graphicKind = static_cast<int8_t>(b.nGraphicKind);
  graphicOption = b.nGraphicOption;
  layer = static_cast<int8_t>(b.nLayer);
  invisible = static_cast<int8_t>(b.bInvisible);
  overlayOn = static_cast<int8_t>(b.bOverlay);
  overlayIndex = b.nOverlayIndex;
  property = static_cast<int8_t>(b.nProperty);
  passForce = static_cast<int8_t>(b.nPassForce);
  effect = static_cast<int8_t>(b.nEffect);
  effectValue = static_cast<uint32_t>(b.nEffectValue);
  itemTable = static_cast<int8_t>(b.nItemTable);
  itemIndex = b.nItemIndex;
  summonProtected = static_cast<int8_t>(b.bSummonProof);
}

bool cBlockGrid::Setup(int w, int h) {
  // A stage of absurd size (a corrupt file) is refused rather than allocated.
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (w > 100000 || h > 100000) return false;
  width = w;
  height = h;
  anyConditions = false;
  // w + 19 is the last padded column, so the pitch is the next power of two that holds the row:
  // width 100 gives 119, 7 bits and a pitch of 128 for 120 used columns.
  log2Pitch = BitCount(static_cast<unsigned>(w + 19));
  pitch = 1 << log2Pitch;
  rows = h + 20;
  size_t need = static_cast<size_t>(rows) * static_cast<size_t>(pitch);
  if (need > (size_t{64} << 20)) return false;
  try {
    if (static_cast<size_t>(cells.size()) != need) {
      // Cleared first so that resize creates fresh cells; old ones would otherwise land at other
      // coordinates under the new pitch.
      cells.clear();
      hits.clear();
      cells.resize(need);
    } else {
      for (auto& c : cells) c.SetEmpty();
    }
    hits.assign(need, cCellHit{});
  } catch (const std::bad_alloc&) {
    // Both arrays are emptied together, since hits must mirror cells index for index.
    cells.clear();
    hits.clear();
    return false;
  }
  return true;
}

void cBlockGrid::PlaceBlocks(const cGuardedVector<cBlockData>& blocks) {
  for (const auto& b : blocks) {
    int cx = b.nX + GRID_MARGIN, cy = b.nY + GRID_MARGIN;
    long long index = static_cast<long long>(cx) + (static_cast<long long>(cy) << log2Pitch);
    // A cell outside the grid (a corrupt stage) goes through the guarded access:
    // reported, close requested, element 0 used; nothing more is placed.
    if (cx < 0 || cx >= pitch || cy < 0 || cy >= rows) {
      // A column beyond the pitch can still give a valid index in a later row: with pitch 128,
      // column 130 of row 0 is index 130, in row 1. Turning it into -131 makes sure the guarded
      // access reports it.
      if (cells.InRange(index)) index = -1 - index;
      cells[index];
      return;
    }
    cells[index].CopyFrom(b);
    CellChanged(static_cast<int>(index));
  }
}

void cBlockGrid::CellChanged(int index) {
  // A negative index becomes huge as size_t and fails the first test.
  if (static_cast<size_t>(index) >= hits.size() || index >= cells.size()) return;
  const cBlockCell& c = cells.raw()[static_cast<size_t>(index)];
  hits[static_cast<size_t>(index)] = {c.property, c.passForce, static_cast<uint8_t>(!c.conditions.empty()), 0};
  // The flag is only ever raised here; Setup alone lowers it, even if the last cell with
  // conditions loses them.
  if (!c.conditions.empty()) anyConditions = true;
}

bool BlockConditionsHold(cBlockCell& cell) {
  if (cell.conditions.empty()) return true;
  if (cell.conditionLatch && cell.conditionsMet) return true;
  bool holds = true;
  if (g_flowBridge.evalConditions) {
    cChara* hero = (g_pCurStage && g_pCurStage->heroes.size() > 0) ? &g_pCurStage->heroes[0] : nullptr;
    // The latch is handled in this function, so the evaluator is told 0 for latching and receives
    // only a copy of the state.
    int8_t latch = cell.conditionsMet;
    holds = g_flowBridge.evalConditions(cell.conditions, cell.conditionMode, 0, latch, hero);
  } else {
    holds = cell.conditionMode <= 1;
  }
  if (holds) cell.conditionsMet = 1;
  return holds;
}

void cScrollAxis::Setup(int axisNo, const cStageData& s, int n) {
  axis = axisNo;
  margin = GRID_MARGIN;
  stageStart = 320;
  if (axis == 0) {
    screen = 640;
    cells = s.nWidth + 20;
    log2Pitch = BitCount(static_cast<unsigned>(std::max(0, s.nWidth + 19)));
    pitch = 1 << log2Pitch;
    // Width 100 puts the stage's end at 110 * 32 = 3520 and the grid's at 3840; the last 320
    // pixels are margin.
    stageEnd = (s.nWidth + 20 - 10) * 32;
    gridExtent = (s.nWidth + 20) * 32;
    minPos = s.bXStartLimit ? 320 + s.nXFirst * 32 : 320;
    // The last cell is included, hence the extra 32: last cell 9 gives an edge of 640. The edge
    // never falls before minPos.
    maxEdge = s.bXEndLimit ? std::max(320 + s.nXLast * 32 + 32, minPos) : stageEnd;
    SetAutoScroll(s.nXScrollMode == 1, s.nXAutoSpeed, n);
  } else {
    screen = 480;
    cells = pitch = s.nHeight + 20;
    log2Pitch = 0;
    stageEnd = (s.nHeight + 10) * 32;
    gridExtent = (s.nHeight + 20) * 32;
    minPos = s.bYStartLimit ? 320 + s.nYFirst * 32 : 320;
    maxEdge = s.bYEndLimit ? std::max(320 + s.nYLast * 32 + 32, minPos) : stageEnd;
    SetAutoScroll(s.nYScrollMode == 1, s.nYAutoSpeed, n);
  }
  if (stageEnd < 0) stageEnd = 0;
  pos = minPos;
  clamped = 0;
}

void cScrollAxis::SetAutoScroll(int on, int speedTenths, int n) {
  if (on) {
    autoScroll = 1;
    // The speed is in tenths of a pixel per frame, spread over the sub-steps: 15 with n = 3 moves
    // 0.5 per sub-step.
    autoSpeed = speedTenths * 0.1 / (n > 0 ? n : 1);
  } else {
    autoScroll = 0;
    autoSpeed = 0;
  }
}

void cScrollAxis::Clamp() {
  double before = pos;
  if (pos < minPos) {
    pos = minPos;
  } else if (pos + screen >= maxEdge) {
    pos = maxEdge - screen;
    // When the limits lie closer together than the screen size, the start limit wins.
    if (pos < minPos) pos = minPos;
  }
  // Resting exactly on a limit does not count as clamped; only a position that had to be corrected
  // does, and EffectiveAutoStep then reports 0.
  clamped = (pos != before) ? 1 : 0;
}

void cScrollAxis::ScrollStep() {
  pos += autoSpeed;
  Clamp();
}

void cScrollAxis::Follow(double boxStart, double boxSize) {
  if (autoScroll) return;
  double half = screen / 2;
  pos = boxStart - (half - boxSize / 2);
  if (minPos > pos) {
    pos = minPos;
  } else if (maxEdge <= pos + screen) {
    pos = maxEdge - screen;
    if (pos < minPos) pos = minPos;
  }
}

void cScrollAxis::Centre(double boxStart, double boxSize) {
  pos = boxStart - screen / 2 + boxSize / 2;
  Clamp();
}

}  // namespace k4
