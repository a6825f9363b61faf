// What the phases of a stage draw over the stage: the start banners, the
// game-over banner, the pause menu and the retry menu.
#include <algorithm>

#include "base/shell.h"
#include "gfx/surface_table.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "stage/stage.h"
#include "stage/stage_hud.h"

namespace k4 {

namespace {
DDSURFACEDATA* Surface(int index) { return &g_aSurface[static_cast<size_t>(index)]; }

const char* SystemText(int index) {
  const cSystemSettings& ss = g_systemSettings;
  return index >= 0 && index < ss.vTexts.size() ? ss.Text(index).c_str() : "";
}

// A banner counter is incremented before its test and the banner shows while it
// is below 80; the pass is drawn before the phase increments it.
constexpr int kBannerFrames = 80;
bool Showing(int counter) { return counter + 1 < kBannerFrames; }
}  // namespace

int BannerShown(const cStage& st) {
  if (st.phase != PHASE_BANNER) return 0;
  if (st.bStartedFromCommandLine && g_shell.bEditorLaunch) return 0;
  if (g_SceneManager.nTitleChoice == 4) return Showing(st.bannerCount) ? 1 : 0;
  if (!st.data.bStartBanner) return 0;
  if (Showing(st.bannerCount)) return 2;
  if (st.data.bStartBanner2 && Showing(st.bannerCount2)) return 3;
  return 0;
}

cStageMenuLayout StageMenuLayout(const cStage& st) {
  cStageMenuLayout m;
  // The frame that enters a menu is drawn before the phase has chosen its items and row.
  if (st.phaseStep == 0) return m;
  if (st.phase == PHASE_PAUSE) {
    m.items = st.menuItems == 3 ? 3 : 2;
    m.texts = {STXT_PAUSE_QUIT, STXT_PAUSE_CONTINUE, STXT_PAUSE_RETRY};
  } else if (st.phase == PHASE_RETRY) {
    m.items = 2;
    m.texts = {STXT_FAIL_RETRY, STXT_FAIL_TOMAP, 0};
  } else {
    return m;
  }
  // A column of items centred on the screen, the list cursor left of the row.
  m.pitch = 16;
  m.y = 240 - m.items * m.pitch / 2;
  m.x = 272;
  m.cursorX = m.x - 20;
  return m;
}

void DrawMenuCursorPicture(DDSURFACEDATA* dst, int x, int y, int kind) {
  DDSURFACEDATA* sys = Surface(SURFACE_SYSTEM);
  if (kind == 0) DDBltFast(dst, x, y, 32, 32, sys, 0, 0, 1);
  else DDBltFast(dst, x, y, 16, 16, sys, 64, 0, 1);
}

namespace {
void DrawMenu(cStage& st) {
  const cStageMenuLayout m = StageMenuLayout(st);
  if (m.items == 0) return;
  DDSURFACEDATA* back = DDBackBuffer();
  Font& font = MediumFont();
  if (font.IsReady()) {
    // The window behind the items: as wide as the longest text.
    int wMax = 0;
    for (int i = 0; i < m.items; ++i) {
      int w = 0, h = 0;
      font.Measure(SystemText(m.texts[static_cast<size_t>(i)]), &w, &h);
      wMax = std::max(wMax, w);
    }
    const int boxX = m.cursorX - 8, boxY = m.y - 8;
    const int boxW = (m.x - m.cursorX) + wMax + 16 + 8, boxH = m.items * m.pitch + 16;
    DDDrawBox(back, boxX, boxY, boxW, boxH, font.lpBoxImage, font.nBoxBorder, font.dwBoxBorderColor);
    for (int i = 0; i < m.items; ++i) font.Draw(back, m.x, m.y + m.pitch * i, SystemText(m.texts[static_cast<size_t>(i)]));
  }
  // The rows of the menu shown; the cursor's row comes from the phase.
  const int row = std::clamp(st.menuCursor, 0, m.items - 1);
  DrawMenuCursorPicture(back, m.cursorX, m.y + m.pitch * row, 1);
}
}  // namespace

void HudDrawPhase(cStage& st) {
  DDSURFACEDATA* back = DDBackBuffer();
  DDSURFACEDATA* sys = Surface(SURFACE_SYSTEM);
  switch (st.phase) {
    case PHASE_BANNER:
      switch (BannerShown(st)) {
        case 1: DDBltFast(back, 256, 224, 128, 32, sys, 0, 32, 1); break;
        case 2:
          DDBltFast(back, 256, 224, 128, 32, sys, 0, 0, 1);
          DDDrawNumber(back, 384, 224, 32, 32, sys, 0, 128, 1, std::max(0, g_gameRecord.nPartNo), 1, false);
          break;
        case 3: DDBltFast(back, 280, 224, 80, 32, sys, 160, 0, 1); break;
        default: break;
      }
      break;
    case PHASE_GAMEOVER:
      if (st.data.bGameOverBanner) DDBltFast(back, 248, 224, 144, 32, sys, 0, 96, 1);
      break;
    case PHASE_PAUSE:
    case PHASE_RETRY: DrawMenu(st); break;
    default: break;
  }
}

}  // namespace k4
