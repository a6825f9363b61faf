// The stage drawing pass on the software back end at 32 bits per pixel over a
// stress stage: a picture background behind and a keyed one in front, every
// visible cell holding a block (both block layers), 300 charas on the screen
// spread over the eight layers, half of them facing left, some of them scaled.
// Target: at most 1 ms per frame. BM_FrameMemcpy copies one 640 × 480 × 4 frame
// with memcpy, the yardstick for the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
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
#include "data/database.h"
#include "data/stage.h"
#include "gfx/dd.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "stage/flow_bridge.h"
#include "stage/shot.h"
#include "stage/stage.h"
#include "stage/stage_draw.h"
#include "stage/stage_options.h"

namespace {

using k4bench::Bmp8;
using k4bench::Put;

// Pictures with transparent corners, as sprites and tiles usually have.
uint8_t Sprite(int x, int y, int base) {
  const int cx = x % 32, cy = y % 32;
  if ((cx < 6 || cx > 25) && (cy < 6 || cy > 25)) return 0;
  return static_cast<uint8_t>(base + (x / 32 + y / 32) % 40);
}

void WriteProject(const std::filesystem::path& dir) {
  Put(dir / "bmp/plt/Palette.bmp", Bmp8(16, 24, [](int x, int y) { return static_cast<uint8_t>(y >= 8 ? (y - 8) * 16 + x : 0); }));
  Put(dir / "bmp/Block.bmp", Bmp8(256, 480, [](int x, int y) { return Sprite(x, y, 60); }));
  Put(dir / "bmp/Character1.bmp", Bmp8(256, 128, [](int x, int y) { return Sprite(x, y, 120); }));
  for (const char* f : {"Shot", "Item", "Item_Mini", "Mark", "Window", "StatusWindow", "Title", "Accessory", "Symbol", "Word"})
    Put(dir / (std::string("bmp/") + f + ".bmp"), Bmp8(32, 32, [](int, int) { return uint8_t{3}; }));
  Put(dir / "bmp/Far.bmp", Bmp8(320, 240, [](int x, int y) { return static_cast<uint8_t>(170 + (x / 40 + y / 30) % 30); }));
  // Front background: bars with transparent gaps.
  Put(dir / "bmp/Near.bmp", Bmp8(256, 256, [](int x, int y) { return ((x / 16) % 4 == 0 && y > 128) ? uint8_t{200} : uint8_t{0}; }));
}

k4::cStageData DrawStressStage(int charas) {
  k4::cStageData s;
  s.nWidth = 40;
  s.nHeight = 20;
  s.nXLast = s.nWidth - 1;
  s.nYLast = s.nHeight - 1;
  s.nHitLevel = 1;
  s.dGravity = 1.0;
  s.nFrameRate = 60;
  s.bLayers = 1;
  for (int y = 0; y < s.nHeight; ++y) {
    for (int x = 0; x < s.nWidth; ++x) {
      k4::cBlockData b;
      b.nX = static_cast<int16_t>(x);
      b.nY = static_cast<int16_t>(y);
      b.nGraphic = static_cast<int16_t>(1 + (x + y) % 30);
      b.nLayer = static_cast<uint8_t>((x + y) % 2);
      b.bOverlay = (x * 7 + y) % 11 == 0;
      b.nOverlayIndex = 40;
      b.nProperty = 0;
      b.nPassForce = 255;
      s.vBlocks.push_back(b);
    }
  }
  k4::cCharaData hero;
  hero.nOperator = 0;
  hero.nMaxHP = 999999;
  hero.nX = 10;
  hero.nY = 8;
  hero.nScale = 1;
  hero.nAnimeSet = 1;
  s.vCharas.push_back(hero);
  for (int i = 0; i < charas; ++i) {
    k4::cCharaData c;
    c.nOperator = 1;
    c.nForce = 1;
    c.nMaxHP = 10;
    c.nScale = static_cast<uint8_t>(i % 25 == 0 ? 2 : 1);
    c.nWakeRange = 3;
    c.nAnimeSet = static_cast<int16_t>(1 + i % 3);
    c.nX = static_cast<int16_t>(i % 20);
    c.nY = static_cast<int16_t>(1 + (i / 20) % 14);
    c.nFacing = static_cast<uint8_t>(i % 2);
    c.nZ = static_cast<uint8_t>(i % 8);
    c.bMark = i % 10 == 0;
    c.nMark = 12;
    s.vCharas.push_back(c);
  }
  k4::cBackData far;
  far.nB02 = 1;
  far.dB05 = far.dB06 = 0.5;
  far.szFile = "Far.bmp";
  s.vBacks.push_back(far);
  k4::cBackData near;
  near.nB02 = 1;
  near.nB03 = 1;
  near.nB07 = 1;
  near.dB09 = 1.5;
  near.dB06 = 1.0;
  near.szFile = "Near.bmp";
  s.vBacks.push_back(near);
  s.Normalise();
  return s;
}

void FillDatabases() {
  k4::g_db = k4::cDatabases{};
  k4::g_db.vAnimeSets.emplace_back();
  for (int set = 1; set <= 3; ++set) {
    k4::cAnimeSetData as;
    for (int a = 0; a < 4; ++a) {
      k4::cAnimeData an;
      an.nSheet = 4;
      for (int f = 0; f < 3; ++f) {
        k4::cAnimeFrame fr;
        fr.nPattern = set * 4 + f;
        fr.nDuration = 1;
        fr.bLoopMark = f == 0;
        an.vFrames.push_back(fr);
      }
      as.vAnimes.push_back(an);
    }
    k4::g_db.vAnimeSets.push_back(as);
  }
  k4::g_db.vAnimes.emplace_back();
  k4::g_db.vCharaExcs.emplace_back();
  k4::g_db.bLoaded = true;
}

// The stress project written to `dir` and the software back end started at
// 640 x 480 x 32 with the stage's drawing installed; false (the run skipped)
// when the back end does not start.
bool StartSoftwareStage(benchmark::State& state, const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  WriteProject(dir);
  k4::g_shell.szProjectDir = dir.string() + "/";
  k4::ReportCreate((dir / "Report_Game.txt").string().c_str());
  k4bench::PrepareStageRun(999999);
  k4::ResetSurfaceTable();
  k4::BuildSurfaceTable();
  k4::LinkMirrorSources();
  if (!k4::DDInit(false, nullptr, 640, 480, 32, false, true, 1, 60, false, k4::g_aSurface.data(),
                  k4::g_aSurfaceDesc.data(), k4::NUMBERED_SURFACE_COUNT) ||
      !k4::DDLoadPaletteFromFile(k4::g_aPalette, "bmp\\plt\\Palette.bmp") || !k4::DDSetTransmit("bmp\\plt\\Palette.bmp")) {
    state.SkipWithError("the software back end did not start");
    return false;
  }
  FillDatabases();
  k4::InstallStageDrawing();
  return true;
}

void EndSoftwareStage(const std::filesystem::path& dir) {
  k4::DDRelease();
  k4::ResetSurfaceTable();
  k4::g_db = k4::cDatabases{};
  std::filesystem::remove_all(dir);
}

// A pass of the stress stage; with a screen effect kind, that effect runs over
// the whole frame (value `effectValue`, repeating).
void DrawBench(benchmark::State& state, int effectKind, int effectValue) {
  const auto dir = std::filesystem::temp_directory_path() / ("k4bench_draw_" + std::to_string(::getpid()));
  if (!StartSoftwareStage(state, dir)) return;
  k4::g_stageData = DrawStressStage(static_cast<int>(state.range(0)));
  {
    k4::cStage stage;
    k4::g_SceneManager.nPrevScene = k4::SCENE_TITLE;
    stage.Setup();
    stage.phase = k4::PHASE_PLAY;
    k4::cDrawPassArgs args;
    args.playPhase = args.advanceCounters = true;
    if (effectKind) {
      const int param[5] = {9999, effectValue, effectValue, 4, 8};
      k4::StartEffectRun(stage.present.screenEffect, effectKind, param, 0, 1, true);
    }
    for (auto _ : state) {
      k4::RunStagePass(stage, args);
      benchmark::ClobberMemory();
    }
    state.counters["charas"] = static_cast<double>(stage.charas.size());
  }
  EndSoftwareStage(dir);
}
void BM_StageDraw(benchmark::State& state) { DrawBench(state, 0, 0); }
BENCHMARK(BM_StageDraw)->Arg(300)->Unit(benchmark::kMicrosecond);
// With a full-screen effect: the lens (depth 300), the mosaic (blocks of 8), the wave (12 pixels).
void BM_StageDrawLens(benchmark::State& state) { DrawBench(state, 12, 300); }
void BM_StageDrawMosaic(benchmark::State& state) { DrawBench(state, 13, 8); }
void BM_StageDrawWave(benchmark::State& state) { DrawBench(state, 6, 12); }
BENCHMARK(BM_StageDrawLens)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageDrawMosaic)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageDrawWave)->Arg(300)->Unit(benchmark::kMicrosecond);

// The same pass with 500 still shots on the screen besides the charas (each a
// 16 × 16 cell, every fifth scaled to 32 × 32, half of them mirrored), drawn
// keyed (third argument 0) or translucent (1).
void BM_StageDrawShots(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("k4_bench_draw_shots_" + std::to_string(::getpid()));
  if (!StartSoftwareStage(state, dir)) return;
  k4::InstallShots();
  k4::g_stageData = DrawStressStage(static_cast<int>(state.range(0)));
  {
    k4::cStage stage;
    k4::g_SceneManager.nPrevScene = k4::SCENE_TITLE;
    stage.Setup();
    stage.phase = k4::PHASE_PLAY;
    k4::cEdShot d;
    d.nS01 = 1;
    d.nS22 = 1;
    d.nBlend = static_cast<uint8_t>(state.range(2));
    for (int i = 0; i < static_cast<int>(state.range(1)); ++i) {
      k4::cStageChara& c = *stage.charaOrder[static_cast<size_t>(i) % stage.charaOrder.size()];
      d.nS13 = static_cast<int16_t>(-(i % 7) * 9);
      d.nS15 = static_cast<int16_t>((i / 7) % 9 * 5 - 20);
      d.nS19 = static_cast<int16_t>(i % 4);
      d.nS25 = static_cast<uint8_t>(i % 5 == 0 ? 2 : 1);
      k4::FireShots(stage, c, d, 0);
    }
    k4::cDrawPassArgs args;
    args.playPhase = args.advanceCounters = true;
    for (auto _ : state) {
      k4::DrawStagePass(stage, args);
      benchmark::ClobberMemory();
    }
    state.counters["shots"] = static_cast<double>(k4::ShotCount(stage));
  }
  k4::g_stageHooks = k4::cStageHooks{};
  k4::g_stageDrawHooks.shots = nullptr;
  EndSoftwareStage(dir);
}
BENCHMARK(BM_StageDrawShots)->Args({300, 500, 0})->Args({300, 500, 1})->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> a(640 * 480, 0x123456), b(640 * 480);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
