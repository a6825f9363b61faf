/*
 * Keeps a stack of cursor positions for nested menus and moves the top one by the direction flags.
 * Reset leaves a single level and Pop never removes the last one. GridMove wraps round at the
 * edges, while ListMove stops at the ends and scrolls; both also compute the screen position for
 * drawing.
 */
#include "modes/menu_cursor.h"

#include <algorithm>

#include "base/shell.h"
#include "base/winmsg.h"
#include "input/input_state.h"

namespace k4 {

cMenuCursor g_MenuCursor;

void cMenuCursor::Reset() { levels.assign(1, cCursorLevel{}); }

void cMenuCursor::Push(int mode) {
  const cCursorLevel prev = levels.empty() ? cCursorLevel{} : levels.back();
  levels.push_back(mode == 1 ? prev : cCursorLevel{});
}

// Mode 0 blanks the uncovered level, 2 overwrites it with the removed one, other values leave it
// as it was.
void cMenuCursor::Pop(int mode) {
  if (levels.size() < 2) return;
  const cCursorLevel removed = levels.back();
  levels.pop_back();
  if (mode == 0) levels.back() = cCursorLevel{};
  else if (mode == 2) levels.back() = removed;
}

void cMenuCursor::GridMove(const cInputState& in, int x0, int y0, int dx, int dy, int columns, int rows) {
  if (columns < 0 || rows < 0) return;
  cCursorLevel& c = Top();
  const uint16_t d = in.dirFlags;
  if (d & CURSOR_LEFT) --c.column;
  else if (d & CURSOR_RIGHT) ++c.column;
  if (d & CURSOR_UP) --c.row;
  else if (d & CURSOR_DOWN) ++c.row;
  // With 3 rows, up from row 0 gives -1 and wraps to 2.
  if (c.row < 0) c.row = rows - 1;
  else if (c.row >= rows) c.row = 0;
  if (c.column < 0) c.column = columns - 1;
  else if (c.column >= columns) c.column = 0;
  // A menu of 0 rows or columns keeps the index at 0.
  c.row = std::max(c.row, 0);
  c.column = std::max(c.column, 0);
  c.x = x0 + dx * c.column;
  c.y = y0 + dy * c.row;
}

void cMenuCursor::ListMove(const cInputState& in, bool vertical, int* scroll, int start, int pitch, int other,
                           int visibleRows, int count, bool paging) {
  cCursorLevel& c = Top();
  int& i = vertical ? c.row : c.column;
  int s = scroll ? *scroll : 0;
  const int v = visibleRows, n = count;
  const uint16_t d = in.dirFlags;
  if (d & CURSOR_UP) {
    if (i - s < 1) --s;
    --i;
  } else if (d & CURSOR_DOWN) {
    // With 10 visible rows, down from index 9 at scroll 0 gives index 10 and scroll 1: the cursor
    // stays on the bottom row.
    if (i - s >= v - 1) ++s;
    ++i;
  }
  if (paging) {
    if (d & CURSOR_RIGHT) {
      if (s == n - v) {
        i = n - 1;
      } else {
        // Paging by one less than the visible rows keeps one row in view.
        s += v - 1;
        i += v - 1;
      }
    } else if (d & CURSOR_LEFT) {
      if (s != 0) {
        s -= v - 1;
        i -= v - 1;
      } else {
        i = 0;
      }
    }
  }
  // count must be at least 1; 0 would leave the index at -1.
  i = std::max(i, 0);
  i = std::min(i, n - 1);
  s = std::min(s, std::max(n - v, 0));
  s = std::max(s, 0);
  if (vertical) {
    c.y = start + pitch * (i - s);
    c.x = other;
  } else {
    c.x = start + pitch * (i - s);
    c.y = other;
  }
  if (scroll) *scroll = s;
}

void cMenuCursor::DS_PlayCursor(const cInputState& in, int axes, int sound) {
  uint16_t mask = 0;
  if (axes & 1) mask |= CURSOR_LEFT | CURSOR_RIGHT;
  if (axes & 2) mask |= CURSOR_UP | CURSOR_DOWN;
  if (in.dirFlags & mask) PostMessage(WM_GAME_PLAYSE, static_cast<uintptr_t>(sound));
}

}  // namespace k4
