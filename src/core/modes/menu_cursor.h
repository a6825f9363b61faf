// The menu cursor shared by every menu: a stack of cursor levels. The top level
// moves; the level below it is the parent menu's remembered position.
#pragma once
#include <cstdint>
#include <vector>

namespace k4 {

class cInputState;

struct cCursorLevel {
  int32_t column = 0, row = 0;
  int32_t x = 0, y = 0;  // screen position computed by the last movement
};

class cMenuCursor {
 public:
  cMenuCursor() { Reset(); }
  // Exactly one level, all zero.
  void Reset();
  // A new level: mode 1 copies the previous top, otherwise zero.
  void Push(int mode);
  // Removes the top (only with two or more levels). The new top: mode 0 zero,
  // 1 kept, 2 takes the removed level's values.
  void Pop(int mode);
  cCursorLevel& Top() { return levels.back(); }
  // The level under the top, or nullptr.
  cCursorLevel* Below() { return levels.size() >= 2 ? &levels[levels.size() - 2] : nullptr; }
  int Depth() const { return static_cast<int>(levels.size()); }

  // Grid movement with wrapping; nothing when columns or rows is negative.
  void GridMove(const cInputState& in, int x0, int y0, int dx, int dy, int columns, int rows);
  // List movement with scrolling (and paging by left/right); no wrapping.
  void ListMove(const cInputState& in, bool vertical, int* scroll, int start, int pitch, int other, int visibleRows,
                int count, bool paging);
  // The cursor sound when a direction of the masked axes (1 horizontal, 2 vertical) is set.
  void DS_PlayCursor(const cInputState& in, int axes, int sound);

  std::vector<cCursorLevel> levels;
};

extern cMenuCursor g_MenuCursor;

// Direction bits of a menu input (after the menu key repeat).
enum : uint16_t { CURSOR_LEFT = 1, CURSOR_RIGHT = 2, CURSOR_UP = 4, CURSOR_DOWN = 8 };

}  // namespace k4
