// The accelerated back end on the CPU reference device: textures, quads, the
// transparent colour as transparent texels, texture sizes, batches, restore.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/config.h"
#include "base/frame_timer.h"
#include "gfx/dd.h"
#include "gfx_fixture.h"

using namespace k4;
using namespace k4test;

namespace {

// Gives the RGB value of a palette number, so a check can name the index it expects. Col(5) is
// 0x05FA02 and Col(0) is the magenta 0xFF00FF.
uint32_t Col(int n) { return TestColors()[static_cast<size_t>(n)]; }
// Columns 0 to 3 hold the transparent index 0. The rest differ by column and by odd or even row:
// (4, 0) is 1 + 4 = 5 and (4, 1) is 1 + 4 + 16 = 21.
uint32_t SpriteIndex(int x, int y) { return x < 4 ? 0u : static_cast<uint32_t>(1 + x + 16 * (y % 2)); }

// Joins the scratch project of cGfxTest with a CPU device. A test calls StartAt, draws through the
// DD functions and reads pixels back. The device is a member of the fixture, so it still exists
// when the base TearDown calls DDRelease and then detaches it.
class Accelerated : public cGfxTest {
 protected:
  void SetUp() override {
    cGfxTest::SetUp();
    Write("bmp/Sprite.bmp", MakeBmp(16, 16, 8, TestColors(), SpriteIndex));
    // 64 × 4, cell k (32 wide) holds index 10·(k+1) + column.
    Write("bmp/Cells.bmp", MakeBmp(64, 4, 8, TestColors(), [](int x, int) { return static_cast<uint32_t>(10 * (x / 32 + 1) + x % 32); }));
    // Set before a test calls StartAt or DDInit, because the accelerated start uses the device
    // that is installed at that moment.
    GfxSetDevice(&dev);
  }
  void StartAt(int bpp) {
    Start(true, bpp);
    back = DDBackBuffer();
    // Palette number 5 is the background in these tests, so a pixel that still reads Col(5) was
    // normally not drawn on.
    DDClear(back, 5);
  }
  cCpuDevice dev;
  DDSURFACEDATA* back = nullptr;
};

TEST_F(Accelerated, StartFailsAtDepthsOtherThanSixteenAndThirtyTwo) {
  EXPECT_FALSE(DDInit(true, nullptr, 640, 480, 24, false, true, 1, 60, false, nullptr, nullptr, 0));
  EXPECT_FALSE(DDInfo().bStarted);
  EXPECT_FALSE(DDInit(true, nullptr, 640, 480, 8, false, true, 1, 60, false, nullptr, nullptr, 0));
  // The depth is now a supported one, so this refusal can only come from the device.
  dev.bFailBegin = true;
  EXPECT_FALSE(DDInit(true, nullptr, 640, 480, 32, false, true, 1, 60, false, nullptr, nullptr, 0));
  // The software back end starts afterwards.
  EXPECT_TRUE(DDInit(false, nullptr, 640, 480, 32, false, true, 1, 60, false, nullptr, nullptr, 0));
  EXPECT_TRUE(Log().find("VSync : 0") != std::string::npos);
}

TEST_F(Accelerated, TextureSizesFollowTheDeviceRules) {
  StartAt(32);
  // Requested size, then allocated size. With powers of two 300 becomes 512 and 20 becomes 32; the
  // square rule then raises both sides to the larger, 512. Square alone turns 30 x 70 into 70 x
  // 70, and 64 stays 64.
  struct Case { bool pow2, square; int w, h, aw, ah; } cases[] = {
      {true, false, 300, 20, 512, 32}, {true, true, 300, 20, 512, 512}, {false, false, 300, 20, 300, 20},
      {true, false, 64, 64, 64, 64},   {false, true, 30, 70, 70, 70},
  };
  for (const Case& c : cases) {
    dev.bPow2 = c.pow2;
    dev.bSquare = c.square;
    DDSURFACEDATA s;
    ASSERT_TRUE(DDCreateSurface(&s, c.w, c.h, 1, 0, DTMEMORYTYPE_VIDEO_RT));
    // nWidth and nHeight keep the size asked for, while nSurfaceWidth and nSurfaceHeight hold the
    // size of the texture itself.
    EXPECT_EQ(c.w, s.nWidth);
    EXPECT_EQ(c.h, s.nHeight);
    EXPECT_EQ(c.aw, s.nSurfaceWidth) << c.w << "x" << c.h;
    EXPECT_EQ(c.ah, s.nSurfaceHeight) << c.w << "x" << c.h;
    DDReleaseSurface(&s);
  }
  dev.bPow2 = false;
  dev.bSquare = false;
  dev.nMaxTexture = 1024;
  // The limit is inclusive: 1024 passes and leaves no message, 1025 fails. Only the side that is
  // too long is reported, so the height message must be missing.
  EXPECT_TRUE(DDCheckTextureSize(1024, 1024));
  EXPECT_EQ(std::string::npos, Log().find("1024"));
  EXPECT_FALSE(DDCheckTextureSize(1025, 10));
  EXPECT_NE(std::string::npos, Log().find(StrPrintf(SJ("このビデオカードでは横幅%dを超える画像はサポートされていません！"), 1024)));
  EXPECT_EQ(std::string::npos, Log().find(StrPrintf(SJ("このビデオカードでは縦幅%dを超える画像はサポートされていません！"), 1024)));
  // Still created when too wide.
  DDSURFACEDATA wide;
  EXPECT_TRUE(DDCreateSurface(&wide, 1025, 8, 0, 0, DTMEMORYTYPE_VIDEO_RT));
  EXPECT_NE(std::string::npos, Log().find(StrPrintf(SJ("上記の理由でテクスチャの描画が失敗する可能性があります。(%s)"), SJ("空"))));
  DDReleaseSurface(&wide);
}

TEST_F(Accelerated, KeyedTexturesLoadTheTransparentColourAsTransparentTexels) {
  StartAt(32);
  DDSURFACEDATA spr;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&spr, "bmp\\Sprite.bmp", 1, 32, 0, DTMEMORYTYPE_VIDEO_RT, nullptr, 0, 0, 0));
  // A transparent texel is zero in all four channels, not magenta with alpha 0. An opaque one
  // carries alpha 0xFF.
  EXPECT_EQ(0u, DDGetPixel(&spr, 0, 0));
  EXPECT_EQ(0xFF000000u | Col(5), DDGetPixel(&spr, 4, 0));
  // Keyed copy: the background shows through.
  DDBltFast(back, 10, 10, 16, 16, &spr, 0, 0, 1);
  EXPECT_EQ(Col(5), DDGetPixelRGB(back, 10, 10));
  // Sprite texel (4, 0) has index 5, the same colour as the background, so this pixel alone does
  // not prove a copy. The next row, with index 21, does.
  EXPECT_EQ(Col(5), DDGetPixelRGB(back, 14, 10));
  EXPECT_EQ(Col(1 + 4 + 16), DDGetPixelRGB(back, 14, 11));
  // Unkeyed copy onto the back buffer: the transparent colour, as in the software back end.
  DDBltFast(back, 100, 10, 16, 16, &spr, 0, 0, 0);
  EXPECT_EQ(Col(0), DDGetPixelRGB(back, 100, 10));
  EXPECT_EQ(Col(5), DDGetPixelRGB(back, 104, 10));
  // Unkeyed copy onto a keyed texture leaves those pixels transparent.
  DDSURFACEDATA tex;
  ASSERT_TRUE(DDCreateSurface(&tex, 16, 16, 1, 0, DTMEMORYTYPE_VIDEO_RT));
  DDClear(&tex, 0);
  EXPECT_EQ(0u, DDGetPixel(&tex, 0, 0));
  // Filled with an opaque colour first, so that the zero read after the copy must come from the
  // sprite and not from the earlier clear.
  DDBltColor(&tex, 0, 0, 16, 16, 9);
  DDBltFast(&tex, 0, 0, 16, 16, &spr, 0, 0, 0);
  EXPECT_EQ(0u, DDGetPixel(&tex, 0, 0));
  EXPECT_EQ(0xFF000000u | Col(5), DDGetPixel(&tex, 4, 0));
  DDReleaseSurface(&tex);
  DDReleaseSurface(&spr);
}

TEST_F(Accelerated, SixteenBitTexturesUseTheAlphaBit) {
  StartAt(16);
  DDSURFACEDATA spr;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&spr, "bmp\\Sprite.bmp", 1, 16, 0, DTMEMORYTYPE_SYSTEM, nullptr, 0, 0, 0));
  EXPECT_EQ(0u, DDGetPixel(&spr, 0, 0));
  // The expected value is put through the 16-bit format, since five bits per channel cannot hold
  // Col(5) exactly.
  EXPECT_EQ(FromARGB(kFmtA1R5G5B5, 0xFF000000u | Col(5)), DDGetPixel(&spr, 4, 0));
  EXPECT_EQ(0x8000u, DDGetPixel(&spr, 4, 0) & 0x8000u);
  // A system-memory source is copied by the CPU with the 0xA000 test.
  DDBltFast(back, 0, 0, 16, 16, &spr, 0, 0, 1);
  EXPECT_EQ(ToARGB(kFmtA1R5G5B5, DDGetPixel(&spr, 4, 0)) & 0xFFFFFF, DDGetPixelRGB(back, 4, 0));
  // Column 20 lies outside the 16 pixel wide sprite and shows plain background. Column 0 must
  // match it, because its texel is transparent.
  EXPECT_EQ(DDGetPixelRGB(back, 20, 0), DDGetPixelRGB(back, 0, 0));
  // Magenta in A1R5G5B5 is alpha 1, red 31, green 0, blue 31, which gives 0xFC1F.
  EXPECT_NE(std::string::npos, Log().find("SetTrans(filename) lpDTCon->wTransmit_16 = (fc1f)"));
  DDReleaseSurface(&spr);
}

TEST_F(Accelerated, FillsWithPaletteNumberZeroAndOutOfRangeNumbersAreTransparent) {
  StartAt(32);
  DDSURFACEDATA tex;
  ASSERT_TRUE(DDCreateSurface(&tex, 8, 8, 1, 0, DTMEMORYTYPE_VIDEO_RT));
  // An opaque fill comes first, so the zeros below can only be the result of the two transparent
  // fills.
  DDBltColor(&tex, 0, 0, 8, 8, 7);
  EXPECT_EQ(0xFF000000u | Col(7), DDGetPixel(&tex, 0, 0));
  DDBltColor(&tex, 0, 0, 4, 8, 0);
  EXPECT_EQ(0u, DDGetPixel(&tex, 0, 0));
  // The palette has 256 entries, so 300 is out of range. The fill still happens, as transparent,
  // and the number is logged.
  DDBltColor(&tex, 4, 0, 4, 8, 300);
  EXPECT_EQ(0u, DDGetPixel(&tex, 4, 0));
  EXPECT_NE(std::string::npos, Log().find("PalNumToRGB(DWORD dwPalNum) Err dwPalNum = 300"));
  // On the back buffer number 0 leaves the picture unchanged (alpha 0).
  DDBltColor(back, 0, 0, 8, 8, 0);
  EXPECT_EQ(Col(5), DDGetPixelRGB(back, 0, 0));
  // A system-memory texture is written by the CPU.
  DDSURFACEDATA sys;
  ASSERT_TRUE(DDCreateSurface(&sys, 8, 8, 1, 0, DTMEMORYTYPE_SYSTEM));
  DDBltColor(&sys, 2, 2, 2, 2, 9);
  // The fill covers columns and rows 2 and 3, so (3, 3) is its last pixel and (1, 1) lies just
  // outside.
  EXPECT_EQ(0xFF000000u | Col(9), DDGetPixel(&sys, 3, 3));
  EXPECT_EQ(0u, DDGetPixel(&sys, 1, 1));
  DDReleaseSurface(&sys);
  DDReleaseSurface(&tex);
}

TEST_F(Accelerated, MirrorSourceDrawsTheReflectedCell) {
  StartAt(32);
  DDSURFACEDATA src, mir;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&src, "bmp\\Cells.bmp", 1, 32, 0, 0, nullptr, 0, 0, 0));
  // Passing src as mirror source with a cell width of 32 makes mir refer to src, and reflection
  // then happens inside each 32 pixel cell, not over the whole 64 pixel picture.
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&mir, "bmp\\Cells.bmp", 1, 32, 0, 0, &src, 0, 32, 0));
  EXPECT_EQ(&src, mir.lpMirrorSrc);
  // Cell 1 (x 32..63) of the mirrored picture: the source's cell 1, flipped.
  DDBltFast(back, 0, 0, 32, 4, &mir, 32, 0, 1);
  EXPECT_EQ(Col(20 + 31), DDGetPixelRGB(back, 0, 0));
  EXPECT_EQ(Col(20), DDGetPixelRGB(back, 31, 0));
  // A part of a cell: columns 36..43 of the mirror are source columns 59..52.
  DDBltFast(back, 100, 0, 8, 4, &mir, 36, 0, 1);
  // Column 36 is 4 from the left edge of cell 1, so it reads 4 from the right edge: 63 - 4 = 59,
  // column 27 of the cell, index 20 + 27 = 47.
  EXPECT_EQ(Col(20 + 27), DDGetPixelRGB(back, 100, 0));
  EXPECT_EQ(Col(20 + 20), DDGetPixelRGB(back, 107, 0));
  // A negative source width mirrors too.
  DDBlt(back, 200, 0, 32, 4, &src, 32, 0, -32, 4, 1);
  // Width -32 starting at x 32 covers source columns 31 down to 0, so the first pixel drawn is the
  // last one of cell 0, index 41.
  EXPECT_EQ(Col(10 + 31), DDGetPixelRGB(back, 200, 0));
  // Releasing the mirror leaves the source's texture alone.
  const int tex = src.lpDT->nTex;
  DDReleaseSurface(&mir);
  // The mirror draws from the source's texture, so releasing it must not free that texture; src is
  // drawn once more below to prove it.
  EXPECT_TRUE(dev.aTex[static_cast<size_t>(tex)].bLive);
  DDBltFast(back, 300, 0, 32, 4, &src, 0, 0, 1);
  EXPECT_EQ(Col(10), DDGetPixelRGB(back, 300, 0));
  DDReleaseSurface(&src);
}

TEST_F(Accelerated, MirroredLoadWithoutSourceBuildsTheImageCellByCell) {
  StartAt(32);
  DDSURFACEDATA m;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&m, "bmp\\Cells.bmp", 1, 32, 0, 0, nullptr, 0, 32, 0));
  // With no source to refer to, the flipped pixels are stored in the texture itself. Column 0
  // holds the last pixel of cell 0, index 41, and column 63 the first of cell 1, index 20.
  EXPECT_EQ(0xFF000000u | Col(10 + 31), DDGetPixel(&m, 0, 0));
  EXPECT_EQ(0xFF000000u | Col(20), DDGetPixel(&m, 63, 0));
  DDReleaseSurface(&m);
}

TEST_F(Accelerated, SortedBatchDrawsByRegisteredTexture) {
  StartAt(32);
  DDSURFACEDATA a, b;
  ASSERT_TRUE(DDCreateSurface(&a, 4, 4, 0, 0, DTMEMORYTYPE_VIDEO_RT));
  ASSERT_TRUE(DDCreateSurface(&b, 4, 4, 0, 0, DTMEMORYTYPE_VIDEO_RT));
  DDClear(&a, 1);
  DDClear(&b, 2);
  // A, B, A again on the same spot: sorted, B is drawn last.
  DDBeginBatch(true);
  // The order of registration decides the order of drawing: both quads of A go first and B
  // follows, although A was also submitted last.
  DDBatchTexture(&a);
  DDBatchTexture(&b);
  DDBltFast(back, 0, 0, 4, 4, &a, 0, 0, 1);
  DDBltFast(back, 0, 0, 4, 4, &b, 0, 0, 1);
  DDBltFast(back, 0, 0, 4, 4, &a, 0, 0, 1);
  EXPECT_EQ(Col(5), DDGetPixelRGB(back, 0, 0));  // queued, not drawn yet
  DDFlushBatch();
  EXPECT_EQ(Col(2), DDGetPixelRGB(back, 0, 0));
  // Unsorted: submission order.
  DDBeginBatch(false);
  DDBltFast(back, 0, 0, 4, 4, &b, 0, 0, 1);
  DDBltFast(back, 0, 0, 4, 4, &a, 0, 0, 1);
  DDFlushBatch();
  // A was submitted last here, so it ends on top. Without sorting no texture has to be registered.
  EXPECT_EQ(Col(1), DDGetPixelRGB(back, 0, 0));
  // Fill batch.
  DDBeginFillBatch();
  // A fill batch also holds its quads back until it is flushed, so the pixel still shows A's
  // colour on the next line.
  DDBltColor(back, 0, 0, 2, 2, 9);
  EXPECT_EQ(Col(1), DDGetPixelRGB(back, 0, 0));
  DDFlushFillBatch();
  EXPECT_EQ(Col(9), DDGetPixelRGB(back, 0, 0));
  DDReleaseSurface(&a);
  DDReleaseSurface(&b);
}

TEST_F(Accelerated, DrawStateModulatesAddsAndSubtracts) {
  StartAt(32);
  DDSURFACEDATA s;
  ASSERT_TRUE(DDCreateSurface(&s, 4, 4, 0, 0, DTMEMORYTYPE_VIDEO_RT));
  DDBltColorRGB(&s, 0, 0, 4, 4, 0xFF806040u);
  // Per channel for the texel 0x806040: 0x80 times 0x80 / 255 gives 0x40, adding 0x10 gives 0x90,
  // and subtracting 0x50 gives 0x30. The blue channel, 0x40 - 0x50, stops at 0 instead of wrapping
  // round.
  struct Case { uint32_t color; int op; uint32_t want; } cases[] = {
      {0xFFFFFFFF, 4, 0x806040}, {0xFF808080, 4, 0x403020}, {0xFF101010, 7, 0x907050},
      {0xFF505050, 10, 0x301000}, {0xFF000000, 3, 0x000000},
  };
  for (const Case& c : cases) {
    // Each case starts from black, so nothing of the previous result can remain in the pixel that
    // is read.
    DDBltColorRGB(back, 0, 0, 4, 4, 0xFF000000u);
    DDBltFastState(back, 0, 0, 4, 4, &s, 0, 0, 1, c.color, c.op);
    EXPECT_EQ(c.want, DDGetPixelRGB(back, 1, 1)) << "op " << c.op;
  }
  // The state is reset after the draw.
  DDBltFast(back, 0, 0, 4, 4, &s, 0, 0, 1);
  EXPECT_EQ(0x806040u, DDGetPixelRGB(back, 1, 1));
  DDReleaseSurface(&s);
}

TEST_F(Accelerated, VirtualBackBufferTakesTheDrawingUntilSwitchedOff) {
  StartAt(32);
  DDSetVirtualBackBuffer(true);
  // Drawing aimed at the back buffer is sent to the virtual one, while reading a pixel of
  // DDBackBuffer still gives the real picture.
  DDClear(back, 9);
  EXPECT_EQ(Col(5), DDGetPixelRGB(DDBackBuffer(), 0, 0));  // the real back buffer is untouched
  EXPECT_EQ(Col(9), DDGetPixelRGB(DDVirBackBuffer(), 0, 0));
  DDSetVirtualBackBuffer(false);
  // Switching off carries the virtual picture over to the real back buffer.
  EXPECT_EQ(Col(9), DDGetPixelRGB(back, 0, 0));
}

TEST_F(Accelerated, FadeDrawsABlackQuad) {
  StartAt(32);
  DDBltColorRGB(back, 0, 0, 640, 480, 0xFFFFFFFFu);
  int calls = 0;
  while (!DDFadeOut(g_aWorkPalette, 0, 255, 0, 0, 0, 10.0, g_aPalette, false)) {
    ++calls;
    // The quad blends over what is already there, so white is painted again after each unfinished
    // step. Otherwise the steps would add up, and the final black would not prove that the last
    // quad covers fully.
    DDBltColorRGB(back, 0, 0, 640, 480, 0xFFFFFFFFu);
  }
  // With a step of 10 degrees nine calls return false, and the tenth returns true and leaves the
  // screen black.
  EXPECT_EQ(9, calls);
  EXPECT_EQ(0u, DDGetPixelRGB(back, 0, 0));
  // At 30° the quad's alpha is 255 − 127 = 128: white becomes 127.
  DDBltColorRGB(back, 0, 0, 640, 480, 0xFFFFFFFFu);
  DDFadeDraw(30.0, false, g_aWorkPalette, 0, 255, 0, 0, 0, g_aPalette);
  EXPECT_EQ(0x7F7F7Fu, DDGetPixelRGB(back, 0, 0));
}

TEST_F(Accelerated, RestoreRecreatesEmptySurfacesAsLostAndReloadsFiles) {
  StartAt(32);
  DDSURFACEDATA empty, file;
  ASSERT_TRUE(DDCreateSurface(&empty, 8, 8, 1, 0, DTMEMORYTYPE_VIDEO_RT));
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&file, "bmp\\Sprite.bmp", 1, 32, 0, 0, nullptr, 0, 0, 0));
  dev.bLost = true;
  EXPECT_FALSE(DDPresent(60));
  // While the device cannot be reset, restoring fails and logs why. The same call succeeds later,
  // so a failed attempt can be repeated.
  dev.bCanReset = false;
  EXPECT_FALSE(DDRestoreSurface());
  EXPECT_NE(std::string::npos, Log().find(SJ("復旧失敗…リセット可能な状態ではありません…")));
  dev.bCanReset = true;
  ASSERT_TRUE(DDRestoreSurface());
  // An empty surface has nothing to be reloaded from, so it comes back marked as lost and its
  // owner has to draw it again. The one loaded from a file is filled again, transparent texels
  // included.
  EXPECT_EQ(1, empty.bLost);
  EXPECT_EQ(0, file.bLost);
  EXPECT_EQ(0xFF000000u | Col(5), DDGetPixel(&file, 4, 0));
  EXPECT_EQ(0u, DDGetPixel(&file, 0, 0));
  EXPECT_TRUE(DDPresent(60));
  EXPECT_NE(std::string::npos, Log().find("Restore Out"));
  DDReleaseSurface(&empty);
  DDReleaseSurface(&file);
}

TEST_F(Accelerated, SoftwareOnlyOperationsSayTheyAreUnsupported) {
  StartAt(32);
  void* bits = nullptr;
  int pitch = 0;
  EXPECT_FALSE(DDLock(back, &bits, &pitch));
  EXPECT_FALSE(DDRestore());
  EXPECT_EQ(0u, DDPalToRGB16(g_aPalette[1]));
  // Both start at 1, so a total of 0 shows that the call wrote the value.
  uint32_t freeMB = 1, totalMB = 1;
  DDGetVideoMemory(&freeMB, &totalMB);
  EXPECT_EQ(0u, totalMB);
  const std::string log = Log();
  for (const char* t : {SJ("D3DではDDLockは未対応"), SJ("D3DではDDRestoreは未対応"), SJ("DDPalToRGB16はDirect3Dでは未対応")})
    EXPECT_NE(std::string::npos, log.find(t)) << t;
}

}  // namespace

namespace {

// Presenting keeps the frame rate on its own: a second of 60 presents takes a
// second of the clock even when the device's swap does not wait.
TEST_F(Accelerated, PresentKeepsTheFrameRateWhereTheSwapDoesNotWait) {
  cFakeClock clock;
  // Installed before the timers are reset and the engine starts, so that all times below are
  // measured on the fake clock.
  SetClock(&clock);
  ResetFrameTimers();
  g_config.nDirect3D = 1;
  g_run.bHeadless = false;
  StartAt(32);
  const uint32_t start = timeGetTime();
  for (int i = 0; i < 61; ++i) ASSERT_TRUE(DDPresent(60));
  EXPECT_GE(timeGetTime() - start, 980u);  // 60 frames 16.7 ms apart, the 61st opens the next second
  EXPECT_LE(timeGetTime() - start, 1020u);
  // Headless runs are not held back.
  g_run.bHeadless = true;
  const uint32_t before = timeGetTime();
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(DDPresent(60));
  // The fake clock does not move by itself, so an equal time means that no present waited.
  EXPECT_EQ(before, timeGetTime());
  g_run = cRunOptions{};
  ResetConfig();
  ResetFrameTimers();
  // The clock is local to this test, so it has to be detached before the function ends. The run
  // options, configuration and timers are global and are put back for the tests that follow.
  SetClock(nullptr);
}

}  // namespace
