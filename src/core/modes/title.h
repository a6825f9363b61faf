// The title scene: the title picture with the menu of play modes, the story
// slot list of "つづきから", and the set-up of the game record for the chosen
// mode.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "base/scene.h"
#include "gfx/surface.h"
#include "modes/save_slots.h"

namespace k4 {

// Title menu entries; the index is the meaning.
enum eTitleEntry : int {
  TITLE_NEW_GAME = 0,   // "はじめから"
  TITLE_CONTINUE = 1,   // "つづきから"
  TITLE_CHALLENGE = 2,  // "チャレンジ"
  TITLE_FREE = 3,       // "フリー"
  TITLE_REPLAY = 4,     // "リプレイ"
  TITLE_OPTIONS = 5,    // "オプション"
  TITLE_QUIT = 6,       // "しゅうりょう"
  TITLE_ENTRIES = 7,
};

constexpr int TITLE_MENU_X = 192, TITLE_MENU_Y = 240;
constexpr int TITLE_SLOTS_X = 152, TITLE_SLOTS_Y = 160, TITLE_SLOT_ROWS = 10;

class cSceneTitle : public cMenuScene {
 public:
  enum eState : int { STATE_FADEIN = 0, STATE_MENU = 1, STATE_SLOTLIST = 2, STATE_LEAVE = 3 };
  cSceneTitle();
  ~cSceneTitle() override;
  void Begin() override;
  void FadeIn() override;

  std::vector<int> visible;    // indices of the enabled entries, in index order
  int menuX = TITLE_MENU_X, menuY = TITLE_MENU_Y;
  int cursor = 0;              // position in the visible list
  DDSURFACEDATA menu;          // the menu window
  bool menuBuilt = false;
  // Slot list.
  cSlotList slots;
  int slotIndex = 0;
  std::string LogFields() const override;

 protected:
  void Draw() override;

 private:
  void Menu();
  void SlotList();
  void OpenSlotList();
  bool BuildMenuSurface();
  bool m_bSlotsOpen = false;
};

// The visible entries for seven enabled flags (none enabled: [0]).
std::vector<int> TitleVisibleEntries(const std::array<bool, TITLE_ENTRIES>& enabled);
// Size of the menu window: picture mode (picture width) or text mode (longest text in characters).
void TitleMenuSize(bool pictureMode, int pictureWidth, int longestChars, int entries, int* w, int* h);

// Resets the game record for a new story game.
void NewStoryGame();
// Registers the title scene with the scene manager.
void InstallTitleScene();

}  // namespace k4
