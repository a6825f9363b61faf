// The list of the 99 story save slots shown by "つづきから" and by the save of
// the world-map menu: a scrolling window of 10 rows, slot number and save time.
#pragma once
#include "modes/story.h"

namespace k4 {

struct DDSURFACEDATA;
class cInputState;

constexpr int SLOT_LIST_X = 152, SLOT_LIST_Y = 160, SLOT_LIST_ROWS = 10;

class cSlotList {
 public:
  cSlotSummaries slots{};
  int scroll = 0;
  // Reads every slot file (used, save time).
  void Scan() { ScanSaveSlots(slots); }
  // Puts the top cursor level on slot (0-98), scrolled so that it is visible.
  void PlaceCursor(int slot);
  // Cursor sound and list movement; returns the slot under the cursor.
  int Move(const cInputState& in);
  bool Used(int slot) const { return slot >= 0 && slot < STORY_SLOTS_SHOWN && slots[static_cast<size_t>(slot)].used; }
  void Draw(DDSURFACEDATA* target) const;
  static constexpr int STORY_SLOTS_SHOWN = 99;
};

// The window of rows slots from first at (x, y): number at x + 16, the save time
// of a used slot at x + 64, a line of colour 240 under every row but the last.
void DrawSlotList(DDSURFACEDATA* target, int x, int y, int first, int rows, const cSlotSummaries& slots);

}  // namespace k4
