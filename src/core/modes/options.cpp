/*
 * Runs the options menu from a picture that Render prepares in an off-screen surface and Draw
 * copies to the back buffer, with the cursor drawn on top. Begin must build the row list and the
 * surface first; then Menu passes control to Choose or Edit according to nSubStep. Edit writes
 * through m_pField straight into g_optionSettings, so a cancelled edit has to put nOldValue back.
 * Because the picture holds the value texts, a changed value shows only after another Render.
 * Leave brings the music in line with the switch and saves.
 */
#include "modes/options.h"

#include <algorithm>
#include <string_view>

#include "audio/audio_service.h"
#include "audio/bgm.h"
#include "base/fade.h"
#include "base/frame_hooks.h"
#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/winmsg.h"
#include "data/option_settings.h"
#include "data/project.h"
#include "data/system_settings.h"
#include "gfx/color_anim.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/font_sjis.h"
#include "gfx/palette_variant.h"
#include "gfx/surface_table.h"
#include "gfx/window_frame.h"
#include "input/input_devices.h"
#include "modes/menu_cursor.h"

namespace k4 {

namespace {

constexpr int kSystemPic = 49;  // "bmp\Accessory.bmp"
// Bits 1 and 2, the confirm and cancel buttons that Choose and Edit test.
constexpr int kMenuEdgeButtons = 3;
constexpr int kHeadingEntry = 5;  // the title menu's "オプション"

DDSURFACEDATA& Numbered(int i) { return g_aSurface[static_cast<size_t>(i)]; }

int CharCount(std::string_view text) {
  int n = 0;
  for (size_t i = 0; i < text.size();) {
    // Advances at least one byte, so the loop ends even if a character reports no length.
    i += static_cast<size_t>(std::max(1, SjisAt(text, i).nBytes));
    ++n;
  }
  return n;
}

std::string EntryText(int index) {
  const auto& menu = g_systemSettings.vOptionMenu;
  return menu.InRange(index) ? menu[index].szText : std::string();
}

// Applies a value of the palette or the volume entry at once.
void ApplyEntry(int entry, int value) {
  // The music switch is not handled here; it takes effect in Leave.
  if (entry == OPTION_PALETTE) ApplyPaletteVariant(value);
  if (entry == OPTION_VOLUME) AudioApplySeVolume(value);
}

}  // namespace

std::vector<int> OptionVisibleEntries(const std::array<bool, OPTION_ENTRIES>& enabled) {
  std::vector<int> v;
  for (int i = 0; i < OPTION_ENTRIES; ++i)
    if (enabled[static_cast<size_t>(i)]) v.push_back(i);
  // Choose clamps the cursor row to rows - 1 and indexes this list, so it needs at least one
  // entry.
  if (v.empty()) v.push_back(0);
  return v;
}

// The pointer leads into o itself, so writing through it changes the settings directly.
int32_t* OptionField(cOptionSettings& o, int entry, int* maximum) {
  int max = 0;
  int32_t* field = nullptr;
  switch (entry) {
    case OPTION_PALETTE: field = &o.nPaletteVariant, max = cOptionSettings::kMaxPaletteVariant; break;
    case OPTION_MUSIC: field = &o.bMusicOn, max = 1; break;
    case OPTION_VOLUME: field = &o.nSeVolume, max = cOptionSettings::kMaxSeVolume; break;
    case OPTION_RANKING_MODE: field = &o.nRankingMode, max = cOptionSettings::kMaxRankingMode; break;
    default: break;
  }
  if (maximum) *maximum = max;
  return field;
}

// With maximum 1, a step either way toggles the value: 1 + 1 exceeds 1 and gives 0, 0 - 1 is below
// 0 and gives 1. A stored value far above the range also returns to the minimum at the first step.
int OptionStep(int value, int delta, int minimum, int maximum) {
  // The wider type keeps the sum from overflowing int before the range checks.
  const long long v = static_cast<long long>(value) + delta;
  if (v > maximum) return minimum;
  if (v < minimum) return maximum;
  return static_cast<int>(v);
}

std::string OptionValueText(const cOptionSettings& o, int entry) {
  switch (entry) {
    case OPTION_PALETTE: return StrPrintf("%d", o.nPaletteVariant);
    case OPTION_MUSIC: return o.bMusicOn ? "ON" : "OFF";
    case OPTION_VOLUME: return StrPrintf("%d", o.nSeVolume);
    case OPTION_RANKING_MODE: return g_systemSettings.RankingModeName(o.nRankingMode);
    case OPTION_RANKING_NAME: return o.szRankingName;
    default: return std::string();
  }
}

cSceneOption::cSceneOption() : cMenuScene(SCENE_OPTIONS, kMenuEdgeButtons) {
  // The handlers stand in the order of eState.
  m_aState = {[this] { FadeIn(); }, [this] { Menu(); }, [this] { Leave(); }};
}

cSceneOption::~cSceneOption() { DDReleaseSurface(&surface); }

void cSceneOption::Begin() {
  RequestMenuMusic(3);
  // On failure surfaceBuilt stays false, which turns Render and Draw into no-ops while the close
  // message is pending.
  if (!DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::Options))) {
    PostMessage(WM_CLOSE);
    return;
  }
  g_MenuCursor.Reset();
  std::array<bool, OPTION_ENTRIES> enabled{};
  for (int i = 0; i < OPTION_ENTRIES; ++i)
    enabled[static_cast<size_t>(i)] =
        g_systemSettings.vOptionMenu.InRange(i) && g_systemSettings.vOptionMenu[i].bEnabled != 0;
  visible = OptionVisibleEntries(enabled);
  visible.resize(std::min<size_t>(visible.size(), OPTION_ENTRIES));
  g_MenuCursor.Top() = cCursorLevel{0, 0, OPTION_ROWS_X, OPTION_ROWS_Y};
  if (!DDCreateSurface(&surface, 640, 480, 1, 1, DTMEMORYTYPE_VIDEO_RT)) {
    PostMessage(WM_CLOSE);
    return;
  }
  // Must be set before Render, which returns at once without it.
  surfaceBuilt = true;
  Render();
  nSubStep = 0;
}

void cSceneOption::Render() {
  if (!surfaceBuilt) return;
  DDClear(&surface, 16);  // the background colour of cleared screens around the frame
  DrawWindowFrame(&surface, 1, 1, 638, 478, 1, 240);
  const auto& title = g_systemSettings.vTitleMenu;
  const std::string heading = title.InRange(kHeadingEntry) ? title[kHeadingEntry].szText : std::string();
  // Moves left by 16 pixels per character: a five-character heading starts at 320 - 80 = 240,
  // centred if each character is 32 pixels wide.
  LargeFont().Draw(&surface, 320 - 16 * CharCount(heading), 32, heading.c_str());
  Font& f = MediumFont();
  // Labels longer than the room before the value column push it right, so
  // that a label and its value never overlap.
  nValueX = OPTION_VALUE_X;
  for (int entry : visible) {
    int w = 0, h = 0;
    f.Measure(EntryText(entry).c_str(), &w, &h);
    // Labels up to 128 pixels wide leave the column at 208; one of 150 pixels moves it to 64 + 150
    // + 16 = 230.
    nValueX = std::max(nValueX, OPTION_LABEL_X + w + 16);
  }
  for (size_t i = 0; i < visible.size(); ++i) {
    // Rows follow the position in visible, not the entry number, so disabled entries leave no gaps
    // and the rows match the cursor grid in Choose.
    const int y = OPTION_ROWS_Y + OPTION_ROW_PITCH * static_cast<int>(i);
    f.Draw(&surface, OPTION_LABEL_X, y, EntryText(visible[i]).c_str());
    const std::string value = OptionValueText(g_optionSettings, visible[i]);
    if (!value.empty()) f.Draw(&surface, nValueX, y, value.c_str());
  }
  surface.bLost = 0;
}

void cSceneOption::Draw() {
  DDSURFACEDATA* back = DDBackBuffer();
  if (!back || !surfaceBuilt) return;
  // A lost surface no longer holds its picture, so it is rendered again before the copy.
  if (surface.bLost) Render();
  DDBltFast(back, 0, 0, 640, 480, &surface, 0, 0, 0);
  // Each Draw advances the animation, so a second call in one frame would step it twice.
  StepColorAnimation();
}

// Draws on the back buffer, so it must follow Draw, whose full-screen copy would cover it.
void cSceneOption::DrawCursor(int x, int y, int cellX) {
  if (DDSURFACEDATA* back = DDBackBuffer()) DDBltFast(back, x, y, 16, 16, &Numbered(kSystemPic), cellX, 0, 1);
}

void cSceneOption::FadeIn() {
  if (DDInfo().nBpp == 8) Render();
  cMenuScene::FadeIn();
}

void cSceneOption::Menu() {
  // Runs once on entry and continues into Choose in the same frame.
  if (nSubStep == 0) {
    g_MenuCursor.Top().column = 0;
    nSubStep = 1;
  }
  if (nSubStep == 1)
    Choose();
  else
    Edit();
}

void cSceneOption::Choose() {
  cInputState& in = Player1Input();
  const int rows = static_cast<int>(visible.size());
  g_MenuCursor.DS_PlayCursor(in, 2, 0);
  // Movement comes before the button tests, so a confirm acts on the row reached in this frame.
  g_MenuCursor.GridMove(in, OPTION_ROWS_X, OPTION_ROWS_Y, 0, OPTION_ROW_PITCH, 1, rows);
  if (in.buttons & 1) {
    PostMessage(WM_GAME_PLAYSE, 1);
    const int entry = visible[static_cast<size_t>(std::clamp(g_MenuCursor.Top().row, 0, rows - 1))];
    // Relies on the enum order: entries 0 to 3 are those for which OptionField returns a field, so
    // m_pField is not null below.
    if (entry <= OPTION_RANKING_MODE) {
      nEditEntry = entry;
      m_pField = OptionField(g_optionSettings, entry, &m_nMax);
      nOldValue = *m_pField;
      // The row's level stays underneath, where Edit reads its position and Pop(1) finds it again.
      g_MenuCursor.Push(0);
      nSubStep = 2;
      Draw();
      return;
    }
    if (entry == OPTION_RANKING_NAME) {
      // The name-entry dialog edits the fixed name while the title choice is the options;
      // closing it without "OK" keeps the old name.
      std::string name = g_optionSettings.szRankingName;
      // The call returns only after the dialog has finished, so the local string outlives its use
      // there.
      if (SendMessage(WM_GAME_NAMEENTRY, reinterpret_cast<uintptr_t>(&name)) != 0)
        g_optionSettings.szRankingName = name;
      Render();
      Draw();
      const cCursorLevel& c = g_MenuCursor.Top();
      DrawCursor(c.x, c.y, 64);
      return;
    }
    nSubStep = 0;
    LeaveTo(SCENE_TITLE);
    Draw();
    return;
  }
  if (in.buttons & 2) {
    PostMessage(WM_GAME_PLAYSE, 2);
    nSubStep = 0;
    LeaveTo(SCENE_TITLE);
    Draw();
    return;
  }
  Draw();
  const cCursorLevel& c = g_MenuCursor.Top();
  DrawCursor(c.x, c.y, 64);
}

void cSceneOption::ApplyEdited() {
  ApplyEntry(nEditEntry, *m_pField);
  Render();
}

void cSceneOption::Edit() {
  cInputState& in = Player1Input();
  g_MenuCursor.DS_PlayCursor(in, 2, 0);
  // Up wins when both bits are set.
  const int delta = (in.dirFlags & CURSOR_UP) ? 1 : (in.dirFlags & CURSOR_DOWN) ? -1 : 0;
  if (delta != 0) {
    *m_pField = OptionStep(*m_pField, delta, 0, m_nMax);
    ApplyEdited();
  }
  // The value is already in the settings, so confirming only returns to the row.
  if (in.buttons & 1) {
    PostMessage(WM_GAME_PLAYSE, 1);
    g_MenuCursor.Pop(1);
    nSubStep = 1;
    Draw();
    return;
  }
  if (in.buttons & 2) {
    PostMessage(WM_GAME_PLAYSE, 2);
    *m_pField = nOldValue;
    // The steps already changed the palette or volume, so the old value must be applied as well as
    // stored.
    ApplyEdited();
    g_MenuCursor.Pop(1);
    nSubStep = 1;
    Draw();
    return;
  }
  Draw();
  const cCursorLevel* row = g_MenuCursor.Below();
  const int y = row ? row->y : OPTION_ROWS_Y;
  DrawCursor(row ? row->x : OPTION_ROWS_X, y, 80);
  // Keeps the cursor 16 pixels left of the value column: 192 for a column at 208, 214 for one at
  // 230.
  DrawCursor(nValueX - (OPTION_VALUE_X - OPTION_EDIT_CURSOR_X), y, 64);
}

void cSceneOption::Leave() {
  Draw();
  // Everything below waits until the fade reports that it has finished.
  if (!FadeOutStep(nullptr, 0, 255, 0, 0, 0, g_SceneManager.nFadeStep, nullptr, 0)) return;
  if (g_frameHooks.clearToColor16) g_frameHooks.clearToColor16();
  // The music player follows the switch; the next menu then asks for its music again.
  const bool running = BGM_IsStarted();
  // Compares the player's real state with the switch, so switching off and on again in one visit
  // leaves the music running.
  if (running && !g_optionSettings.bMusicOn) {
    BGM_Release();
    ForgetMenuMusic();
  } else if (!running && g_optionSettings.bMusicOn) {
    AudioStartMusic(true);
    ForgetMenuMusic();
  }
  SaveOptions(paths::kOption);
  if (g_frameHooks.resetMenuCursor) g_frameHooks.resetMenuCursor();
  g_SceneManager.nPrevScene = SCENE_OPTIONS;
  g_SceneManager.nScene = g_SceneManager.nNextScene;
}

void InstallOptionScene() {
  SetSceneFactory(SCENE_OPTIONS, [](int) -> cScene* { return new cSceneOption(); });
}

}  // namespace k4
