/*
 * Draws the window of save slots and keeps its scroll position and the cursor together. The
 * selected slot is not stored in the list: it is the row of the top level of g_MenuCursor, so that
 * level must belong to the list while Move and Draw are used.
 */
#include "modes/save_slots.h"

#include <algorithm>

#include "data/save_files.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/surface_table.h"
#include "gfx/window_frame.h"
#include "input/input_state.h"
#include "modes/menu_cursor.h"

namespace k4 {

void DrawSlotList(DDSURFACEDATA* target, int x, int y, int first, int rows, const cSlotSummaries& slots) {
  if (!target) return;
  Font& f = MediumFont();
  DrawWindowFrame(target, x, y, 320, 16 * rows, 1, 240);
  for (int i = 0; i < rows; ++i) {
    if (i + 1 < rows) DDBltColor(target, x, y + 16 * i + 15, 320, 1, 240);
    const int slot = first + i;
    if (slot < 0 || slot >= static_cast<int>(slots.size())) break;
    f.DrawF(target, x + 16, y + 16 * i, "%d", slot + 1);
    if (slots[static_cast<size_t>(slot)].used)
      f.Draw(target, x + 64, y + 16 * i, SaveTimeText(slots[static_cast<size_t>(slot)].time).c_str());
  }
}

void cSlotList::PlaceCursor(int slot) {
  slot = std::clamp(slot, 0, STORY_SLOTS_SHOWN - 1);
  // Scrolls just far enough to put the slot on the last row: slot 50 gives scroll 41 and y 160 +
  // 16 * 9 = 304, while slots 0 to 9 need no scrolling.
  scroll = std::clamp(slot - (SLOT_LIST_ROWS - 1), 0, STORY_SLOTS_SHOWN - SLOT_LIST_ROWS);
  g_MenuCursor.Top() = cCursorLevel{0, slot, SLOT_LIST_X, SLOT_LIST_Y + 16 * (slot - scroll)};
}

int cSlotList::Move(const cInputState& in) {
  g_MenuCursor.DS_PlayCursor(in, 3, 0);
  g_MenuCursor.ListMove(in, true, &scroll, SLOT_LIST_Y, 16, SLOT_LIST_X, SLOT_LIST_ROWS, STORY_SLOTS_SHOWN, true);
  return g_MenuCursor.Top().row;
}

void cSlotList::Draw(DDSURFACEDATA* target) const {
  DrawSlotList(target, SLOT_LIST_X, SLOT_LIST_Y, scroll, SLOT_LIST_ROWS, slots);
  const cCursorLevel& c = g_MenuCursor.Top();
  DDBltFast(target, c.x, c.y, 16, 16, &g_aSurface[49], 64, 0, 1);
}

}  // namespace k4
