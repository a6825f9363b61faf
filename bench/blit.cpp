// Keyed copies of the software back end against SDL's colour-keyed blit on the
// same pixels: a whole 640×480 frame at 32 bits, and 300 tiles of 32×32, with a
// memcpy of the frame as the floor.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gfx/dd.h"

using namespace k4;

namespace {

// Fills engine surfaces and SDL surfaces with the same pixels, then times equal copies on both.
// Each side is set up once, on the first call of Engine() or Sdl(), which the benchmarks make
// before their timed loop. This key must stay equal to the colour given to DDSetTransmit, or the
// two sides would skip different pixels.
constexpr uint32_t kKey = 0xFF00FF;

// Pixels: about a third transparent, in runs as sprites have them.
uint32_t Pattern(int x, int y) {
  const int v = (x / 7 + y / 5 + (x * y) / 97) % 3;
  // Coordinates here add at most 4312, so opaque colours stay between 0x102030 and 0x103108 and
  // cannot hit the key by chance.
  return v == 0 ? kKey : 0x102030u + static_cast<uint32_t>(x * 3 + y * 5) % 0xEFEFEF;
}

struct cEngineOnce {
  DDSURFACEDATA frame, tiles;
  cEngineOnce() {
    DDInit(false, nullptr, 640, 480, 32, false, true, 1, 60, false, nullptr, nullptr, 0);
    DDSetTransmit(0xFF, 0x00, 0xFF);
    DDCreateSurface(&frame, 640, 480, 1, 1, 0);
    DDCreateSurface(&tiles, 320, 320, 1, 1, 0);
    void* bits;
    int pitch;
    DDLock(&frame, &bits, &pitch);
    // The pitch is in bytes and may exceed the width, so it is divided by 4 to step in 32-bit
    // pixels.
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) static_cast<uint32_t*>(bits)[y * (pitch / 4) + x] = Pattern(x, y);
    DDUnlock(&frame);
    DDLock(&tiles, &bits, &pitch);
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 320; ++x) static_cast<uint32_t*>(bits)[y * (pitch / 4) + x] = Pattern(x + 3, y + 1);
    DDUnlock(&tiles);
  }
};
cEngineOnce& Engine() {
  static cEngineOnce e;
  return e;
}

struct cSdlOnce {
  SDL_Surface *frame, *tiles, *dst;
  cSdlOnce() {
    frame = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_XRGB8888);
    tiles = SDL_CreateRGBSurfaceWithFormat(0, 320, 320, 32, SDL_PIXELFORMAT_XRGB8888);
    dst = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_XRGB8888);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        static_cast<uint32_t*>(frame->pixels)[y * (frame->pitch / 4) + x] = Pattern(x, y);
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 320; ++x)
        static_cast<uint32_t*>(tiles->pixels)[y * (tiles->pitch / 4) + x] = Pattern(x + 3, y + 1);
    SDL_SetColorKey(frame, SDL_TRUE, kKey);
    SDL_SetColorKey(tiles, SDL_TRUE, kKey);
  }
};
cSdlOnce& Sdl() {
  static cSdlOnce s;
  return s;
}

// Spreads the tiles without clipping: x is at most 607 and y at most 447, so a 32-pixel tile ends
// inside 640×480. Tile 123 goes to (295, 247) and is read from (96, 64).
void TilePos(int i, int* x, int* y, int* sx, int* sy) {
  *x = (i * 37) % 608;
  *y = (i * 53) % 448;
  *sx = (i % 10) * 32;
  *sy = ((i / 10) % 10) * 32;
}

void BM_OursKeyedFrame(benchmark::State& st) {
  cEngineOnce& e = Engine();
  for (auto _ : st) {
    DDBltFast(DDBackBuffer(), 0, 0, 640, 480, &e.frame, 0, 0, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OursKeyedFrame);

void BM_SdlKeyedFrame(benchmark::State& st) {
  cSdlOnce& s = Sdl();
  for (auto _ : st) {
    SDL_BlitSurface(s.frame, nullptr, s.dst, nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SdlKeyedFrame);

// 300 tiles of 32×32 are 307200 pixels, exactly one 640×480 frame, so the extra time over the
// frame benchmark shows the cost per call and of scattered access.
void BM_OursKeyedTiles300(benchmark::State& st) {
  cEngineOnce& e = Engine();
  for (auto _ : st) {
    for (int i = 0; i < 300; ++i) {
      int x, y, sx, sy;
      TilePos(i, &x, &y, &sx, &sy);
      DDBltFast(DDBackBuffer(), x, y, 32, 32, &e.tiles, sx, sy, 1);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OursKeyedTiles300);

void BM_SdlKeyedTiles300(benchmark::State& st) {
  cSdlOnce& s = Sdl();
  for (auto _ : st) {
    for (int i = 0; i < 300; ++i) {
      int x, y, sx, sy;
      TilePos(i, &x, &y, &sx, &sy);
      // Both rectangles are made anew for each tile, since SDL_BlitSurface writes the clipped
      // result back into dst.
      SDL_Rect src{sx, sy, 32, 32}, dst{x, y, 32, 32};
      SDL_BlitSurface(s.tiles, &src, s.dst, &dst);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SdlKeyedTiles300);

void BM_MemcpyFrame(benchmark::State& st) {
  // Filling both buffers touches their memory before the timing starts.
  std::vector<uint32_t> a(640 * 480, 1), b(640 * 480, 2);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFrame);

}  // namespace

BENCHMARK_MAIN();
