// The world-map menu (scene 2): save to a slot, auto-save on or off, back to
// the map, back to the title.
#pragma once
#include <string>
#include <vector>

#include "base/scene.h"
#include "modes/save_slots.h"

namespace k4 {

enum eMapMenuEntry : int { MAPMENU_SAVE = 0, MAPMENU_AUTOSAVE = 1, MAPMENU_BACK = 2, MAPMENU_TITLE = 3, MAPMENU_ENTRIES = 4 };
constexpr int MAPMENU_X = 264, MAPMENU_Y = 192;

class cSceneMapMenu : public cMenuScene {
 public:
  enum eState : int {
    STATE_FADEIN = 0, STATE_MENU = 1, STATE_SAVE = 2, STATE_AUTOSAVE = 3, STATE_BACK = 4, STATE_TITLE = 5, STATE_LEAVE = 6
  };
  cSceneMapMenu();
  void Begin() override;
  std::string LogFields() const override;

  std::vector<int> visible;  // enabled entries in index order ([0] when none)
  cSlotList slotList;
  bool slotsShown = false;
  bool dialogOpen = false;   // the two-line question (save, auto-save, to title)
  int dialogY = 0;
  int dialogTexts[2] = {0, 0};
  bool messageOpen = false;  // "no save slot yet"
  std::string lastError;     // the reason of the last failed save

 protected:
  void Draw() override;

 private:
  void Menu();
  void Save();
  void AutoSave();
  void ToTitle();
  void OpenDialog(int y, int firstText, int row);
  // Cursor movement and the answer of the open dialog: -1 none yet, -2 cancelled, else the row.
  int DialogAnswer();
  void BackToMenu();
};

// The entries shown for four enabled flags (none enabled: [0]).
std::vector<int> MapMenuVisibleEntries(const bool enabled[MAPMENU_ENTRIES]);
void InstallMapMenuScene();

}  // namespace k4
