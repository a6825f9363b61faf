// A small stage in memory drawn by the software back end on a scratch project
// whose pictures tell where each pixel came from.
#pragma once
#include <gtest/gtest.h>

#include "gfx/surface_table.h"
#include "data/database.h"
#include "gfx/dd.h"
#include "gfx/gfx_fixture.h"
#include "stage/stage_draw.h"
#include "stage/stage_fixture.h"

namespace k4test {

// Palette entries used by the pictures (test palette: entry i = (i, 255 - i, i / 2)).
constexpr int kTileBase = 100;   // block tile t is filled with entry 100 + t
constexpr int kCellBase = 20;    // chara cell p: left half 20 + 2p, right half 21 + 2p
constexpr int kBackBase = 180;   // background: entry 180 + (x / 8) + 8 × (y / 8) (64 × 64)

inline uint32_t Colour(int entry) { return TestColors()[static_cast<size_t>(entry)]; }

class DrawTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    dir = m_dir / "project";
    std::filesystem::create_directories(dir);
    k4::g_shell.szProjectDir = dir.string() + "/";
    k4::SetHost(&boxes);
    const auto pal = TestColors();
    Write("bmp/plt/Palette.bmp", MakeBmp(16, 24, 8, pal, [](int x, int y) {
            return static_cast<uint32_t>(y >= 8 ? (y - 8) * 16 + x : 0);
          }));
    Write("bmp/Block.bmp", MakeBmp(256, 480, 8, pal, [](int x, int y) {
            return static_cast<uint32_t>(kTileBase + (x / 32) * 15 + y / 32) & 255u;
          }));
    Write("bmp/Character1.bmp", MakeBmp(256, 128, 8, pal, [](int x, int y) {
            const int p = (y / 32) * 8 + x / 32;
            return static_cast<uint32_t>(kCellBase + 2 * p + ((x % 32) >= 16 ? 1 : 0));
          }));
    for (const char* f : {"Shot", "Item", "Item_Mini", "Mark", "Window", "StatusWindow", "Title", "Accessory",
                          "Symbol", "Word"})
      Write(std::string("bmp/") + f + ".bmp", MakeBmp(32, 32, 8, pal, [](int, int) { return 3u; }));
    Write("bmp/Back.bmp", MakeBmp(64, 64, 8, pal, [](int x, int y) {
            return static_cast<uint32_t>(kBackBase + x / 8 + 8 * (y / 8));
          }));
    k4::ResetSurfaceTable();
    k4::BuildSurfaceTable();
    k4::LinkMirrorSources();
    ASSERT_TRUE(k4::DDInit(Accelerated(), nullptr, 640, 480, 32, false, true, 1, 60, false, k4::g_aSurface.data(),
                           k4::g_aSurfaceDesc.data(), k4::NUMBERED_SURFACE_COUNT));
    ASSERT_TRUE(k4::DDLoadPaletteFromFile(k4::g_aPalette, "bmp\\plt\\Palette.bmp"));
    ASSERT_TRUE(k4::DDSetTransmit("bmp\\plt\\Palette.bmp"));
    // Animation sets: set s shows cell s − 1 of Character1 in every action.
    k4::g_db = k4::cDatabases{};
    k4::g_db.vAnimeSets.emplace_back();
    for (int set = 1; set <= 4; ++set) {
      k4::cAnimeSetData as;
      for (int a = 0; a < 4; ++a) {
        k4::cAnimeData an;
        an.nSheet = 4;
        k4::cAnimeFrame f;
        f.nPattern = set - 1;
        f.nDuration = 10;
        f.bLoopMark = 1;
        an.vFrames.push_back(f);
        as.vAnimes.push_back(an);
      }
      k4::g_db.vAnimeSets.push_back(as);
    }
    k4::g_db.vAnimes.emplace_back();
    k4::g_db.vCharaExcs.emplace_back();
    k4::g_db.bLoaded = true;
    k4::g_stageDrawHooks = k4::cStageDrawHooks{};
    k4::InstallStageDrawing();
  }
  void TearDown() override {
    stage.reset();
    k4::DDRelease();
    k4::GfxSetDevice(nullptr);
    k4::ResetSurfaceTable();
    k4::g_db = k4::cDatabases{};
    k4::g_stageDrawHooks = k4::cStageDrawHooks{};
    k4::SetHost(nullptr);
    StageTest::TearDown();
  }
  void Write(const std::string& rel, const std::vector<uint8_t>& data) { WriteFile(dir / rel, data); }
  // The back end the engine starts with (software unless a test asks otherwise).
  virtual bool Accelerated() const { return false; }

  // A stage of 20 × 15 cells (the camera rests at its corner: stage cell
  // (x, y) is on the screen at (32x, 32y)) with the hero at cell (1, 13).
  static k4::cStageData Small() {
    std::vector<std::string> rows(15, std::string(20, '.'));
    rows[13][1] = 'H';
    for (auto& c : rows[14]) c = '#';
    k4::cStageData d = MakeStage(rows);
    d.bShowStatus = 0;  // the status bar would cover the top rows
    return d;
  }
  static k4::cBlockData Block(int x, int y, int tile, int layer = 0, int property = 1) {
    k4::cBlockData b;
    b.nX = static_cast<int16_t>(x);
    b.nY = static_cast<int16_t>(y);
    b.nGraphic = static_cast<int16_t>(tile);
    b.nLayer = static_cast<uint8_t>(layer);
    b.nProperty = static_cast<uint8_t>(property);
    b.nPassForce = 255;
    return b;
  }
  static k4::cCharaData Chara(int x, int y, int animeSet, int facing = 1, int z = 0) {
    k4::cCharaData c;
    c.nX = static_cast<int16_t>(x);
    c.nY = static_cast<int16_t>(y);
    c.nOperator = 1;
    c.nForce = 1;
    c.nMaxHP = 10;
    c.nScale = 1;
    c.nWakeRange = 3;
    c.nAnimeSet = static_cast<int16_t>(animeSet);
    c.nFacing = static_cast<uint8_t>(facing);
    c.nZ = static_cast<uint8_t>(z);
    return c;
  }
  k4::cStage& StartSmall(const k4::cStageData& d) {
    k4::cStage& s = Start(d);
    return s;
  }
  void Pass(bool advance = true) {
    k4::cDrawPassArgs a;
    a.playPhase = true;
    a.advanceCounters = advance;
    k4::RunStagePass(*stage, a);
  }
  uint32_t Px(int x, int y) { return k4::DDGetPixelRGB(k4::DDBackBuffer(), x, y); }

  std::filesystem::path dir;
  cBoxRecorder boxes;
};

}  // namespace k4test
