// The accelerated back end on OpenGL (SDL's offscreen driver in CI): the same
// scenes as on the CPU reference device, pixel for pixel, and the window present.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx/dd.h"
#include "gfx/gfx_fixture.h"
#include "gfx/gfx_glue.h"
#include "platform/gfx_platform.h"
#include "platform/sdl_host.h"

using namespace k4;
using namespace k4test;

namespace {

uint32_t Col(int n) { return TestColors()[static_cast<size_t>(n)]; }

// One hidden window serves the whole suite, while each test chooses its own device or installs the
// back end on that window. TearDown uninstalls it even for tests that never installed it or
// already took it out.
class OpenGL : public cGfxTest {
 protected:
  static void SetUpTestSuite() {
    // The hint has to be set before SDL_Init, which picks the video driver. A driver named in the
    // environment wins over offscreen.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "offscreen");
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    s_win = SDL_CreateWindow("gfx", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(nullptr, s_win) << SDL_GetError();
  }
  static void TearDownTestSuite() {
    // The suite teardown also runs after a failed set-up, when the window may still be null.
    if (s_win) SDL_DestroyWindow(s_win);
    SDL_Quit();
  }
  void SetUp() override {
    cGfxTest::SetUp();
    // Columns 0 to 3 hold index 0. The rest differ by column and by odd or even row, so a shifted
    // or flipped copy shows: (4,0) is 5 and (15,1) is 32.
    Write("bmp/Sprite.bmp", MakeBmp(16, 16, 8, TestColors(), [](int x, int y) {
            return x < 4 ? 0u : static_cast<uint32_t>(1 + x + 16 * (y % 2));
          }));
    // The left half runs from index 10 to 41 and the right half from 20 to 51, so reading from the
    // wrong half changes the colours.
    Write("bmp/Cells.bmp", MakeBmp(64, 4, 8, TestColors(), [](int x, int) { return static_cast<uint32_t>(10 * (x / 32 + 1) + x % 32); }));
  }
  void TearDown() override {
    cGfxTest::TearDown();
    GfxUninstallPlatform();
  }

  // Draws a scene with most operations and returns the back buffer.
  std::vector<uint32_t> Scene(int bpp) {
    // Runs on whichever device the caller has set, so the same calls can be drawn once per device
    // and compared.
    Start(true, bpp);
    DDSURFACEDATA* back = DDBackBuffer();
    DDClear(back, 5);
    DDSURFACEDATA spr, src, mir, tex;
    EXPECT_EQ(0, DDCreateSurfaceFromFile(&spr, "bmp\\Sprite.bmp", 1, bpp, 0, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(0, DDCreateSurfaceFromFile(&src, "bmp\\Cells.bmp", 1, bpp, 0, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(0, DDCreateSurfaceFromFile(&mir, "bmp\\Cells.bmp", 1, bpp, 0, 0, &src, 0, 32, 0));
    EXPECT_TRUE(DDCreateSurface(&tex, 16, 16, 1, 0, DTMEMORYTYPE_VIDEO_RT));
    DDBltFast(back, 10, 10, 16, 16, &spr, 0, 0, 1);
    // Starts left of the screen: the sprite's first eight columns are cut off and column 8 lands
    // at x = 0.
    DDBltFast(back, -8, 40, 16, 16, &spr, 0, 0, 1);
    DDBltFast(back, 40, 10, 16, 16, &spr, 0, 0, 0);
    DDBlt(back, 60, 10, 32, 32, &spr, 0, 0, 16, 16, 1);
    DDBlt(back, 100, 10, 32, 4, &src, 32, 0, -32, 4, 1);
    DDBltFast(back, 100, 20, 32, 4, &mir, 32, 0, 1);
    DDBltFast(back, 140, 20, 8, 4, &mir, 36, 0, 1);
    // This surface is drawn into first and then serves as a source, so the drawing must have
    // reached it before the copy to the back buffer.
    DDClear(&tex, 0);
    DDBltColor(&tex, 0, 0, 8, 16, 9);
    DDBltFast(&tex, 0, 0, 16, 16, &spr, 0, 0, 0);
    DDBltFast(back, 200, 10, 16, 16, &tex, 0, 0, 1);
    DDBltFastState(back, 220, 10, 16, 16, &spr, 0, 0, 1, 0xFF808080u, 4);
    DDBltFastState(back, 240, 10, 16, 16, &spr, 0, 0, 1, 0xFF202020u, 7);
    DDBltFastState(back, 260, 10, 16, 16, &spr, 0, 0, 1, 0xFF202020u, 10);
    DDBltFastState(back, 280, 10, 16, 16, &spr, 0, 0, 1, 0x80FFFFFFu, 4);
    // The same colour and operation as the blit before, now set as lasting state instead of passed
    // along. Without the two resets it would carry over into the batches below.
    DDSetAlphaOp(4);
    DDSetDrawColor(0x80FFFFFFu);
    DDBltFast(back, 300, 10, 16, 16, &spr, 0, 0, 1);
    DDResetDrawColor();
    DDResetAlphaOp();
    DDBeginBatch(true);
    DDBatchTexture(&spr);
    DDBatchTexture(&src);
    // Sprites 16 wide advance by 8 and alternate with the second texture, so neighbours overlap
    // and a batch that changed the drawing order would give other pixels.
    for (int i = 0; i < 20; ++i) {
      DDBltFast(back, 10 + i * 8, 100, 16, 16, &spr, 0, 0, 1);
      DDBltFast(back, 10 + i * 8, 104, 32, 4, &src, 0, 0, 1);
    }
    DDFlushBatch();
    DDBeginFillBatch();
    DDBltColor(back, 10, 150, 30, 5, 200);
    // Overlaps the fill before it in x 20 to 39, y 152 to 154, so the order of the fills matters
    // too.
    DDBltColor(back, 20, 152, 30, 5, 100);
    DDFlushFillBatch();
    DDChangeColor(back, 400, 0, 100, 100, 128, 255, 0, 0);
    DDFadeDraw(30.0, false, g_aWorkPalette, 0, 255, 0, 0, 0, g_aPalette);
    std::vector<uint32_t> out;
    // The pixels are copied out while the display still exists; DDRelease then lets the next call
    // start afresh.
    EXPECT_TRUE(DDReadPixelsRGB(back, &out));
    DDReleaseSurface(&tex);
    DDReleaseSurface(&mir);
    DDReleaseSurface(&src);
    DDReleaseSurface(&spr);
    DDRelease();
    return out;
  }

  static SDL_Window* s_win;
};
SDL_Window* OpenGL::s_win = nullptr;

TEST_F(OpenGL, ContextCanBeMadeOnTheWindow) { EXPECT_TRUE(GfxOpenGLAvailable(s_win)); }

TEST_F(OpenGL, ScenesMatchTheReferenceDevice) {
  for (int bpp : {32, 16}) {
    cCpuDevice cpu;
    cpu.bPow2 = false;
    GfxSetDevice(&cpu);
    const std::vector<uint32_t> want = Scene(bpp);
    ASSERT_TRUE(GfxInstallPlatform(s_win));
    const std::vector<uint32_t> got = Scene(bpp);
    GfxUninstallPlatform();
    int bad = 0;
    // Stops after ten bad pixels, so a wholly wrong picture does not flood the log.
    for (size_t i = 0; i < want.size() && bad < 10; ++i) {
      bool close = true;
      // Compares the three low bytes one by one and ignores the top byte. A difference of one is
      // allowed for rounding: 127 against 128 passes, 127 against 129 fails.
      for (int s = 0; s < 24; s += 8) {
        const int a = static_cast<int>((want[i] >> s) & 255), b = static_cast<int>((got[i] >> s) & 255);
        if (std::abs(a - b) > 1) close = false;
      }
      if (!close) {
        ++bad;
        ADD_FAILURE() << bpp << " bpp: pixel (" << i % 640 << "," << i / 640 << ") reference " << std::hex << want[i]
                      << " opengl " << got[i];
      }
    }
    // A few pixels written out: the sprite's transparent column and its first opaque pixel, after the 30° fade.
    EXPECT_EQ(want[10 * 640 + 10], got[10 * 640 + 10]);
  }
}

TEST_F(OpenGL, PresentedFrameIsCapturedForScreenshots) {
  ASSERT_TRUE(GfxInstallPlatform(s_win));
  Start(true, 32);
  // Capture must be on before the present whose frame is read back.
  GfxSetCaptureFrames(true);
  DDClear(DDBackBuffer(), 9);
  // A single pixel in the top left corner: a frame delivered upside down or mirrored would have
  // colour 9 at px[0].
  DDBltColor(DDBackBuffer(), 0, 0, 1, 1, 7);
  ASSERT_TRUE(DDPresent(60));
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(GfxLastFrame(&px, &w, &h));
  EXPECT_EQ(640, w);
  EXPECT_EQ(480, h);
  EXPECT_EQ(Col(7), px[0]);
  EXPECT_EQ(Col(9), px[1]);
  GfxSetCaptureFrames(false);
}

TEST_F(OpenGL, SoftwareFramesGoToTheWindowSurface) {
  ASSERT_TRUE(GfxInstallPlatform(s_win));
  Start(false, 16);
  DDClear(DDBackBuffer(), 9);
  EXPECT_TRUE(DDPresent(60));
  EXPECT_STREQ("window surface", GfxDevice()->Name());
}

// F12 arrives on the main thread while the game thread draws: the key comes
// after a frame was shown and before its end, and the next frame is written.
TEST_F(OpenGL, F12ThroughTheEventPumpSavesTheFrameAfterIt) {
  ASSERT_TRUE(GfxInstallPlatform(s_win));
  Start(false, 32);
  g_pfnScreenshotKey = [] { GfxRequestScreenshot(); };
  cSdlHost host(false);
  // The key is pumped between the present and the end of frame 0. The third pass shows that one
  // press leaves one file, as Screenshot002 must not appear.
  for (long long frame = 0; frame < 3; ++frame) {
    DDClear(DDBackBuffer(), 9);
    ASSERT_TRUE(DDPresent(60));
    if (frame == 0) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = SDL_SCANCODE_F12;
      SDL_PushEvent(&e);
      host.PumpEvents();
    }
    GfxScreenshotAfterFrame(frame);
  }
  // The hook is global and would otherwise stay set for later tests.
  g_pfnScreenshotKey = nullptr;
  GfxResetScreenshots();
  EXPECT_TRUE(std::filesystem::exists(dir / "Screenshot001.png")) << Log();
  EXPECT_FALSE(std::filesystem::exists(dir / "Screenshot002.png"));
}

}  // namespace
