// Collision of charas with the map's blocks, the screen edges, block charas
// and each other. Results: 0 nothing, 2 deadly (the chara dies) for the block
// and screen tests; eStageResult for the passes that can clear or kill the hero.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "stage/chara.h"

namespace k4 {

class cStage;

struct cEdgeHit {
  int property = 0;
  int cell = -1;   // grid index of the deciding cell, -1 none
};

// Most solid cell along a vertical edge at x (first point wins among equals) /
// along a horizontal edge at y (the point closest to the box's centre wins).
cEdgeHit EdgeTestVertical(cStage& s, const cChara& c, double x);
cEdgeHit EdgeTestHorizontal(cStage& s, const cChara& c, double y);

int CollideBlocksX(cStage& s, cChara& c);
int CollideBlocksY(cStage& s, cChara& c);
// Fresh tests without moving: 2 when an edge of that axis touches a deadly cell.
int RetestDeadlyX(cStage& s, cChara& c);
int RetestDeadlyY(cStage& s, cChara& c);
int ScreenClampX(cStage& s, cChara& c);
int ScreenClampY(cStage& s, cChara& c);
// Block charas as moving solid blocks (riders, carry); 2 when crushed.
int CollideBlockCharas(cStage& s, cChara& c);
void Carry(cStage& s, cChara& c);
// Whether a box overlaps a solid map cell for a chara of force f.
bool BoxInSolid(cStage& s, const cRect& r, int force);
// Where the entries of an array sorted by their left edge (e.left, a double)
// start, per column of the space they cover: the first entry whose left edge is
// not below x is found from the start of x's column in a step or two, instead of
// a binary search (the sweeps of the collision pass ask it for every chara in
// every sub-step). The column of a value is monotonic in it, so every entry before
// the start of x's column lies left of x.
class cLeftColumns {
 public:
  template <class T>
  void Build(const T* a, size_t n) {
    m_columns = 0;
    m_starts.clear();
    if (n == 0) return;
    m_base = a[0].left;
    const double range = a[n - 1].left - m_base;
    if (!std::isfinite(m_base) || !std::isfinite(range) || range <= 0) return;
    m_columns = static_cast<int>(std::min<size_t>(2 * n, 1 << 14));
    m_scale = m_columns / range;
    m_starts.resize(static_cast<size_t>(m_columns) + 1);
    size_t e = 0;
    for (int k = 0; k <= m_columns; ++k) {
      while (e < n && Column(a[e].left) < k) ++e;
      m_starts[static_cast<size_t>(k)] = static_cast<int>(e);
    }
  }
  // The first of the n entries (those Build saw) whose left edge is not below x.
  template <class T>
  const T* First(const T* a, size_t n, double x) const {
    const T* p = a + (m_columns > 0 ? m_starts[static_cast<size_t>(Column(x))] : 0);
    const T* end = a + n;
    while (p != end && p->left < x) ++p;
    return p;
  }

 private:
  int Column(double v) const {
    const double d = (v - m_base) * m_scale;
    if (!(d > 0)) return 0;
    if (d >= m_columns) return m_columns;
    return static_cast<int>(d);
  }
  double m_base = 0, m_scale = 0;
  int m_columns = 0;
  std::vector<int> m_starts;
};

// Charas against charas of other forces; eStageResult.
int GroupCollisions(cStage& s);
// Hurt-immunity timers of one chara.
void ImmunityStep(cChara& c);

}  // namespace k4
