// Collision of charas with the map's blocks, the screen edges, block charas
// and each other. Results: 0 nothing, 2 deadly (the chara dies) for the block
// and screen tests; eStageResult for the passes that can clear or kill the hero.
#pragma once

#include <algorithm>
#include <bit>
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

// Bit sets over a list of boxes: per column and per row of 64 pixels, the boxes
// that reach into it. A box that overlaps a rectangle shares a column and a row
// with it, so the boxes in the rectangle's columns and rows are all that can
// overlap it; they come out in list order without sorting. The columns and rows
// cover a stage grid of `columns` × `rows` cells of 32 pixels (the coordinates
// beyond it fall into the edge ones).
class cBoxMasks {
 public:
  void Build(const cRect* boxes, size_t n, int gridColumns, int gridRows) {
    m_count = n;
    m_finite = true;
    for (size_t i = 0; i < n; ++i)
      if (!FiniteRect(boxes[i])) m_finite = false;
    if (!m_finite) return;
    m_columns = std::max(1, gridColumns / 2 + 1);
    m_rows = std::max(1, gridRows / 2 + 1);
    m_words = (n + 63) / 64;
    m_columnMasks.assign(static_cast<size_t>(m_columns) * m_words, 0);
    m_rowMasks.assign(static_cast<size_t>(m_rows) * m_words, 0);
    for (size_t i = 0; i < n; ++i) {
      const cRect& b = boxes[i];
      const uint64_t bit = uint64_t{1} << (i % 64);
      const size_t word = i / 64;
      auto [c0, c1] = Span(b.left, b.right, m_columns);
      for (int c = c0; c <= c1; ++c) m_columnMasks[static_cast<size_t>(c) * m_words + word] |= bit;
      auto [r0, r1] = Span(b.top, b.bottom, m_rows);
      for (int y = r0; y <= r1; ++y) m_rowMasks[static_cast<size_t>(y) * m_words + word] |= bit;
    }
  }
  // Calls found(i) for every box i (ascending) of the n Build saw that overlaps r.
  template <class F>
  void Overlapping(const cRect* boxes, const cRect& r, F&& found) const {
    if (!m_finite || !FiniteRect(r)) {
      for (size_t i = 0; i < m_count; ++i)
        if (RectsOverlap(r, boxes[i])) found(static_cast<int>(i));
      return;
    }
    auto [c0, c1] = Span(r.left, r.right, m_columns);
    auto [r0, r1] = Span(r.top, r.bottom, m_rows);
    for (size_t w = 0; w < m_words; ++w) {
      uint64_t columns = 0, rows = 0;
      for (int c = c0; c <= c1; ++c) columns |= m_columnMasks[static_cast<size_t>(c) * m_words + w];
      for (int y = r0; y <= r1; ++y) rows |= m_rowMasks[static_cast<size_t>(y) * m_words + w];
      for (uint64_t m = columns & rows; m != 0; m &= m - 1) {
        const size_t i = w * 64 + static_cast<size_t>(std::countr_zero(m));
        if (RectsOverlap(r, boxes[i])) found(static_cast<int>(i));
      }
    }
  }

 private:
  static std::pair<int, int> Span(double a, double b, int count) {
    int lo = MaskCell(a, count), hi = MaskCell(b, count);
    if (hi < lo) std::swap(lo, hi);
    return {lo, hi};
  }
  size_t m_count = 0, m_words = 0;
  bool m_finite = true;
  int m_columns = 0, m_rows = 0;
  std::vector<uint64_t> m_columnMasks, m_rowMasks;
};

// Charas against charas of other forces; eStageResult.
int GroupCollisions(cStage& s);
// Hurt-immunity timers of one chara.
void ImmunityStep(cChara& c);

}  // namespace k4
