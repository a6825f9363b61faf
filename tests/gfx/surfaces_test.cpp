// Numbered surfaces loaded by groups, optional entries, restore after a loss,
// palette rules, screenshots and the command-line switches.
#include <gtest/gtest.h>
#include <png.h>

#include "base/config.h"
#include "base/frame_hooks.h"
#include "gfx/surface_table.h"
#include "gfx/dd.h"
#include "gfx/gfx_glue.h"
#include "gfx_fixture.h"

using namespace k4;
using namespace k4test;

namespace {

// Runs the numbered surface table through group loading, refill after a loss, palette arithmetic,
// screenshots and command-line switches, and checks the pixels, palette entries, files and message
// boxes that result. The fixture builds the table and writes a small picture for each listed name;
// a test then picks back end and depth through StartTable and loads a group. Table, palette, hooks
// and configuration are globals, so what one test changes has to be reset before the next. A
// picture that a test removes or breaks must be changed before the group is loaded.
uint32_t Col(int n) { return TestColors()[static_cast<size_t>(n)]; }

class Surfaces : public cGfxTest {
 protected:
  void SetUp() override {
    cGfxTest::SetUp();
    ResetSurfaceTable();
    BuildSurfaceTable();
    LinkMirrorSources();
    // Column 0 holds index 0, the transparent one, and all other columns hold index n. A test can
    // therefore probe keying at (0, 0) and the plain colour at (1, 0) of the same picture.
    auto pic = [](int w, int h, int n) {
      return MakeBmp(w, h, 8, TestColors(), [n](int x, int) { return static_cast<uint32_t>(x == 0 ? 0 : n); });
    };
    // A name left out here has no file on disk. The tests for optional entries rely on Character2
    // and GameMode being absent.
    for (const char* name : {"Debug", "Block", "Character1", "Shot", "Item", "Item_Mini", "Mark", "Window",
                             "StatusWindow", "Title", "Accessory", "Symbol", "Word", "WorldMapChip", "WorldEvent"})
      Write(std::string("bmp/") + name + ".bmp", pic(64, 32, 40));
  }
  // The base teardown goes first, while the table that Start was given is still filled. The
  // configuration is not reset here, so a test that changes it must do so itself.
  void TearDown() override {
    cGfxTest::TearDown();
    ResetSurfaceTable();
    ResetFrameHooks();
    GfxResetScreenshots();
  }
  void StartTable(bool accel, int bpp) {
    Start(accel, bpp, g_aSurface.data(), g_aSurfaceDesc.data(), NUMBERED_SURFACE_COUNT);
  }
  // A fixture member rather than a local, so it still exists while TearDown runs.
  cCpuDevice dev;
};

TEST_F(Surfaces, StageGroupLoadsWithoutOptionalPictures) {
  StartTable(false, 32);
  EXPECT_TRUE(DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::StageFromScene)));
  EXPECT_STREQ("OffScreenFromFile", g_aSurface[4].szSurfaceType);
  EXPECT_EQ(64, g_aSurface[5].nWidth);
  // The picture is 64 wide, so a mirror width of 32 gives two cells, each flipped on its own. The
  // pixels' source is entry 4.
  EXPECT_EQ(32, g_aSurface[5].nMirrorWidth);
  EXPECT_EQ(&g_aSurface[4], g_aSurface[5].lpMirrorSrc);
  // Character2 is optional and missing: left empty.
  EXPECT_EQ(nullptr, g_aSurface[6].lpDDS);
  EXPECT_EQ(nullptr, g_aSurface[25].lpDDS);
  // The empty work surfaces have their sizes and memory types.
  EXPECT_EQ(256, g_aSurface[63].nWidth);
  EXPECT_EQ(960, g_aSurface[63].nHeight);
  // "E" in place of a file name marks a surface made empty; such a surface has no picture to be
  // read again.
  EXPECT_STREQ("E", g_aSurface[70].szFileName);
  EXPECT_EQ(1u, g_aSurface[70].dwMemoryType);
  // A missing optional picture is passed over without a message box, and the group still succeeds.
  EXPECT_TRUE(boxes.aText.empty());
}

TEST_F(Surfaces, MissingRequiredPictureStopsTheGroupWithItsMessage) {
  std::filesystem::remove(dir / "bmp/Character1.bmp");
  StartTable(false, 16);
  EXPECT_FALSE(DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::StageFromScene)));
  ASSERT_EQ(1u, boxes.aText.size());
  // The message shows the path with a backslash, although the file was removed under its
  // forward-slash name.
  EXPECT_EQ(StrPrintf(SJ("%s の読み込みに失敗！"), "bmp\\Character1.bmp"), boxes.aText[0]);
  EXPECT_EQ(SJ("エラー"), boxes.aCaption[0]);
}

TEST_F(Surfaces, BrokenPictureFailsLikeAMissingOne) {
  // The file exists and starts with the bitmap signature, but ends inside the header. It is found
  // and then cannot be decoded, which must give the same message as a missing file.
  Write("bmp/Title.bmp", {'B', 'M', 1, 2, 3});
  StartTable(false, 8);
  EXPECT_FALSE(DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::Title)));
  ASSERT_EQ(1u, boxes.aText.size());
  EXPECT_EQ(StrPrintf(SJ("%s の読み込みに失敗！"), "bmp\\Title.bmp"), boxes.aText[0]);
}

TEST_F(Surfaces, TitleGroupOnTheAcceleratedBackEnd) {
  GfxSetDevice(&dev);
  StartTable(true, 32);
  EXPECT_TRUE(DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::Title)));
  EXPECT_NE(nullptr, g_aSurface[47].lpDT);
  EXPECT_EQ(nullptr, g_aSurface[48].lpDT);  // GameMode.bmp is optional
  // DDGetPixel includes alpha here: an opaque pixel is 0xFF000000 plus its colour, while a keyed
  // one is 0 in all four channels.
  EXPECT_EQ(0xFF000000u | Col(40), DDGetPixel(&g_aSurface[49], 1, 0));
  EXPECT_EQ(0u, DDGetPixel(&g_aSurface[49], 0, 0));       // keyed
  EXPECT_EQ(0xFF000000u | Col(0), DDGetPixel(&g_aSurface[47], 0, 0));  // Title is not keyed
}

TEST_F(Surfaces, LostSurfacesAreRefilledFromTheirFiles) {
  StartTable(false, 32);
  GfxInstallFrameHooks();
  ASSERT_TRUE(DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(eSurfaceGroup::WorldMap)));  // 67 is an empty video surface
  // With nothing lost the check succeeds too; this is the state before the loss.
  ASSERT_TRUE(g_frameHooks.lostSurfaceCheck());
  DDTestLoseSurfaces();
  // The old pixel must be gone before the check runs. Otherwise the comparison after it would pass
  // without any refill.
  EXPECT_NE(Col(40), DDGetPixelRGB(&g_aSurface[49], 1, 0));
  ASSERT_TRUE(g_frameHooks.lostSurfaceCheck());
  EXPECT_EQ(Col(40), DDGetPixelRGB(&g_aSurface[49], 1, 0));
  EXPECT_EQ(0, g_aSurface[49].bLost);
  // Entry 67 has no file to refill from, so it stays marked as lost, and the check above still
  // reports success.
  EXPECT_EQ(1, g_aSurface[67].bLost);
}

TEST_F(Surfaces, PaletteOperations) {
  StartTable(false, 32);
  EXPECT_EQ(Col(77), (uint32_t(g_aPalette[77].peRed) << 16) | (uint32_t(g_aPalette[77].peGreen) << 8) | g_aPalette[77].peBlue);
  // Rotation over 16-207 by 16 towards lower numbers: 32 → 16, 16 → 192.
  PALETTEENTRY rot[256];
  // The range has 192 entries. Moving down by 16 takes 32 to 16, and 16 wraps to 16 + 192 - 16 =
  // 192. Entry 208 lies outside and is copied unchanged.
  DDRotatePalette(rot, 16, 207, 16, 1, g_aPalette);
  EXPECT_EQ(g_aPalette[32].peRed, rot[16].peRed);
  EXPECT_EQ(g_aPalette[16].peRed, rot[192].peRed);
  EXPECT_EQ(g_aPalette[208].peRed, rot[208].peRed);
  // Direction 0 goes the other way: 16 moves to 32, and 192 would reach 208, so it wraps to 16.
  DDRotatePalette(rot, 16, 207, 16, 0, g_aPalette);
  EXPECT_EQ(g_aPalette[16].peRed, rot[32].peRed);
  EXPECT_EQ(g_aPalette[192].peRed, rot[16].peRed);
  // Rotating a table onto itself works too.
  std::copy(g_aPalette, g_aPalette + 256, rot);
  // Entry 3 wraps to 0 while entry 2 moves into 3, so with one table as source and destination the
  // old entry 3 must be read before it is overwritten.
  DDRotatePalette(rot, 0, 3, 1, 0, rot);
  EXPECT_EQ(g_aPalette[3].peRed, rot[0].peRed);
  // Blend: (colour · (256 − w) + entry · w) >> 8.
  PALETTEENTRY bl[256] = {};
  // Weight 64 keeps a quarter of entry 100, whose red is 100: (255 · 192 + 100 · 64) >> 8 = 216.
  // First and last are both 100, so entry 101 keeps the zero it started with.
  DDBlendPalette(bl, 100, 100, 64, 255, 0, 0, g_aPalette);
  EXPECT_EQ((255 * 192 + 100 * 64) >> 8, bl[100].peRed);
  EXPECT_EQ((155 * 64) >> 8, bl[100].peGreen);
  EXPECT_EQ(PC_RESERVED, bl[100].peFlags);
  EXPECT_EQ(0, bl[101].peRed);
}

TEST_F(Surfaces, SixteenBitOpaquePixelNextToTheTransparentColourStaysOpaque) {
  StartTable(false, 16);
  // Transparent colour magenta (255,0,255); (255,3,255) converts to the same 16-bit value.
  Write("bmp/Near.bmp", MakeBmp(2, 1, 24, {}, [](int x, int) { return x == 0 ? 0xFF00FFu : 0xFF03FFu; }));
  DDSURFACEDATA s;
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&s, "bmp\\Near.bmp", 1, 16, 1, 0, nullptr, 0, 0, 0));
  // Red 31, green 0, blue 31 pack to 0xF81F. Green 3 loses its two low bits (3 >> 2 = 0), so the
  // second pixel would become the key as well and vanish in keyed copies.
  const uint32_t key = DDTransmit().dwNative;
  EXPECT_EQ(0xF81Fu, key);
  EXPECT_EQ(key, DDGetPixel(&s, 0, 0));
  EXPECT_EQ(0xF81Eu, DDGetPixel(&s, 1, 0));  // blue at its maximum: one step down
  DDReleaseSurface(&s);
}

TEST_F(Surfaces, PaletteMapHoldsTheFirstMatchingEntry) {
  StartTable(false, 32);
  Write("bmp/Map.bmp", MakeBmp(3, 1, 24, {}, [](int x, int) { return x == 0 ? Col(9) : x == 1 ? Col(200) : 0x123457u; }));
  DDSURFACEDATA s;
  // The 1 after nullptr asks for the palette map, one byte per pixel; the loads that need no map
  // pass 0 there.
  ASSERT_EQ(0, DDCreateSurfaceFromFile(&s, "bmp\\Map.bmp", 1, 32, 1, 0, nullptr, 1, 0, 0));
  ASSERT_EQ(3u, s.lpDDS->aPalMap.size());
  EXPECT_EQ(9, s.lpDDS->aPalMap[0]);
  EXPECT_EQ(200, s.lpDDS->aPalMap[1]);
  EXPECT_EQ(0, s.lpDDS->aPalMap[2]);  // no match
  DDReleaseSurface(&s);
}

TEST_F(Surfaces, ScreenshotWritesThePresentedFrameAsPng) {
  StartTable(false, 8);
  GfxInstallFrameHooks();
  const std::string path = (dir / "shot.png").string();
  GfxAddScreenshot(2, path);
  // Only frame 2 is cleared to colour 9, so a capture one frame early or late would show colour 3.
  // The order is draw, present, then capture.
  for (long long f = 0; f < 4; ++f) {
    DDClear(DDBackBuffer(), static_cast<uint32_t>(f == 2 ? 9 : 3));
    ASSERT_TRUE(g_frameHooks.present(60));
    GfxScreenshotAfterFrame(f);
  }
  FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, fp);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_stdio(&img, fp));
  EXPECT_EQ(640u, img.width);
  EXPECT_EQ(480u, img.height);
  // The output format must be set after the header is read and before PNG_IMAGE_SIZE, which
  // computes the buffer size from it.
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
  std::fclose(fp);
  EXPECT_EQ(Col(9), (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2]);
}

TEST_F(Surfaces, CommandLineSwitches) {
  const char* argv[] = {"k4", "--software", "--fullscreen", "--bpp", "16", "--screenshot", "29:out.png",
                        "--bpp", "12", "--screenshot", "x:y", "--other"};
  char** a = const_cast<char**>(argv);
  const int n = 12;
  // The result is the number of arguments used: 1 for a bare switch, 2 for a switch with its
  // value, 0 for an unknown switch and -1 for a bad or absent value.
  EXPECT_EQ(1, GfxParseOption(n, a, 1));
  EXPECT_EQ(1, GfxParseOption(n, a, 2));
  EXPECT_EQ(2, GfxParseOption(n, a, 3));
  EXPECT_EQ(2, GfxParseOption(n, a, 5));
  EXPECT_EQ(-1, GfxParseOption(n, a, 7));
  EXPECT_EQ(-1, GfxParseOption(n, a, 9));
  EXPECT_EQ(0, GfxParseOption(n, a, 11));
  // A count of 4 makes --bpp the last argument; the "16" behind it in the array must not be read.
  EXPECT_EQ(-1, GfxParseOption(4, a, 3));  // --bpp without a value
  g_config.nDirect3D = 1;
  g_config.nWindowMode = 1;
  g_config.nBpp = 32;
  // Parsing only remembers the switches. The configuration is set to opposing values first to show
  // that the switches win, and the refused depth 12 has not replaced 16.
  GfxApplyCommandLineOverrides();
  EXPECT_EQ(0, g_config.nDirect3D);
  EXPECT_EQ(0, g_config.nWindowMode);
  EXPECT_EQ(16, g_config.nBpp);
  ResetConfig();
}

}  // namespace
