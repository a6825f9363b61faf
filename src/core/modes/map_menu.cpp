/*
 * Runs the world-map menu as a state machine: Menu turns the chosen row into a state, and Save,
 * AutoSave and ToTitle do their set-up on step 0 and read input on later calls. Their questions
 * share one two-line dialog, opened by OpenDialog and polled through DialogAnswer. Each nested
 * list or dialog pushes a level on g_MenuCursor that must be popped again, so that the menu finds
 * its own row on return. Draw repaints the screen from the flags slotsShown, dialogOpen and
 * messageOpen.
 */
#include "modes/map_menu.h"

#include <algorithm>

#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/winmsg.h"
#include "data/save_files.h"
#include "data/system_settings.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/surface_table.h"
#include "gfx/window_frame.h"
#include "input/input_devices.h"
#include "modes/menu_cursor.h"

namespace k4 {

namespace {

constexpr int kSystemPic = 49;
constexpr int kCentreX = 320;
constexpr int kDialogWidth = 224;

void PlaySe(int n) { PostMessage(WM_GAME_PLAYSE, static_cast<uintptr_t>(n)); }

std::string Text(int i) { return g_systemSettings.vTexts.vText.InRange(i) ? g_systemSettings.Text(i) : std::string(); }

void DrawCursor(DDSURFACEDATA* back) {
  const cCursorLevel& c = g_MenuCursor.Top();
  DDBltFast(back, c.x, c.y, 16, 16, &g_aSurface[kSystemPic], 64, 0, 1);
}

void DrawCentredLine(DDSURFACEDATA* back, int y, const std::string& text) {
  int w = 0, h = 0;
  MediumFont().Measure(text.c_str(), &w, &h);
  MediumFont().Draw(back, kCentreX - w / 2, y, text.c_str());
}

}  // namespace

// Builds the row-to-entry table: flags 1, 0, 1, 1 give [0, 2, 3], so row 1 means entry 2. The
// result is never empty, which Menu relies on when it clamps the row to rows - 1 and indexes with
// it.
std::vector<int> MapMenuVisibleEntries(const bool enabled[MAPMENU_ENTRIES]) {
  std::vector<int> v;
  for (int i = 0; i < MAPMENU_ENTRIES; ++i)
    if (enabled[i]) v.push_back(i);
  if (v.empty()) v.push_back(0);
  return v;
}

cSceneMapMenu::cSceneMapMenu() : cMenuScene(SCENE_WORLDMAP_MENU, 3) {
  // The handlers must stay in eState order, because Menu computes the state number from the entry.
  m_aState = {[this] { FadeIn(); }, [this] { Menu(); },   [this] { Save(); },  [this] { AutoSave(); },
              [this] { LeaveTo(SCENE_WORLDMAP); }, [this] { ToTitle(); }, [this] { Leave(); }};
}

void cSceneMapMenu::Begin() {
  RequestMenuMusic(1);
  if (!DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::WorldMapMenu))) {
    PostMessage(WM_CLOSE);
    return;
  }
  bool enabled[MAPMENU_ENTRIES] = {};
  for (int i = 0; i < MAPMENU_ENTRIES; ++i)
    enabled[i] = g_systemSettings.vMapMenu.InRange(i) && g_systemSettings.vMapMenu[i].bEnabled != 0;
  visible = MapMenuVisibleEntries(enabled);
  g_MenuCursor.Reset();
  g_MenuCursor.Top() = cCursorLevel{0, 0, MAPMENU_X, MAPMENU_Y};
}

void cSceneMapMenu::Draw() {
  DDSURFACEDATA* back = DDBackBuffer();
  if (!back) return;
  DDClear(back, 16);
  const int n = static_cast<int>(visible.size());
  Font& f = MediumFont();
  int longest = 0;
  for (int e : visible) {
    int w = 0, h = 0;
    f.Measure(g_systemSettings.vMapMenu.InRange(e) ? g_systemSettings.vMapMenu[e].szText.c_str() : "", &w, &h);
    longest = std::max(longest, w);
  }
  DrawWindowFrame(back, MAPMENU_X, MAPMENU_Y, longest + 32, 16 * n + 2, 1, 240);
  for (int i = 0; i < n; ++i) {
    const int e = visible[static_cast<size_t>(i)];
    f.Draw(back, MAPMENU_X + 16, MAPMENU_Y + 16 * i,
           g_systemSettings.vMapMenu.InRange(e) ? g_systemSettings.vMapMenu[e].szText.c_str() : "");
  }
  if (nState == STATE_MENU) DrawCursor(back);
  if (slotsShown) {
    // While the dialog is open the top cursor level belongs to it, so the slots are drawn from the
    // list's own scroll and the cursor is drawn with the dialog.
    if (dialogOpen) {
      DrawSlotList(back, SLOT_LIST_X, SLOT_LIST_Y, slotList.scroll, SLOT_LIST_ROWS, slotList.slots);
    } else {
      slotList.Draw(back);
    }
  }
  if (dialogOpen) {
    DrawWindowFrame(back, kCentreX - kDialogWidth / 2, dialogY - 4, kDialogWidth, 40, 1, 240);
    DrawCentredLine(back, dialogY, Text(dialogTexts[0]));
    DrawCentredLine(back, dialogY + 16, Text(dialogTexts[1]));
    DrawCursor(back);
  }
  if (messageOpen) {
    // An empty lastError means no save has failed, so the text is the one about the missing slot.
    // Save and AutoSave clear it on entry, which keeps an old reason from appearing.
    const std::string text = lastError.empty() ? Text(STXT_NO_SAVE_SLOT) : lastError;
    int w = 0, h = 0;
    f.Measure(text.c_str(), &w, &h);
    DrawWindowFrame(back, kCentreX - w / 2 - 16, 228, w + 32, h + 8, 1, 240);
    f.Draw(back, kCentreX - w / 2, 232, text.c_str());
  }
}

void cSceneMapMenu::Menu() {
  cInputState& in = Player1Input();
  const int rows = static_cast<int>(visible.size());
  g_MenuCursor.DS_PlayCursor(in, 2, 0);
  g_MenuCursor.GridMove(in, MAPMENU_X, MAPMENU_Y, 0, 16, 1, rows);
  if (in.buttons & 1) {
    PlaySe(1);
    const int entry = visible[static_cast<size_t>(std::clamp(g_MenuCursor.Top().row, 0, rows - 1))];
    // Entries and states run in the same order: entry 3 gives 2 + 3 = 5, STATE_TITLE.
    nState = STATE_SAVE + entry;
    nStep = 0;
    // Puts a copy of the menu level on top; BackToMenu later pops it and uncovers the menu row
    // unchanged.
    g_MenuCursor.Push(1);
  } else if (in.buttons & 2) {
    PlaySe(2);
    LeaveTo(SCENE_WORLDMAP);
  }
  Draw();
}

// The two lines must be neighbours in the text table, as the second is firstText + 1. row is the
// preselected answer: y 400 and row 1 put the cursor at x 216, y 416.
void cSceneMapMenu::OpenDialog(int y, int firstText, int row) {
  dialogOpen = true;
  dialogY = y;
  dialogTexts[0] = firstText;
  dialogTexts[1] = firstText + 1;
  g_MenuCursor.Push(0);
  g_MenuCursor.Top() = cCursorLevel{0, row, kCentreX - kDialogWidth / 2 + 8, y + 16 * row};
}

// An answer of either kind closes the dialog and removes its cursor level, so a caller must read
// the levels it needs beforehand.
int cSceneMapMenu::DialogAnswer() {
  cInputState& in = Player1Input();
  g_MenuCursor.DS_PlayCursor(in, 2, 0);
  g_MenuCursor.GridMove(in, kCentreX - kDialogWidth / 2 + 8, dialogY, 0, 16, 1, 2);
  int answer = -1;
  if (in.buttons & 1) answer = g_MenuCursor.Top().row;
  else if (in.buttons & 2) answer = -2;
  if (answer != -1) {
    dialogOpen = false;
    g_MenuCursor.Pop(1);
  }
  return answer;
}

// Expects only the level pushed by Menu to be left above the menu's own; deeper ones must be
// popped first.
void cSceneMapMenu::BackToMenu() {
  slotsShown = dialogOpen = messageOpen = false;
  g_MenuCursor.Pop(1);
  nState = STATE_MENU;
}

void cSceneMapMenu::Save() {
  cGameRecord& g = g_gameRecord;
  if (nStep == 0) {
    nStep = 1;
    slotList.Scan();
    g_MenuCursor.Push(0);
    // A negative slot means none has been used yet; the cursor then starts on slot 0.
    slotList.PlaceCursor(std::max(g.nSaveSlot, 0));
    slotsShown = true;
    lastError.clear();
    Draw();
    return;
  }
  cInputState& in = Player1Input();
  if (messageOpen) {
    if (in.buttons & 3) messageOpen = false;
  } else if (dialogOpen) {
    // The slot row lies just below the dialog's level and must be read now: once DialogAnswer pops
    // the dialog, Below() is a different level.
    const int slot = g_MenuCursor.Below() ? g_MenuCursor.Below()->row : 0;
    const int answer = DialogAnswer();
    if (answer == 0) {
      PlaySe(5);
      // The old slot is put back when the write fails, so the record goes on naming the earlier
      // one.
      const int before = g.nSaveSlot;
      g.nSaveSlot = slot;
      if (!SaveStory(slot, &lastError)) {
        g.nSaveSlot = before;
        lastError = SJ("セーブに失敗しました！") + std::string(" ") + lastError;
        messageOpen = true;
      }
      slotList.Scan();
    } else if (answer != -1) {
      PlaySe(1);
    }
  } else {
    slotList.Move(in);
    if (in.buttons & 1) {
      OpenDialog(400, STXT_SAVE_YES, 0);
    } else if (in.buttons & 2) {
      PlaySe(2);
      // Two levels have to go: the slot list's here, Menu's copy in BackToMenu.
      g_MenuCursor.Pop(1);
      BackToMenu();
    }
  }
  Draw();
}

void cSceneMapMenu::AutoSave() {
  cGameRecord& g = g_gameRecord;
  if (nStep == 0) {
    nStep = 1;
    lastError.clear();
    // Auto-save needs a slot to write to, so without one only the message opens. Otherwise the
    // cursor starts on the present setting, row 0 for on and row 1 for off.
    if (g.nSaveSlot < 0) messageOpen = true;
    else OpenDialog(224, STXT_AUTOSAVE_ON, g.bAutoSave ? 0 : 1);
    Draw();
    return;
  }
  cInputState& in = Player1Input();
  if (messageOpen) {
    if (in.buttons & 3) BackToMenu();
  } else {
    const int answer = DialogAnswer();
    if (answer == 0) {
      g.bAutoSave = 1;
      if (!SaveStory(g.nSaveSlot, &lastError)) {
        lastError = SJ("セーブに失敗しました！") + std::string(" ") + lastError;
        messageOpen = true;
        Draw();
        return;
      }
      BackToMenu();
    } else if (answer == 1) {
      g.bAutoSave = 0;
      BackToMenu();
    } else if (answer == -2) {
      BackToMenu();
    }
  }
  Draw();
}

void cSceneMapMenu::ToTitle() {
  if (nStep == 0) {
    nStep = 1;
    // Row 1 is preselected, so a hasty confirm returns to the menu instead of leaving for the
    // title.
    OpenDialog(224, STXT_TOTITLE_YES, 1);
    Draw();
    return;
  }
  const int answer = DialogAnswer();
  if (answer == 0) {
    LeaveTo(SCENE_TITLE);
  } else if (answer != -1) {
    BackToMenu();
  }
  Draw();
}

// Gives bare fields without enclosing braces. cursorLevel counts from 0: the menu is 0, the slot
// list 2 and the dialog over it 3.
std::string cSceneMapMenu::LogFields() const {
  cMenuCursor& c = g_MenuCursor;
  const cGameRecord& g = g_gameRecord;
  return StrPrintf("\"state\":%d,\"cursorLevel\":%d,\"cursor\":%d,\"dialog\":%d,\"message\":%d,\"saveSlot\":%d,"
                   "\"autoSave\":%d,\"heroX\":%d,\"heroY\":%d",
                   nState, c.Depth() - 1, c.Top().row, dialogOpen ? 1 : 0, messageOpen ? 1 : 0, g.nSaveSlot, g.bAutoSave,
                   g.nMapX, g.nMapY);
}

void InstallMapMenuScene() {
  SetSceneFactory(SCENE_WORLDMAP_MENU, [](int) -> cScene* { return new cSceneMapMenu(); });
}

}  // namespace k4
