// Collision of charas with the map's blocks, the screen edges, block charas
// and each other. Results: 0 nothing, 2 deadly (the chara dies) for the block
// and screen tests; eStageResult for the passes that can clear or kill the hero.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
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
// RetestDeadlyX then RetestDeadlyY: 2 when either finds a deadly edge.
int RetestDeadly(cStage& s, cChara& c);
int ScreenClampX(cStage& s, cChara& c);
int ScreenClampY(cStage& s, cChara& c);
// Block charas as moving solid blocks (riders, carry); 2 when crushed.
int CollideBlockCharas(cStage& s, cChara& c);
void Carry(cStage& s, cChara& c);
// Whether a box overlaps a solid map cell for a chara of force f.
bool BoxInSolid(cStage& s, const cRect& r, int force);
// Column (or row) of 64 pixels of a coordinate, held to 0 … count - 1; monotonic.
inline int MaskCell(double v, int count) {
  const double d = v * (1.0 / 64);
  if (!(d > 0)) return 0;
  if (d >= count - 1) return count - 1;
  return static_cast<int>(d);
}
inline bool FiniteRect(const cRect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// An index over a list of boxes: the stage is cut into bands of 64 pixels
// across its longer axis (columns on a wide stage, rows on a tall one) and each
// band lists the boxes that reach into it, in list order. A box that overlaps a
// rectangle shares a band with it, so the boxes of the rectangle's bands are
// all that can overlap it; merging the bands' lists gives them in list order
// without sorting. The bands cover a stage grid of `columns` × `rows` cells of
// 32 pixels (the coordinates beyond it fall into the edge ones).
class cBoxBands {
 public:
  void Build(const cRect* boxes, size_t n, int gridColumns, int gridRows) {
    m_count = n;
    m_finite = true;
    for (size_t i = 0; i < n; ++i)
      if (!FiniteRect(boxes[i])) m_finite = false;
    if (!m_finite) return;
    m_rowBands = gridRows > gridColumns;
    m_bands = std::max(1, (m_rowBands ? gridRows : gridColumns) / 2 + 1);
    m_spans.resize(n);
    m_start.assign(static_cast<size_t>(m_bands) + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      m_spans[i] = SpanOf(boxes[i]);
      for (int b = m_spans[i].first; b <= m_spans[i].second; ++b) ++m_start[static_cast<size_t>(b) + 1];
    }
    for (size_t b = 0; b < static_cast<size_t>(m_bands); ++b) m_start[b + 1] += m_start[b];
    m_entries.resize(static_cast<size_t>(m_start.back()));
    m_fill.assign(m_start.begin(), m_start.end() - 1);
    for (size_t i = 0; i < n; ++i)
      for (int b = m_spans[i].first; b <= m_spans[i].second; ++b)
        m_entries[static_cast<size_t>(m_fill[static_cast<size_t>(b)]++)] = static_cast<int>(i);
  }
  // Calls found(i) for every box i (ascending) of the n Build saw that overlaps r.
  template <class F>
  void Overlapping(const cRect* boxes, const cRect& r, F&& found) const {
    if (!m_finite || !FiniteRect(r)) {
      AllOverlapping(boxes, r, found);
      return;
    }
    const auto [b0, b1] = SpanOf(r);
    if (b0 == b1) {
      // The usual case: one band, already in list order.
      for (int e = m_start[static_cast<size_t>(b0)], end = m_start[static_cast<size_t>(b0) + 1]; e < end; ++e) {
        const int i = m_entries[static_cast<size_t>(e)];
        if (RectsOverlap(r, boxes[i])) found(i);
      }
      return;
    }
    if (b1 == b0 + 1) {
      // Two bands (a rectangle across one band edge, the next most usual case):
      // a merge of two ascending lists.
      const int* a = m_entries.data() + m_start[static_cast<size_t>(b0)];
      const int* aEnd = m_entries.data() + m_start[static_cast<size_t>(b1)];
      const int* b = aEnd;
      const int* bEnd = m_entries.data() + m_start[static_cast<size_t>(b1) + 1];
      while (a < aEnd || b < bEnd) {
        int next;
        if (b == bEnd || (a < aEnd && *a < *b)) next = *a++;
        else if (a == aEnd || *b < *a) next = *b++;
        else next = (++a, *b++);  // in both bands
        if (RectsOverlap(r, boxes[next])) found(next);
      }
      return;
    }
    const int k = b1 - b0 + 1;
    if (k > kMergeBands) {
      AllOverlapping(boxes, r, found);
      return;
    }
    // Merge the bands' lists; a box in several of them is met once.
    int at[kMergeBands], end[kMergeBands];
    for (int j = 0; j < k; ++j) {
      at[j] = m_start[static_cast<size_t>(b0 + j)];
      end[j] = m_start[static_cast<size_t>(b0 + j) + 1];
    }
    for (;;) {
      int next = -1;
      for (int j = 0; j < k; ++j)
        if (at[j] < end[j] && (next < 0 || m_entries[static_cast<size_t>(at[j])] < next))
          next = m_entries[static_cast<size_t>(at[j])];
      if (next < 0) return;
      for (int j = 0; j < k; ++j)
        if (at[j] < end[j] && m_entries[static_cast<size_t>(at[j])] == next) ++at[j];
      if (RectsOverlap(r, boxes[next])) found(next);
    }
  }

 private:
  // A rectangle wider than this many bands is tested against every box.
  static constexpr int kMergeBands = 8;
  template <class F>
  void AllOverlapping(const cRect* boxes, const cRect& r, F&& found) const {
    for (size_t i = 0; i < m_count; ++i)
      if (RectsOverlap(r, boxes[i])) found(static_cast<int>(i));
  }
  std::pair<int, int> SpanOf(const cRect& b) const {
    int lo = MaskCell(m_rowBands ? b.top : b.left, m_bands), hi = MaskCell(m_rowBands ? b.bottom : b.right, m_bands);
    if (hi < lo) std::swap(lo, hi);
    return {lo, hi};
  }
  size_t m_count = 0;
  bool m_finite = true;
  bool m_rowBands = false;
  int m_bands = 0;
  std::vector<std::pair<int, int>> m_spans;  // per box: its first and last band
  std::vector<int> m_start;                  // per band: where its list starts in m_entries (one more at the end)
  std::vector<int> m_fill;
  std::vector<int> m_entries;
};

// Charas against charas of other forces; eStageResult.
int GroupCollisions(cStage& s);
// Hurt-immunity timers of one chara.
void ImmunityStep(cChara& c);

}  // namespace k4
