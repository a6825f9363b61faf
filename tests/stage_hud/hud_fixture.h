// A small stage in memory with the engine started on a scratch project whose
// status and system pictures tell, by palette entry, which part a pixel came from.
#pragma once
#include <gtest/gtest.h>

#include "gfx/surface_table.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/gfx_fixture.h"
#include "stage/stage_draw.h"
#include "stage/stage_fixture.h"
#include "stage/stage_hud.h"

namespace k4test {

// Palette entries of the status picture ("bmp\StatusWindow.bmp", 640 × 176).
constexpr int kBar = 50;            // the bar at (0, 0), 640 × 20
constexpr int kIcon = 60;           // icon e at (16e, 32): 60 + e
constexpr int kLifeSign = 70;       // extra-life sign at (0, 48)
constexpr int kFrameHp = 80, kFrameSp = 81;  // gauge frames in row 128 (x 0 / 64)
constexpr int kFill = 90, kLowFill = 95;     // gauge fill rows 144 and 160
// Palette entries of the system picture ("bmp\Accessory.bmp", 320 × 192).
constexpr int kStartBanner = 110;   // (0, 0) 128 × 32, with the list cursor cell (64, 0)
constexpr int kListCursor = 111;    // (64, 0) 16 × 16
constexpr int kBanner2 = 112;       // (160, 0) 80 × 32
constexpr int kReplayBanner = 113;  // (0, 32) 128 × 32
constexpr int kGameOver = 114;      // (0, 96) 144 × 32
constexpr int kNumberDigit = 120;   // digit d at (32d, 128): 120 + d
constexpr int kTimeDigit = 130;     // digit d at (32d, 160): 130 + d
constexpr int kScreen = 7;          // what the back buffer is cleared to

inline uint32_t StatusPixel(int x, int y) {
  if (y < 20) return kBar;
  if (y >= 32 && y < 48 && x < 80) return static_cast<uint32_t>(kIcon + x / 16);
  if (y >= 48 && y < 64 && x < 16) return kLifeSign;
  if (y >= 128 && y < 144 && x < 114) return x < 64 ? kFrameHp : kFrameSp;
  if (y >= 144 && y < 160 && x < 114) return kFill;
  if (y >= 160 && y < 176 && x < 114) return kLowFill;
  return 0;
}

inline uint32_t SystemPixel(int x, int y) {
  if (y < 16 && x >= 64 && x < 80) return kListCursor;
  if (y < 32 && x < 128) return kStartBanner;
  if (y < 32 && x >= 160 && x < 240) return kBanner2;
  if (y >= 32 && y < 64 && x < 128) return kReplayBanner;
  if (y >= 96 && y < 128 && x < 144) return kGameOver;
  if (y >= 128 && y < 160 && x < 320) return static_cast<uint32_t>(kNumberDigit + x / 32);
  if (y >= 160 && y < 192 && x < 320) return static_cast<uint32_t>(kTimeDigit + x / 32);
  return 0;
}

inline uint32_t Colour(int entry) { return TestColors()[static_cast<size_t>(entry)]; }

class HudTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    dir = m_dir / "project";
    std::filesystem::create_directories(dir);
    k4::g_shell.szProjectDir = dir.string() + "/";
    k4::SetHost(&boxes);
    const auto pal = TestColors();
    WriteFile(dir / "bmp/plt/Palette.bmp", MakeBmp(16, 24, 8, pal, [](int x, int y) {
                return static_cast<uint32_t>(y >= 8 ? (y - 8) * 16 + x : 0);
              }));
    WriteFile(dir / "bmp/StatusWindow.bmp", MakeBmp(640, 176, 8, pal, StatusPixel));
    WriteFile(dir / "bmp/Accessory.bmp", MakeBmp(320, 192, 8, pal, SystemPixel));
    WriteFile(dir / "bmp/Window.bmp", MakeBmp(48, 48, 8, pal, [](int, int) { return 3u; }));
    k4::ResetSurfaceTable();
    k4::BuildSurfaceTable();
    k4::LinkMirrorSources();
  }
  void TearDown() override {
    stage.reset();
    k4::ReleaseGameFonts();
    k4::DDRelease();
    k4::GfxSetDevice(nullptr);
    k4::ResetSurfaceTable();
    k4::SetHost(nullptr);
    StageTest::TearDown();
  }
  // The engine at a depth with the three pictures the overlays use.
  void Engine(bool accelerated = false, int bpp = 32, bool fonts = false) {
    if (accelerated) k4::GfxSetDevice(&device);
    ASSERT_TRUE(k4::DDInit(accelerated, nullptr, 640, 480, bpp, false, true, 1, 60, false, k4::g_aSurface.data(),
                           k4::g_aSurfaceDesc.data(), k4::NUMBERED_SURFACE_COUNT));
    ASSERT_TRUE(k4::DDLoadPaletteFromFile(k4::g_aPalette, "bmp\\plt\\Palette.bmp"));
    ASSERT_TRUE(k4::DDSetTransmit("bmp\\plt\\Palette.bmp"));
    ASSERT_TRUE(k4::DDLoadSurfaces(k4::g_aSurface.data(), std::vector<int>{45, 46, 49}));
    if (fonts) {
      ASSERT_TRUE(k4::CreateGameFonts());
    }
    k4::DDClear(k4::DDBackBuffer(), kScreen);
  }
  // A stage of 20 × 15 cells with the hero at cell (5, 13).
  static k4::cStageData Small() {
    std::vector<std::string> rows(15, std::string(20, '.'));
    rows[13][5] = 'H';
    for (auto& c : rows[14]) c = '#';
    return MakeStage(rows);
  }
  void Args(bool advance) { stage->draw.args.advanceCounters = advance; }
  // One pass of a single overlay: its advance, then its picture (and the retire step).
  void TimePass(bool allowWarning) {
    k4::HudAdvanceTime(*stage, allowWarning);
    k4::HudDrawTime(*stage);
  }
  void GaugePass(k4::cChara& c) {
    k4::HudAdvanceCharaGauges(*stage, c);
    k4::HudDrawCharaGauges(*stage, c);
  }
  void MessagesPass() {
    k4::HudAdvanceMessages(*stage);
    k4::HudDrawMessages(*stage);
    k4::HudRetireMessages(*stage);
  }
  void HitFramesPass() {
    k4::HudAdvanceHitFrames(*stage);
    k4::HudDrawHitFrames(*stage);
  }
  void OverlayPass(bool advance) {
    k4::HudAdvanceScreenOverlay(*stage, advance);
    k4::HudDrawScreenOverlay(*stage);
  }
  uint32_t Px(int x, int y) { return k4::DDGetPixelRGB(k4::DDBackBuffer(), x, y); }

  std::filesystem::path dir;
  cBoxRecorder boxes;
  k4::cCpuDevice device;
};

}  // namespace k4test
