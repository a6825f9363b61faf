// The shared menu cursor: the level stack, grid movement with wrapping and list
// movement with scrolling and paging.
#include <gtest/gtest.h>

#include "input/input_state.h"
#include "modes/menu_cursor.h"

using namespace k4;

namespace {

cInputState Dirs(uint16_t d) {
  cInputState in;
  in.dirFlags = d;
  return in;
}

TEST(MenuCursor, StackPushPopModes) {
  cMenuCursor m;
  m.Top() = {1, 2, 3, 4};
  m.Pop(0);  // one level: nothing changes
  EXPECT_EQ(1, m.Depth());
  EXPECT_EQ(2, m.Top().row);
  EXPECT_EQ(nullptr, m.Below());
  m.Push(1);
  EXPECT_EQ(2, m.Depth());
  EXPECT_EQ(4, m.Top().y);
  ASSERT_NE(nullptr, m.Below());
  m.Top() = {9, 9, 9, 9};
  m.Pop(1);
  EXPECT_EQ(2, m.Top().row);  // kept
  m.Push(0);
  EXPECT_EQ(0, m.Top().row);
  m.Top().row = 7;
  m.Pop(2);
  EXPECT_EQ(7, m.Top().row);  // the removed level's values
  m.Push(0);
  m.Pop(0);
  EXPECT_EQ(0, m.Top().row);  // cleared
  m.Reset();
  EXPECT_EQ(1, m.Depth());
}

TEST(MenuCursor, GridWrapsAndComputesThePosition) {
  struct Case {
    int row;
    uint16_t dir;
    int columns, rows;
    int wantRow, wantColumn;
  };
  const Case cases[] = {
      {0, CURSOR_UP, 1, 3, 2, 0},     // up on row 0 of three
      {2, CURSOR_DOWN, 1, 3, 0, 0},   // down on row 2
      {1, CURSOR_LEFT, 0, 2, 1, 0},   // 0 columns: horizontal keys do nothing
      {1, CURSOR_RIGHT, 0, 2, 1, 0},
      {1, CURSOR_UP | CURSOR_DOWN, 1, 3, 0, 0},  // up wins
  };
  for (const Case& c : cases) {
    cMenuCursor m;
    m.Top().row = c.row;
    m.GridMove(Dirs(c.dir), 100, 200, 10, 32, c.columns, c.rows);
    EXPECT_EQ(c.wantRow, m.Top().row) << c.row << " " << c.dir;
    EXPECT_EQ(c.wantColumn, m.Top().column);
    EXPECT_EQ(100, m.Top().x);
    EXPECT_EQ(200 + 32 * c.wantRow, m.Top().y);
  }
  cMenuCursor m;
  m.Top().row = 1;
  m.GridMove(Dirs(CURSOR_DOWN), 0, 0, 0, 32, -1, 3);  // negative columns: nothing
  EXPECT_EQ(1, m.Top().row);
}

TEST(MenuCursor, ListScrollsAndPages) {
  struct Case {
    int row, scroll;
    uint16_t dir;
    int wantRow, wantScroll;
  };
  const Case cases[] = {
      {9, 0, CURSOR_DOWN, 10, 1},    // down on the last visible row scrolls
      {0, 0, CURSOR_UP, 0, 0},       // up on row 0 stays
      {5, 3, CURSOR_UP, 4, 3},
      {3, 3, CURSOR_UP, 2, 2},
      {0, 0, CURSOR_RIGHT, 9, 9},    // paging right at scroll 0
      {95, 89, CURSOR_RIGHT, 98, 89},  // at the last page: the last row
      {20, 15, CURSOR_LEFT, 11, 6},
      {4, 0, CURSOR_LEFT, 0, 0},
      {98, 89, CURSOR_DOWN, 98, 89},   // no wrapping at the end
  };
  for (const Case& c : cases) {
    cMenuCursor m;
    m.Top().row = c.row;
    int scroll = c.scroll;
    m.ListMove(Dirs(c.dir), true, &scroll, 160, 16, 152, 10, 99, true);
    EXPECT_EQ(c.wantRow, m.Top().row) << c.row << "/" << c.scroll << " dir " << c.dir;
    EXPECT_EQ(c.wantScroll, scroll) << c.row << "/" << c.scroll << " dir " << c.dir;
    EXPECT_EQ(152, m.Top().x);
    EXPECT_EQ(160 + 16 * (c.wantRow - c.wantScroll), m.Top().y);
  }
}

}  // namespace
