#include "stage/collision.h"

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>

#include "base/log.h"
#include "data/system_settings.h"
#include "stage/flow_bridge.h"
#include "stage/present.h"
#include "stage/stage.h"

namespace k4 {

namespace {
void Fire(cChara& c, int kind, cChara* other = nullptr) {
  if (g_flowBridge.fireTrigger) g_flowBridge.fireTrigger(c, kind, other);
}

// Inlined into the edge tests: they ask it for every edge point of every chara
// in every sub-step.
[[gnu::always_inline]] inline int PropertyAt(cStage& s, double x, double y, int force, int& cell) {
  cell = s.grid.IndexOfPixel(x, y);
  if (x < 0 || y < 0) {
    cell = -1;
    return 0;
  }
  return s.grid.PropertyFor(cell, force);
}

// A computer chara is stopped by deadly blocks like solid ones; a player-operated
// chara dies on them.
bool Stops(const cChara& c, int p) { return p == BLOCK_SOLID || (p == BLOCK_DEADLY && !c.IsPlayer()); }
bool Deadly(const cChara& c, int p) {
  if (c.flying && c.flyBlockMode == 2 && p != 0) return true;
  return p == BLOCK_DEADLY && c.IsPlayer();
}
}  // namespace

namespace {
// The edge tests, inlined into the collision steps that run them for every chara
// in every sub-step.
[[gnu::always_inline]] inline cEdgeHit VerticalEdge(cStage& s, const cChara& c, double x) {
  cEdgeHit best;
  int k = std::max(1, c.scale);
  double step = c.baseHeight - 1;
  for (int i = 0; i <= k; ++i) {
    double y = c.top + i * step;
    if (i == k) y = std::min(y, c.bottom);
    int cell;
    int p = PropertyAt(s, x, y, c.force, cell);
    if (p > best.property) best = {p, cell};
    if (best.cell < 0 && cell >= 0 && p == 0 && i == 0) best.cell = cell;
  }
  return best;
}

[[gnu::always_inline]] inline cEdgeHit HorizontalEdge(cStage& s, const cChara& c, double y) {
  cEdgeHit best;
  int k = std::max(1, c.scale);
  double step = c.baseWidth - 1;
  double centre = c.left + c.width / 2;
  double bestDist = 1e300;
  for (int i = 0; i <= k; ++i) {
    double x = c.left + i * step;
    if (i == k) x = std::min(x, c.right);
    int cell;
    int p = PropertyAt(s, x, y, c.force, cell);
    double dist = std::fabs(x - centre);
    if (p > best.property || (p == best.property && dist < bestDist)) {
      best = {p, cell};
      bestDist = dist;
    }
  }
  return best;
}

}  // namespace

cEdgeHit EdgeTestVertical(cStage& s, const cChara& c, double x) { return VerticalEdge(s, c, x); }
cEdgeHit EdgeTestHorizontal(cStage& s, const cChara& c, double y) { return HorizontalEdge(s, c, y); }

bool BoxInSolid(cStage& s, const cRect& r, int force) {
  int x0 = static_cast<int>(r.left) >> 5, x1 = static_cast<int>(r.right) >> 5;
  int y0 = static_cast<int>(r.top) >> 5, y1 = static_cast<int>(r.bottom) >> 5;
  if (r.left < 0 || r.top < 0) return false;
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx)
      if (s.grid.PropertyFor(s.grid.IndexOfCell(cx, cy), force) != 0) return true;
  return false;
}

int CollideBlocksX(cStage& s, cChara& c) {
  if (c.flying && c.flyBlockMode == 0) return 0;
  int result = 0;
  bool rightFirst = c.vx > 0 || (c.flying && c.flyBlockMode == 1);
  for (int pass = 0; pass < 2; ++pass) {
    bool right = (pass == 0) == rightFirst;
    if (!right) {
      cEdgeHit h = VerticalEdge(s, c, c.left);
      if (Deadly(c, h.property)) result = 2;
      else if (Stops(c, h.property)) {
        c.contactL = 1;
        c.inertiaX = 0;
        c.left += 32 - std::fmod(c.left, 32.0);
        c.RefreshEdges();
        c.lastBlockSide = 0;
        Fire(c, TRIG_BLOCK_HIT);
        Fire(c, TRIG_BLOCK_LR);
        Fire(c, TRIG_BLOCK_LEFT);
      }
    } else {
      cEdgeHit h = VerticalEdge(s, c, c.right);
      if (Deadly(c, h.property)) result = 2;
      else if (Stops(c, h.property)) {
        c.contactR = 1;
        c.inertiaX = 0;
        c.left -= std::fmod(c.right, 32.0) + 1;
        c.RefreshEdges();
        c.lastBlockSide = 1;
        Fire(c, TRIG_BLOCK_HIT);
        Fire(c, TRIG_BLOCK_LR);
        Fire(c, TRIG_BLOCK_RIGHT);
      }
    }
  }
  return result;
}

int CollideBlocksY(cStage& s, cChara& c) {
  if (c.flying && c.flyBlockMode == 0) return 0;
  c.standBlock = -1;
  int result = 0;
  bool bottomFirst = c.vy > 0 || (c.flying && c.flyBlockMode == 1);
  for (int pass = 0; pass < 2; ++pass) {
    bool bottom = (pass == 0) == bottomFirst;
    if (bottom) {
      cEdgeHit h = HorizontalEdge(s, c, c.bottom);
      c.standBlock = h.property ? h.cell : -1;
      if (Deadly(c, h.property)) {
        result = 2;
      } else if (h.property == 0) {
        c.standBlock = -1;
        ++c.airCount;
        if (c.airCount >= s.airGrace) {
          if (!(c.IsPlayer() && c.jumping)) c.airborne = 1;
        }
      } else if (Stops(c, h.property)) {
        if (c.vy >= 0 || g_systemSettings.bLandWhileRising || c.flying) {
          if (c.IsPlayer() && !c.flying) {
            // The cell under the feet among c points of the bottom edge, most solid
            // first, the one closest to the centre among equals.
            int k = std::max(1, c.scale);
            int count = (k % 2) ? k + 2 : k + 1;
            double centre = c.left + c.width / 2, bestDist = 1e300;
            int bestP = -1;
            for (int i = 0; i < count; ++i) {
              double x = i == count - 1 ? c.right : c.left + c.width * i / (count - 1);
              int cell;
              int p = PropertyAt(s, x, c.bottom, c.force, cell);
              double d = std::fabs(x - centre);
              if (p > bestP || (p == bestP && d < bestDist)) {
                bestP = p;
                bestDist = d;
                c.standBlock = cell;
              }
            }
          }
          c.landedBlock = c.standBlock;
          c.vy = 0;
          c.inertiaY = 0;
          c.contactD = 1;
          c.airCount = 0;
          c.airborne = c.jumping = 0;
          c.knocked = 0;
          c.knockY = 0;
          c.top -= std::fmod(c.bottom, 32.0) + 1;
          c.RefreshEdges();
          Fire(c, TRIG_BLOCK_HIT);
          Fire(c, TRIG_BLOCK_UD);
          Fire(c, TRIG_BLOCK_DOWN);
        }
      }
    } else {
      cEdgeHit h = HorizontalEdge(s, c, c.top);
      if (Deadly(c, h.property)) {
        result = 2;
      } else if (Stops(c, h.property)) {
        c.contactU = 1;
        c.jumping = 0;
        c.vy = 0;
        c.inertiaY = 0;
        c.top += 32 - std::fmod(c.top, 32.0);
        c.RefreshEdges();
        Fire(c, TRIG_BLOCK_HIT);
        Fire(c, TRIG_BLOCK_UD);
        Fire(c, TRIG_BLOCK_UP);
      }
    }
  }
  return result;
}

namespace {
// The block charas found by a query of CollideBlockCharas (kept: no allocation per sub-step).
std::vector<int> g_blockScratch;

// Whether a deadly result is possible for the chara at all (Deadly above).
bool CanDieOnBlocks(const cChara& c) { return c.IsPlayer() || (c.flying && c.flyBlockMode == 2); }

// The grid as the edge tests below read it, fetched once per test (the cell
// reads would otherwise make the compiler fetch it again for every point).
struct cGridView {
  const cCellHit* hits;
  long long count;
  int log2Pitch;
  bool anyConditions;
  // Points with x below columnsPx and y below rowsPx (and neither negative)
  // have a cell index inside the array: a whole row of the pitch per row.
  double columnsPx, rowsPx;
  explicit cGridView(cStage& s)
      : hits(s.grid.hits.data()),
        count(static_cast<long long>(s.grid.hits.size())),
        log2Pitch(s.grid.log2Pitch),
        anyConditions(s.grid.anyConditions),
        columnsPx(32.0 * (1LL << log2Pitch)),
        rowsPx(32.0 * static_cast<double>(count >> log2Pitch)) {}
};

// Whether asking the property of the cell at (x, y) could do more than read it:
// a cell with conditions evaluates them (and may latch them), an index outside
// the grid is a data fault.
[[gnu::always_inline]] inline bool CellQueryActs(const cGridView& g, double x, double y) {
  if (x < 0 || y < 0) return false;
  const int cell = (static_cast<int>(x) >> 5) + ((static_cast<int>(y) >> 5) << g.log2Pitch);
  if (cell < 0 || cell >= g.count) return true;
  if (!g.anyConditions) return false;
  const cCellHit& h = g.hits[cell];
  return h.property != 0 && h.conditional;
}

// Without conditional cells only an index past the grid's end can act. Cell
// indices grow with x and with y over non-negative points, so the largest of the
// points decides: the point (maxX, maxY) of the largest coordinates.
[[gnu::always_inline]] inline bool LastPointPastGrid(const cGridView& g, double maxX, double maxY) {
  if (maxX < 0 || maxY < 0) return false;
  const int cell = (static_cast<int>(maxX) >> 5) + ((static_cast<int>(maxY) >> 5) << g.log2Pitch);
  return cell < 0 || cell >= g.count;
}

// The largest of the edge points top + i * step (i < k) and min(top + k * step, bottom).
[[gnu::always_inline]] inline double LastEdgePoint(double top, double step, int k, double bottom) {
  return std::max(std::max(top, top + (k - 1) * step), std::min(top + k * step, bottom));
}

// The points of EdgeTestVertical / EdgeTestHorizontal, without the tests
// (inlined: RetestDeadlyX and RetestDeadlyY ask them for every chara stepped).
[[gnu::always_inline]] inline bool VerticalEdgeActs(const cGridView& g, const cChara& c, double x) {
  int k = std::max(1, c.scale);
  double step = c.baseHeight - 1;
  if (!g.anyConditions) return LastPointPastGrid(g, x, LastEdgePoint(c.top, step, k, c.bottom));
  for (int i = 0; i <= k; ++i) {
    double y = c.top + i * step;
    if (i == k) y = std::min(y, c.bottom);
    if (CellQueryActs(g, x, y)) return true;
  }
  return false;
}
[[gnu::always_inline]] inline bool HorizontalEdgeActs(const cGridView& g, const cChara& c, double y) {
  int k = std::max(1, c.scale);
  double step = c.baseWidth - 1;
  if (!g.anyConditions) return LastPointPastGrid(g, LastEdgePoint(c.left, step, k, c.right), y);
  for (int i = 0; i <= k; ++i) {
    double x = c.left + i * step;
    if (i == k) x = std::min(x, c.right);
    if (CellQueryActs(g, x, y)) return true;
  }
  return false;
}
}  // namespace

int RetestDeadly(cStage& s, cChara& c) {
  if (c.flying && c.flyBlockMode == 0) return 0;
  // A chara that no block can kill on a grid without conditional cells: no edge
  // point of the two retests can act when the largest coordinates of them all
  // lie inside the grid, and then both answer 0.
  if (!CanDieOnBlocks(c)) {
    const cGridView g(s);
    if (!g.anyConditions) {
      const int k = std::max(1, c.scale);
      const double maxX = std::max(std::max(c.left, c.right), LastEdgePoint(c.left, c.baseWidth - 1, k, c.right));
      const double maxY = std::max(std::max(c.top, c.bottom), LastEdgePoint(c.top, c.baseHeight - 1, k, c.bottom));
      if (maxX < g.columnsPx && maxY < g.rowsPx) return 0;
    }
  }
  const int rx = RetestDeadlyX(s, c), ry = RetestDeadlyY(s, c);
  return rx == 2 || ry == 2 ? 2 : 0;
}

int RetestDeadlyX(cStage& s, cChara& c) {
  if (c.flying && c.flyBlockMode == 0) return 0;
  // A chara that no block can kill gets 0 whatever the cells hold; the tests are
  // only run when a cell on the edges would do more than answer.
  if (!CanDieOnBlocks(c)) {
    const cGridView g(s);
    if (!VerticalEdgeActs(g, c, c.left) && !VerticalEdgeActs(g, c, c.right)) return 0;
  }
  if (Deadly(c, VerticalEdge(s, c, c.left).property)) return 2;
  if (Deadly(c, VerticalEdge(s, c, c.right).property)) return 2;
  return 0;
}

int RetestDeadlyY(cStage& s, cChara& c) {
  if (c.flying && c.flyBlockMode == 0) return 0;
  if (!CanDieOnBlocks(c)) {
    const cGridView g(s);
    if (!HorizontalEdgeActs(g, c, c.top) && !HorizontalEdgeActs(g, c, c.bottom)) return 0;
  }
  if (Deadly(c, HorizontalEdge(s, c, c.top).property)) return 2;
  if (Deadly(c, HorizontalEdge(s, c, c.bottom).property)) return 2;
  return 0;
}

int ScreenClampX(cStage& s, cChara& c) {
  if (!s.scrollX.autoScroll && !c.flying) return 0;
  double cam = s.scrollX.pos;
  double screenLeft = c.left - cam;
  if (screenLeft < 0) {
    c.contactL = 1;
    c.left = cam;
  } else if (c.right - cam + 1 >= 640) {
    c.contactR = 1;
    c.left = cam + 640 - c.width - 1;
  }
  c.RefreshEdges();
  return 0;
}

int ScreenClampY(cStage& s, cChara& c) {
  if (!s.scrollY.autoScroll && !c.flying) return 0;
  double cam = s.scrollY.pos;
  int result = 0;
  if (c.top - cam < 0) {
    c.contactU = 1;
    c.top = cam;
  } else if (c.bottom - cam + 1 >= 480) {
    c.contactD = 1;
    c.top = cam + 480 - c.height - 1;
    if (!c.flying) result = 2;
  }
  c.RefreshEdges();
  return result;
}

void Carry(cStage& s, cChara& c) {
  (void)s;
  cStageChara* b = c.carrier;
  if (!b || c.flying) return;
  c.vx += b->left - c.carrierLastLeft;
  if (b->flying || b->airborne) c.vy = b->top - c.carrierLastTop;
  if (c.IsPlayer()) Fire(*b, TRIG_RIDDEN_BY_HERO, &c);
  Fire(*b, TRIG_RIDDEN, &c);
}

int CollideBlockCharas(cStage& s, cChara& c) {
  if (c.isBlockChara) return 0;
  if (c.flying && c.flyBlockMode == 0) return 0;
  const double n = s.dn;
  bool anyOverlap = false;
  bool landed = false;
  double landTop = 0, headTop = 0, sideRight = 0, sideLeft = 0;
  cStageChara *landB = nullptr, *headB = nullptr;
  bool haveHead = false, haveRight = false, haveLeft = false;
  bool crushedByFlying = false;
  const cRect box = c.Box();
  const cRect upper{c.left, c.top, c.right, c.top + c.height / 2};
  // Only the block charas whose boxes overlap, in list order.
  std::vector<int>& found = g_blockScratch;
  found.resize(s.blockCharaList.size());
  const int foundCount = s.BlockCharasOverlapping(box, found.data());
  for (int fi = 0; fi < foundCount; ++fi) {
    cStageChara& b = *s.blockCharaList[static_cast<size_t>(found[static_cast<size_t>(fi)])];
    const cRect bb = b.Box();
    if (!b.active || b.dying || b.removed || &b == &c) continue;
    anyOverlap = true;
    if (c.flying) {
      if (c.flyBlockMode == 2) {
        crushedByFlying = true;
        continue;
      }
      // Pushed out of the block chara's box along the shallower axis.
      double pushL = c.right - bb.left + 1, pushR = bb.right - c.left + 1;
      double pushU = c.bottom - bb.top + 1, pushD = bb.bottom - c.top + 1;
      double m = std::min(std::min(pushL, pushR), std::min(pushU, pushD));
      if (m == pushL) c.left -= pushL;
      else if (m == pushR) c.left += pushR;
      else if (m == pushU) c.top -= pushU;
      else c.top += pushD;
      c.RefreshEdges();
      continue;
    }
    const bool upperOverlap = RectsOverlap(upper, bb);
    const bool prevOverlap = RectsOverlap(c.prevBox, b.prevBox);
    bool landing = false, head = false, side = false;
    if (upperOverlap && c.vy > 2.0 / n && prevOverlap && c.prevBox.top < b.prevBox.top) {
      landing = true;
      Trace("D Hit");
    } else if (upperOverlap) {
      double overlapY = std::min(c.bottom, bb.bottom) - std::max(c.top, bb.top);
      bool fromBelow = c.bottom > bb.bottom && overlapY > 0.4 / n;
      bool prevBelow = prevOverlap && c.prevBox.bottom > b.prevBox.bottom;
      if (fromBelow || prevBelow) head = true;
      else side = true;
    } else {
      double ow = std::min(c.right, bb.right) - std::max(c.left, bb.left);
      double oh = std::min(c.bottom, bb.bottom) - std::max(c.top, bb.top);
      cRect feet{c.left + 1, c.bottom - c.height / 3, c.right - 1, c.bottom};
      if (ow < oh) side = true;
      else if (RectsOverlap(feet, bb)) landing = true;
    }
    if (landing) {
      double t = bb.top - c.height;
      if (!landB || t < landTop) {
        landTop = t;
        landB = &b;
      }
      if (b.vy < 0) c.contactD = 1;
    } else if (head) {
      double t = bb.bottom + 1;
      if (!haveHead || t > headTop) {
        headTop = t;
        headB = &b;
        haveHead = true;
      }
      if (b.vy > 0) c.contactU = 1;
      if (c.carrier && c.vy < 0) c.contactD = 1;
    } else if (side) {
      bool rightFirst = c.vx >= 0;
      bool rightInside = c.right >= bb.left && c.left < bb.left;
      bool leftInside = c.left <= bb.right && c.right > bb.right;
      if (rightFirst ? rightInside : !leftInside && rightInside) {
        double l = bb.left - c.width - 0.5;
        if (!haveRight || l < sideRight) sideRight = l;
        haveRight = true;
        c.contactR = 1;
      } else if (leftInside) {
        double l = bb.right + 1.5;
        if (!haveLeft || l > sideLeft) sideLeft = l;
        haveLeft = true;
        c.contactL = 1;
      } else if (rightInside) {
        double l = bb.left - c.width - 0.5;
        if (!haveRight || l < sideRight) sideRight = l;
        haveRight = true;
        c.contactR = 1;
      }
    }
  }
  if (c.flying) {
    if (anyOverlap) Fire(c, TRIG_BLOCKCHARA_HIT);
    return crushedByFlying ? 2 : 0;
  }

  cStageChara* before = c.carrier;
  if (landB) {
    cRect at{c.left, landTop, c.right, landTop + c.height - 1};
    if (!(landB->vy > 0 && BoxInSolid(s, at, c.force))) {
      c.top = landTop;
      c.vy = 0;
      c.inertiaY = 0;
      c.airCount = 0;
      c.jumping = c.airborne = c.knocked = 0;
      c.knockY = 0;
      c.carrier = landB;
      landed = true;
      if (before != landB) {
        if (before) {
          auto& r = before->riders;
          r.erase(std::remove(r.begin(), r.end(), &c), r.end());
        }
        landB->riders.push_back(&c);
        if (c.IsPlayer()) Fire(*landB, TRIG_RIDDEN_BY_HERO, &c);
        Fire(*landB, TRIG_RIDDEN, &c);
      }
    }
  } else if (haveHead) {
    c.top = headTop;
    c.vy = headB->vy;
    c.jumping = 0;
  }
  if (!landed && haveLeft && haveRight) {
    // Pushed from both sides: the first block chara over the upper half pushes it down.
    const int upperCount = s.BlockCharasOverlapping(upper, found.data());
    for (int fi = 0; fi < upperCount; ++fi) {
      cStageChara& b = *s.blockCharaList[static_cast<size_t>(found[static_cast<size_t>(fi)])];
      if (!b.active || b.dying || b.removed) continue;
      c.top = b.bottom + 1;
      c.vy = b.vy;
      break;
    }
    c.contactL = c.contactR = 0;
  } else {
    if (haveRight) {
      c.left = sideRight;
      c.inertiaX = 0;
    } else if (haveLeft) {
      c.left = sideLeft;
      c.inertiaX = 0;
    }
  }
  c.RefreshEdges();

  // Back out of solid map cells after a push, 0.1 pixel a step, at most 15 steps.
  if (landB || haveHead || haveLeft || haveRight) {
    for (int i = 0; i < 15 && BoxInSolid(s, c.Box(), c.force); ++i) {
      if (c.contactL) c.left -= 0.1;
      else if (c.contactR) c.left += 0.1;
      if (c.contactU) c.top -= 0.1;
      else if (c.contactD) c.top += 0.1;
      c.RefreshEdges();
    }
  }

  // A rider that did not land again stays while its carrier is still under it.
  if (!landed && c.carrier) {
    cStageChara* b = c.carrier;
    cRect under{c.left + 1, c.bottom + 1, c.right - 1, c.bottom + 2};
    bool still = c.knockY >= 0 && !b->removed && !b->dying && RectsOverlap(under, b->Box());
    if (!still) {
      auto& r = b->riders;
      r.erase(std::remove(r.begin(), r.end(), &c), r.end());
      c.carrier = nullptr;
    } else {
      // Still standing on its carrier: the map found no block under the feet, but
      // the rider is not in the air (it may jump from here).
      c.airCount = 0;
      c.airborne = 0;
    }
  }

  if (anyOverlap) Fire(c, TRIG_BLOCKCHARA_HIT);
  if (c.carrier) Fire(c, TRIG_ON_BLOCKCHARA, c.carrier);

  if ((c.contactL && c.contactR) || (c.contactU && c.contactD)) return 2;
  // Nothing overlapped, the box did not move and no trigger fired since the
  // first loop: the same test over the same block charas finds nothing again.
  const cRect now = c.Box();
  if (!anyOverlap && !c.carrier && now.left == box.left && now.top == box.top && now.right == box.right &&
      now.bottom == box.bottom)
    return 0;
  const int nowCount = s.BlockCharasOverlapping(now, found.data());
  for (int fi = 0; fi < nowCount; ++fi) {
    const cStageChara& b = *s.blockCharaList[static_cast<size_t>(found[static_cast<size_t>(fi)])];
    if (!b.active || b.dying || b.removed || &b == &c) continue;
    return 2;
  }
  return 0;
}

void ImmunityStep(cChara& c) {
  if (c.noDamageTimer > 0) --c.noDamageTimer;
  auto& v = c.recentAttackers;
  if (v.empty()) return;
  for (auto& e : v) --e.left;
  v.erase(std::remove_if(v.begin(), v.end(), [](const cRecentAttacker& e) { return e.left <= 0; }), v.end());
}

namespace {
bool Immune(const cChara& k, const cChara& m) {
  if (k.noDamageTimer > 0) return true;
  for (const auto& e : k.recentAttackers)
    if (e.attacker == &m) return true;
  return false;
}

// m hurts k. Returns true when k was hurt.
bool Hurt(cStage& s, cChara& k, cChara& m, bool& died) {
  died = false;
  if (m.contactPower == 0 && m.contactImpact == 0) return false;
  if (Immune(k, m)) return false;
  if (m.contactPower > 0) {
    long long dmg = static_cast<long long>(m.contactPower) - k.defence;
    dmg = std::max(0LL, std::min(999999LL, dmg));
    if (k.ChangeHP(-static_cast<int>(dmg), 0, 1)) died = true;
  }
  if (m.contactEffect > 0) {
    // Centred half-way between the two touch rectangles.
    const cRect a = k.HitRect(HITRECT_TOUCH), b = m.HitRect(HITRECT_TOUCH);
    const double x = ((a.left + a.right) / 2 + (b.left + b.right) / 2) / 2;
    const double y = ((a.top + a.bottom) / 2 + (b.top + b.bottom) / 2) / 2;
    StageAddHitEffect(s, m.contactEffect, x, y);
  }
  if (m.contactImpact != 0) {
    double dx = m.vx, dy = 0;
    if (m.flying || m.vy >= s.airGrace * s.gravityStep) dy = m.vy;
    k.ApplyImpact(m.contactImpact, dx, dy);
  }
  if (m.contactPower != 0) Fire(k, TRIG_DAMAGE, &m);
  if (m.contactImpact != 0) Fire(k, TRIG_IMPACT, &m);
  return true;
}

void StartImmunity(cStage& s, cChara& k, cChara& m) {
  const cStageData& d = s.data;
  int inv = k.IsPlayer() ? d.nHeroInvFrames : d.nCharaInvFrames;
  int per = k.IsPlayer() ? d.nHeroGuardFrames : d.nCharaGuardFrames;
  k.noDamageTimer = s.n * std::max(0, inv);
  if (per > 0) k.recentAttackers.push_back({&m, s.n * per});
}


// Work lists of the collision pass, kept between passes so that a sub-step does
// not allocate. A nested pass (none is known) would use lists of its own.
struct cGroupScratch {
  std::array<std::vector<cRect>, FORCES> rects;      // touch rectangles by index in the group
  std::array<cBoxBands, FORCES> bands;
  std::vector<int> candidates;
};
cGroupScratch g_groupScratch;
int g_groupDepth = 0;

bool Eligible(cStage& s, cChara& c) {
  if (c.dying || c.removed || !c.active || c.isBlockChara) return false;
  if (!c.IsHero() && !c.awake) return false;
  if (s.data.bOnScreenCollide && !s.OnScreen(c)) return false;
  return true;
}
}  // namespace

int GroupCollisions(cStage& s) {
  // Per force, the charas taking part (the hero first in its force), in list order.
  for (auto& g : s.groupLists) g.clear();
  for (auto& h : s.heroes)
    if (h.force >= 0 && h.force < FORCES && Eligible(s, h)) s.groupLists[static_cast<size_t>(h.force)].push_back(&h);
  for (cStageChara* cp : s.charaOrder) {
    cStageChara& c = *cp;
    if (c.force >= 0 && c.force < FORCES && Eligible(s, c)) s.groupLists[static_cast<size_t>(c.force)].push_back(&c);
  }
  // Touch rectangles of each group (taken once: positions do not change during
  // the pass) and their band index, so that a chara meets only the charas whose
  // rectangles can reach it, in list order. A chara
  // meets those whose left edge is not more than the group's widest rectangle
  // left of its own.
  cGroupScratch nested;
  cGroupScratch& scratch = g_groupDepth == 0 ? g_groupScratch : nested;
  struct cDepth {
    cDepth() { ++g_groupDepth; }
    ~cDepth() { --g_groupDepth; }
  } depth;
  std::array<double, FORCES> widest{};
  const int columns = s.grid.width + 2 * GRID_MARGIN, rows = s.grid.height + 2 * GRID_MARGIN;
  for (int f = 0; f < FORCES; ++f) {
    auto& g = s.groupLists[static_cast<size_t>(f)];
    auto& v = scratch.rects[static_cast<size_t>(f)];
    v.resize(g.size());
    for (size_t i = 0; i < g.size(); ++i) {
      v[i] = g[i]->HitRect(HITRECT_TOUCH);
      widest[static_cast<size_t>(f)] = std::max(widest[static_cast<size_t>(f)], v[i].right - v[i].left);
    }
    if (!g.empty()) scratch.bands[static_cast<size_t>(f)].Build(v.data(), v.size(), columns, rows);
  }
  std::vector<int>& candidates = scratch.candidates;
  for (int i = 0; i < FORCES; ++i) {
    for (int j = i + 1; j < FORCES; ++j) {
      auto& gi = s.groupLists[static_cast<size_t>(i)];
      auto& gj = s.groupLists[static_cast<size_t>(j)];
      if (gi.empty() || gj.empty()) continue;
      const cRect* rj = scratch.rects[static_cast<size_t>(j)].data();
      const double wj = widest[static_cast<size_t>(j)];
      for (cChara* k : gi) {
        if (!Eligible(s, *k)) continue;
        const cRect kr = k->HitRect(HITRECT_TOUCH);
        const double from = kr.left - wj;
        candidates.clear();
        scratch.bands[static_cast<size_t>(j)].Overlapping(rj, kr, [&](int mi) {
          if (rj[mi].left >= from) candidates.push_back(mi);
        });
        for (int mi : candidates) {
          cChara* m = gj[static_cast<size_t>(mi)];
          if (!Eligible(s, *m) || !Eligible(s, *k)) continue;
          Fire(*k, TRIG_CHARA_HIT, m);
          Fire(*m, TRIG_CHARA_HIT, k);
          bool kDied = false, mDied = false;
          bool kHurt = Hurt(s, *k, *m, kDied);
          bool mHurt = Hurt(s, *m, *k, mDied);
          if (kHurt || mHurt) s.PlaySound(SE_HIT);
          for (int side = 0; side < 2; ++side) {
            cChara& victim = side == 0 ? *k : *m;
            cChara& attacker = side == 0 ? *m : *k;
            bool hurt = side == 0 ? kHurt : mHurt;
            bool died = side == 0 ? kDied : mDied;
            if (!hurt) continue;
            if (died) {
              if (!victim.IsPlayer()) s.PlaySound(SE_DEATH);
              int r = s.KillChara(victim);
              if (r != RESULT_NONE) return r;
            } else {
              StartImmunity(s, victim, attacker);
            }
          }
        }
      }
    }
  }
  return RESULT_NONE;
}

}  // namespace k4
