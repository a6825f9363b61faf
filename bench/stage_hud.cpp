// The overlays of a stage frame on the software back end at 32 bits per pixel:
// the status window (icons, numbers, both gauges with their numbers), the time
// digits, the gauges over 300 charas whose HP has just changed, eight notices
// and the pause menu. The pictures have the sizes of a real project.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "base/config.h"
#include "bench_pictures.h"
#include "bench_stages.h"
#include "base/frame_hooks.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "gfx/surface_table.h"
#include "data/stage.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "stage/flow_bridge.h"
#include "stage/stage.h"
#include "stage/stage_draw.h"
#include "stage/stage_hud.h"
#include "stage/stage_options.h"

namespace {

using k4bench::Bmp8;
using k4bench::Put;

// Pictures with transparent pixels here and there, as drawn pictures have.
uint8_t Dotted(int x, int y, int base) { return (x * 7 + y * 3) % 11 == 0 ? 0 : static_cast<uint8_t>(base + (x / 16) % 20); }

// Builds the stage in memory instead of loading it from a file: one hero (operator 0), then
// `charas` computer charas, with no blocks or backgrounds. Normalise runs last, once all the lists
// are filled.
k4::cStageData Stage(int charas) {
  k4::cStageData s;
  s.nWidth = 30;
  s.nHeight = 20;
  // The last column and row are inclusive indexes, so 30 × 20 cells give 29 and 19.
  s.nXLast = s.nWidth - 1;
  s.nYLast = s.nHeight - 1;
  s.nHitLevel = 1;
  s.dGravity = 1.0;
  s.nFrameRate = 60;
  s.bTimeLimit = 1;
  s.nTimeLimit = 300;
  k4::cCharaData hero;
  hero.nOperator = 0;
  hero.nMaxHP = 100;
  hero.nX = 10;
  hero.nY = 12;
  hero.nScale = 1;
  s.vCharas.push_back(hero);
  for (int i = 0; i < charas; ++i) {
    k4::cCharaData c;
    c.nOperator = 1;
    c.nForce = 1;
    c.nMaxHP = 10;
    c.nScale = 1;
    c.nWakeRange = 3;
    // The charas fill rows of 20 from row 1 and wrap after 14 rows. Chara 25 stands at (5, 2);
    // chara 280 gets 280 / 20 = 14, 14 % 14 = 0, and so shares cell (0, 1) with chara 0.
    c.nX = static_cast<int16_t>(i % 20);
    c.nY = static_cast<int16_t>(1 + (i / 20) % 14);
    s.vCharas.push_back(c);
  }
  s.Normalise();
  return s;
}

void BM_StageOverlays(benchmark::State& state) {
  // The process id in the name keeps two runs at the same time from deleting each other's
  // pictures.
  const auto dir = std::filesystem::temp_directory_path() / ("k4bench_hud_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The top 8 rows are index 0 and the 16 below count through all 256 indexes once: pixel (3, 10)
  // is 2 * 16 + 3 = 35.
  Put(dir / "bmp/plt/Palette.bmp", Bmp8(16, 24, [](int x, int y) { return static_cast<uint8_t>(y >= 8 ? (y - 8) * 16 + x : 0); }));
  Put(dir / "bmp/StatusWindow.bmp", Bmp8(640, 176, [](int x, int y) { return Dotted(x, y, 40); }));
  Put(dir / "bmp/Accessory.bmp", Bmp8(320, 192, [](int x, int y) { return Dotted(x, y, 80); }));
  Put(dir / "bmp/Window.bmp", Bmp8(48, 48, [](int, int) { return uint8_t{3}; }));
  k4::g_shell.szProjectDir = dir.string() + "/";
  k4::ReportCreate((dir / "Report_Game.txt").string().c_str());
  k4bench::PrepareStageRun(5);
  for (int i = 2; i <= 3; ++i) k4::g_systemSettings.vStatusItems[i].bShowNumber = 1;
  k4::g_gameRecord.nTotalScore = 123456;
  k4::g_gameRecord.nStageScore = 7890;
  k4::ResetSurfaceTable();
  k4::BuildSurfaceTable();
  k4::LinkMirrorSources();
  // The chain stops at the first step that fails, so the palette, pictures and fonts are tried
  // only once the back end has started.
  if (!k4::DDInit(false, nullptr, 640, 480, 32, false, true, 1, 60, false, k4::g_aSurface.data(),
                  k4::g_aSurfaceDesc.data(), k4::NUMBERED_SURFACE_COUNT) ||
      !k4::DDLoadPaletteFromFile(k4::g_aPalette, "bmp\\plt\\Palette.bmp") || !k4::DDSetTransmit("bmp\\plt\\Palette.bmp") ||
      !k4::DDLoadSurfaces(k4::g_aSurface.data(), std::vector<int>{45, 46, 49}) || !k4::CreateGameFonts()) {
    state.SkipWithError("the engine did not start");
    return;
  }
  k4::g_stageData = Stage(300);
  {
    // Declared in an inner block so that the stage is destroyed before the fonts, back end and
    // surface table are released.
    k4::cStage st;
    k4::g_SceneManager.nPrevScene = k4::SCENE_TITLE;
    st.Setup();
    st.phase = k4::PHASE_PAUSE;
    st.phaseStep = 1;
    st.menuItems = 3;
    st.menuCursor = 1;
    st.draw.args.advanceCounters = true;
    // The losses stay below the maximum HP: 40 of the hero's 100, 3 of a computer chara's 10.
    st.Hero().ChangeHP(-40, 1, 1);
    for (auto& c : st.charas) c->ChangeHP(-3, 1, 1);
    for (int i = 0; i < 8; ++i) k4::HudPushNotice(st, k4::NOTICE_EXTRA_LIFE).halts = 1;
    k4::DDSURFACEDATA* back = k4::DDBackBuffer();
    for (auto _ : state) {
      k4::DDClear(back, 5);
      // Shown every frame: restart the gauges' display time and the notices.
      k4::HudAdvanceCharaGauges(st, st.Hero());
      k4::HudDrawCharaGauges(st, st.Hero());
      for (auto& c : st.charas) {
        // Refilled before the advance, so each iteration starts from the same count however many
        // the library runs.
        c->hpGaugeFrames = k4::GAUGE_SHOW_FRAMES;
        k4::HudAdvanceCharaGauges(st, *c);
        k4::HudDrawCharaGauges(st, *c);
      }
      // The cast is unchecked: it holds only while every message in the list is a cNotice.
      for (auto& m : st.hud.messageList) static_cast<k4::cNotice&>(*m).left = k4::NOTICE_FRAMES;
      k4::HudAdvanceMessages(st);
      k4::HudDrawMessages(st);
      k4::HudDrawStatusWindow(st);
      k4::HudAdvanceTime(st, false);
      k4::HudDrawTime(st);
      k4::HudDrawPhase(st);
      benchmark::DoNotOptimize(back->lpDDS->buf.Data());
    }
  }
  // The surface table outlives the back end, which was given pointers into it. The directory goes
  // last, after the log whose report lies in it.
  k4::ReleaseGameFonts();
  k4::DDRelease();
  k4::ResetSurfaceTable();
  k4::ResetLog();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StageOverlays)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
