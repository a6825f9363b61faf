// The options scene: the player's palette variant, music switch, sound-effect
// volume, ranking registration mode and fixed ranking name, saved to
// "user_data\Option.dat" when the scene is left. The rows are the enabled
// entries of the System settings' options menu; an entry's position fixes
// what it edits, its text is only the label.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/scene.h"
#include "gfx/surface.h"

namespace k4 {

class cOptionSettings;

// Options menu entries; the index is the meaning.
enum eOptionEntry : int {
  OPTION_PALETTE = 0,
  OPTION_MUSIC = 1,
  OPTION_VOLUME = 2,
  OPTION_RANKING_MODE = 3,
  OPTION_RANKING_NAME = 4,
  OPTION_BACK = 5,
  OPTION_ENTRIES = 6,
};

constexpr int OPTION_ROWS_X = 48, OPTION_ROWS_Y = 96, OPTION_ROW_PITCH = 16;
constexpr int OPTION_LABEL_X = 64, OPTION_VALUE_X = 208, OPTION_EDIT_CURSOR_X = 192;

// The visible entries for six enabled flags (none enabled: [0]).
std::vector<int> OptionVisibleEntries(const std::array<bool, OPTION_ENTRIES>& enabled);
// The edited field of entries 0-3 and its maximum (minimum 0); nullptr for the others.
int32_t* OptionField(cOptionSettings& options, int entry, int* maximum);
// A value moved by one step, wrapping: above the maximum gives the minimum, below it the maximum.
int OptionStep(int value, int delta, int minimum, int maximum);
// The value text of an entry (CP932): the number, "ON"/"OFF", the mode's name, the name, or nothing.
std::string OptionValueText(const cOptionSettings& options, int entry);

class cSceneOption : public cMenuScene {
 public:
  enum eState : int { STATE_FADEIN = 0, STATE_MENU = 1, STATE_LEAVE = 2 };
  cSceneOption();
  ~cSceneOption() override;
  void Begin() override;
  void FadeIn() override;
  void Leave() override;

  std::vector<int> visible;  // indices of the enabled entries, in index order
  int nSubStep = 0;          // 0 enter the menu, 1 choosing a row, 2 editing a value
  int nEditEntry = -1;       // the entry being edited
  int nOldValue = 0;         // its value before editing
  DDSURFACEDATA surface;     // the options picture (640×480)
  bool surfaceBuilt = false;
  int nValueX = OPTION_VALUE_X;  // the value column: after the longest label when that is wider

 protected:
  void Draw() override;

 private:
  void Menu();
  void Choose();
  void Edit();
  void Render();
  void ApplyEdited();
  void DrawCursor(int x, int y, int cellX);
  int32_t* m_pField = nullptr;
  int m_nMax = 0;
};

// Registers the options scene with the scene manager.
void InstallOptionScene();

}  // namespace k4
