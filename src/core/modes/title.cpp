/*
 * Runs the title menu and prepares the game record and play mode for whichever entry is confirmed.
 * Begin loads the pictures, lists the enabled entries and draws the menu once to its own surface,
 * which Draw then copies each frame. The state handlers read the input, and a confirmed entry
 * either leaves to another scene, opens the slot list or closes the program. Free play and replay
 * first send a message whose handler, installed at the end, shows a file dialog and leaves the
 * path in s_szPicked. The visible list maps rows to entry numbers, so a row must go through it
 * before it is used as an entry.
 */
#include "modes/title.h"

#include <algorithm>
#include <string_view>

#include "base/frame_hooks.h"
#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "gfx/surface_table.h"
#include "base/winmsg.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/font_sjis.h"
#include "gfx/window_frame.h"
#include "input/input_devices.h"
#include "gfx/color_anim.h"
#include "modes/menu_cursor.h"
#include "modes/story.h"
#include "base/config.h"
#include "data/path.h"
#include "input/replay.h"
#include "stage/stage_load.h"
#include "ui/file_dialog.h"
#include "data/save_files.h"
#include "data/system_settings.h"
#include "data/world_map_data.h"

namespace k4 {

namespace {

// The file chosen by the last file dialog (host path).
std::string s_szPicked;

constexpr int kTitleBack = 47;    // "bmp\Title.bmp", 640 × 480
constexpr int kTitleMenu = 48;    // "bmp\GameMode.bmp", one 32-px strip per entry
constexpr int kSystemPic = 49;    // "bmp\Accessory.bmp"
constexpr int kMenuEdgeButtons = 3;

// Surface numbers are the fixed indices above, used without a range check.
DDSURFACEDATA& Numbered(int i) { return g_aSurface[static_cast<size_t>(i)]; }

bool PictureMode() { return g_systemSettings.bTitleMenuPicture != 0; }

// Steps by the byte length of each Shift-JIS character, so a two-byte character counts once and
// the menu width follows the characters, not the bytes.
int CharCount(std::string_view text) {
  int n = 0;
  for (size_t i = 0; i < text.size();) {
    i += static_cast<size_t>(SjisAt(text, i).nBytes);
    ++n;
  }
  return n;
}

const std::string& EntryText(int index) {
  // Static, so that the reference returned for a missing entry stays valid after the call.
  static const std::string kEmpty;
  const auto& menu = g_systemSettings.vTitleMenu;
  return menu.InRange(index) ? menu[index].szText : kEmpty;
}

}  // namespace

std::vector<int> TitleVisibleEntries(const std::array<bool, TITLE_ENTRIES>& enabled) {
  std::vector<int> v;
  for (int i = 0; i < TITLE_ENTRIES; ++i)
    if (enabled[static_cast<size_t>(i)]) v.push_back(i);
  // The list is never empty: Menu relies on at least one row when it clamps the cursor and indexes
  // the list.
  if (v.empty()) v.push_back(0);
  return v;
}

// Each entry takes 32 pixels and the cursor column another 32. In text mode 5 characters and 7
// entries give 194 × 226.
void TitleMenuSize(bool pictureMode, int pictureWidth, int longestChars, int entries, int* w, int* h) {
  *w = pictureMode ? pictureWidth + 32 : 32 * longestChars + 34;
  *h = 32 * entries + 2;
}

void NewStoryGame() {
  cGameRecord& g = g_gameRecord;
  ResetGameRecord();
  // Flag 0 is set after the others are cleared.
  for (int i = 0; i < g.vClearFlags.size(); ++i) g.vClearFlags[i] = 0;
  if (g.vClearFlags.size() > 0) g.vClearFlags[0] = 1;
  g.nChallengeOpen = 1;
  // No current slot, which keeps AutoSaveAfterStage from writing until the story has one.
  g.nSaveSlot = -1;
  g.szLastName = "aaa";
  g.nMapX = g_worldMap.nStartX;
  g.nMapY = g_worldMap.nStartY;
  g.nLoopCount = 0;
  const cSystemSettings& ss = g_systemSettings;
  const bool infinite = ss.vInfiniteLives.InRange(0) && ss.InfiniteLives(0);
  const int initial = ss.vInitialLives.InRange(0) ? ss.InitialLives(0) : 3;
  if (infinite) {
    g.nLivesAtStart = g.nLives = LIVES_INFINITE;
  } else {
    g.nLivesAtStart = initial;
    // One life is in play, so 3 initial lives leave 2 in nLives; nLivesAtStart holds the full 3.
    g.nLives = initial - 1;
  }
}

cSceneTitle::cSceneTitle() : cMenuScene(SCENE_TITLE, kMenuEdgeButtons) {
  // The position in the table is the state number, so the order must match eState.
  m_aState = {[this] { FadeIn(); }, [this] { Menu(); }, [this] { SlotList(); }, [this] { Leave(); }};
}

cSceneTitle::~cSceneTitle() { DDReleaseSurface(&menu); }

void cSceneTitle::Begin() {
  cSceneManager& sm = g_SceneManager;
  RequestMenuMusic(0);
  // Must come before the menu is sized and drawn, which need the picture's width and pixels.
  if (!DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::Title))) {
    PostMessage(WM_CLOSE);
    return;
  }
  g_MenuCursor.Reset();
  std::array<bool, TITLE_ENTRIES> enabled{};
  for (int i = 0; i < TITLE_ENTRIES; ++i)
    enabled[static_cast<size_t>(i)] =
        g_systemSettings.vTitleMenu.InRange(i) && g_systemSettings.vTitleMenu[i].bEnabled != 0;
  visible = TitleVisibleEntries(enabled);
  // nTitleChoice is an entry number, not a row. If entries 0, 2 and 5 are visible and 5 was chosen
  // last, the cursor starts on row 2; an entry no longer visible gives row 0.
  const auto at = std::find(visible.begin(), visible.end(), sm.nTitleChoice);
  cursor = at == visible.end() ? 0 : static_cast<int>(at - visible.begin());
  // The picture starts 32 pixels inside the window, so 288 centres it on the 640-pixel screen: a
  // width of 256 gives menuX 160 and a picture from 192 to 448.
  if (PictureMode()) menuX = 288 - Numbered(kTitleMenu).nWidth / 2;
  g_MenuCursor.Top() = cCursorLevel{0, cursor, menuX, menuY + 32 * cursor};
  if (!BuildMenuSurface()) PostMessage(WM_CLOSE);
}

bool cSceneTitle::BuildMenuSurface() {
  const int n = static_cast<int>(visible.size());
  int longest = 0;
  for (int e : visible) longest = std::max(longest, CharCount(EntryText(e)));
  int w = 0, h = 0;
  TitleMenuSize(PictureMode(), Numbered(kTitleMenu).nWidth, longest, n, &w, &h);
  // The surface is made again only when its size changes; otherwise just its contents are redrawn.
  if (!menuBuilt || menu.nWidth != w || menu.nHeight != h) {
    DDReleaseSurface(&menu);
    if (!DDCreateSurface(&menu, w, h, 1, 1, DTMEMORYTYPE_VIDEO_RT)) return false;
    menuBuilt = true;
  }
  DDClear(&menu, 0);
  if (PictureMode()) {
    // The source strip is picked by entry number and the target row by list position, so disabled
    // entries leave no gap.
    for (int i = 0; i < n; ++i)
      DDBltFast(&menu, 32, 32 * i, Numbered(kTitleMenu).nWidth, 32, &Numbered(kTitleMenu), 0,
                32 * visible[static_cast<size_t>(i)], 1);
  } else {
    Font& f = LargeFont();
    DrawWindowFrame(&menu, 0, 0, w, h, 1, 240);
    for (int i = 0; i < n; ++i) f.Draw(&menu, 32, 32 * i, EntryText(visible[static_cast<size_t>(i)]).c_str());
  }
  menu.bLost = 0;
  return true;
}

void cSceneTitle::Draw() {
  DDSURFACEDATA* back = DDBackBuffer();
  if (!back) return;
  DDBltFast(back, 0, 0, 640, 480, &Numbered(kTitleBack), 0, 0, 0);
  // A lost surface has to be redrawn before it is copied, or the menu would show stale contents.
  if (menu.bLost) BuildMenuSurface();
  if (menuBuilt) DDBltFast(back, menuX, menuY, menu.nWidth, menu.nHeight, &menu, 0, 0, 1);
  StepColorAnimation();
  if (nState == STATE_MENU) {
    const cCursorLevel& c = g_MenuCursor.Top();
    DDBltFast(back, c.x, c.y, 32, 32, &Numbered(kSystemPic), 0, 0, 1);
  } else if (nState == STATE_SLOTLIST) {
    slots.Draw(back);
  }
}

void cSceneTitle::FadeIn() {
  if (DDInfo().nBpp == 8 && menuBuilt) BuildMenuSurface();
  cMenuScene::FadeIn();
}

void cSceneTitle::Menu() {
  cSceneManager& sm = g_SceneManager;
  cInputState& in = Player1Input();
  const int rows = static_cast<int>(visible.size());
  g_MenuCursor.DS_PlayCursor(in, 2, 0);
  g_MenuCursor.GridMove(in, menuX, menuY, 0, 32, 1, rows);
  // GridMove changes the cursor level; the member is a copy of its row for the choice below.
  cursor = g_MenuCursor.Top().row;
  if (!(in.buttons & 1)) {
    Draw();
    return;
  }
  PostMessage(WM_GAME_PLAYSE, 1);
  const int entry = visible[static_cast<size_t>(std::clamp(cursor, 0, rows - 1))];
  // Kept in the scene manager, which outlives this scene, so that Begin can put the cursor back
  // here.
  sm.nTitleChoice = entry;
  const cSystemSettings& ss = g_systemSettings;
  // A mode outside the settings' list counts as ranking off.
  auto ranking = [&](int mode) { return ss.vRankModes.InRange(mode) && ss.RankingOn(mode) ? 1 : 0; };
  switch (entry) {
    case TITLE_NEW_GAME:
      sm.nPlayMode = 0;
      sm.bRankingOn = ranking(0);
      NewStoryGame();
      LeaveTo(SCENE_WORLDMAP);
      break;
    case TITLE_CONTINUE:
      sm.nPlayMode = 0;
      sm.bRankingOn = ranking(0);
      OpenSlotList();
      break;
    case TITLE_CHALLENGE: {
      sm.nPlayMode = 1;
      sm.bRankingOn = ranking(1);
      cGameRecord& g = g_gameRecord;
      // A failed load leaves the old record untouched, so it is reset here and given one empty
      // result per challenge, at most 1000.
      if (!LoadChallenge()) {
        ResetGameRecord();
        g.vChallenges.clear();
        for (int i = 0; i < std::clamp(ss.nChallengeCount, 0, 1000); ++i) g.vChallenges.push_back(cChallengeResult{});
      }
      LeaveTo(SCENE_CHALLENGE);
      break;
    }
    case TITLE_FREE:
      sm.nPlayMode = 2;
      sm.bRankingOn = ranking(2);
      // The main thread asks for the stage file; 0: cancelled, the title stays as it was.
      if (SendMessage(WM_GAME_LOADSTAGE) == 0) {
        Draw();
        break;
      }
      // s_szPicked is ready here because SendMessage returns only after the handler has run the
      // dialog.
      if (!PrepareFreePlay(s_szPicked, true)) {
        PostMessage(WM_CLOSE);
        break;
      }
      LeaveTo(SCENE_STAGE);
      break;
    case TITLE_REPLAY:
      sm.nPlayMode = 3;
      sm.bRankingOn = ranking(3);
      if (SendMessage(WM_GAME_LOADREPLAY) == 0) {
        Draw();
        break;
      }
      if (!ReplayStartPlayback(s_szPicked)) {
        PostMessage(WM_CLOSE);
        break;
      }
      sm.nScene = SCENE_TITLE;  // the stage follows the fade
      LeaveTo(SCENE_STAGE);
      break;
    case TITLE_OPTIONS: LeaveTo(SCENE_OPTIONS); break;
    default: PostMessage(WM_CLOSE); break;
  }
  // The slot list and a cancelled dialog have already drawn this frame, and a closing program
  // needs no picture.
  if (nState == STATE_LEAVE) Draw();
}

void cSceneTitle::OpenSlotList() {
  // A second cursor level keeps the menu's row underneath, ready for the Pop when the list is
  // cancelled.
  g_MenuCursor.Push(0);
  slotIndex = 0;
  slots.scroll = 0;
  slots.Scan();
  slots.PlaceCursor(0);
  nState = STATE_SLOTLIST;
  Draw();
}

void cSceneTitle::SlotList() {
  cInputState& in = Player1Input();
  slotIndex = slots.Move(in);
  // Cancel is tested first, so pressing both buttons in one frame goes back and loads nothing.
  if (in.buttons & 2) {
    PostMessage(WM_GAME_PLAYSE, 2);
    g_MenuCursor.Pop(1);
    nState = STATE_MENU;
    Draw();
    return;
  }
  if (in.buttons & 1) {
    // An empty slot, or one whose file went away or broke since the scan, is refused.
    if (slots.Used(slotIndex) && LoadStory(slotIndex)) {
      PostMessage(WM_GAME_PLAYSE, 1);
      LeaveTo(SCENE_WORLDMAP);
    } else {
      PostMessage(WM_GAME_PLAYSE, 3);
    }
  }
  Draw();
}

std::string cSceneTitle::LogFields() const {
  // Depth counts levels from 1, so the log shows 0 for the menu and 1 for the slot list.
  return StrPrintf("\"state\":%d,\"cursorLevel\":%d,\"cursor\":%d,\"titleChoice\":%d", nState,
                   g_MenuCursor.Depth() - 1, g_MenuCursor.Top().row, g_SceneManager.nTitleChoice);
}

void InstallTitleScene() {
  SetSceneFactory(SCENE_TITLE, [](int) -> cScene* { return new cSceneTitle(); });
  // The file dialogs run on the main thread, which owns the window.
  auto pick = [](const char* title, const char* englishTitle, const char* folder, const char* marker) {
    ui::cFileDialogSpec spec;
    const bool english = g_config.nEnglish != 0;
    spec.title = english ? englishTitle : title;
    spec.root = ResolvePath(".");
    spec.start = ResolvePath(folder);
    // The dialog must open somewhere, so a missing folder falls back to the root.
    if (!IsDirectory(spec.start)) spec.start = spec.root;
    spec.markers = {marker};
    spec.english = english;
    spec.headlessPick = g_run.szPickFile;
    // Stored outside the handler because the message can return only a number; an empty path
    // becomes 0, which Menu takes as cancelled.
    s_szPicked = ui::ChooseFile(spec);
    return s_szPicked.empty() ? 0 : 1;
  };
  SetServiceHandler(WM_GAME_LOADSTAGE, [pick](uintptr_t, intptr_t) -> intptr_t {
    return pick("ステージファイルを開く", "Open a stage file", "data\\stg4", ".stg4");
  });
  SetServiceHandler(WM_GAME_LOADREPLAY, [pick](uintptr_t, intptr_t) -> intptr_t {
    return pick("リプレイファイルを開く", "Open a replay file", "user_data\\rpl4", ".rpl4");
  });
}

}  // namespace k4
