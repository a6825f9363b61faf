/*
 * Describes the numbered surfaces and tells which of them a scene loads. BuildSurfaceTable fills
 * g_aSurfaceDesc through Set, LinkMirrorSources then turns the source indices into pointers within
 * g_aSurface, and SurfaceGroup returns index lists. An index means the same picture in all three
 * places, so moving an entry also means changing the mirror sources and groups that name it.
 */
#include "gfx/surface_table.h"

#include <cstdio>
#include <cstring>

#include "base/sjis.h"

namespace k4 {

std::array<DDSURFACEDATA, NUMBERED_SURFACE_COUNT> g_aSurface;
std::array<DDSURFACEDESCRIPTOR, NUMBERED_SURFACE_COUNT> g_aSurfaceDesc;

namespace {

// file, colour key, memory sw / acc, mirror source, optional, mirror cell width, empty size.
void Set(int i, const char* file, int key, uint32_t memDD, uint32_t memDT, int mirrorSrc = -1, int optional = 0,
         int mirrorW = 0, int w = 0, int h = 0) {
  DDSURFACEDESCRIPTOR& d = g_aSurfaceDesc[static_cast<size_t>(i)];
  // Starting from the defaults leaves fields without a parameter, such as nMirrorHeight and
  // bPaletteMap, at 0 even on a rebuild.
  d = DDSURFACEDESCRIPTOR{};
  std::snprintf(d.szFileName, sizeof d.szFileName, "%s", file);
  d.bColorKey = key;
  d.dwMemoryTypeDD = memDD;
  d.dwMemoryTypeDT = memDT;
  d.nMirrorSource = mirrorSrc;
  d.bOptional = optional;
  d.nMirrorWidth = mirrorW;
  d.nWidth = w;
  d.nHeight = h;
}

}  // namespace

void BuildSurfaceTable() {
  char name[64];
  // No group lists this entry; the palette and transparent colour steps read its file name
  // directly.
  Set(0, "bmp\\plt\\Palette.bmp", 0, 1, 0);
  Set(1, "bmp\\Debug.bmp", 1, 0, 0);
  Set(2, "bmp\\Block.bmp", 1, 0, 0);
  Set(3, "bmp\\Block.bmp", 1, 1, 0, 2);
  Set(4, "bmp\\Character1.bmp", 1, 0, 0);
  Set(5, "bmp\\Character1.bmp", 1, 0, 0, 4, 0, 32);
  for (int n = 2; n <= 8; ++n) {  // Character2 … Character8
    std::snprintf(name, sizeof name, "bmp\\Character%d.bmp", n);
    // The second pair of each picture lies 18 above the first: n = 8 fills 18, 19, 36 and 37,
    // which leaves 20 to 23 free for the entries set below.
    const int plain = 6 + (n - 2) * 2;  // 6, 8, … 18
    Set(plain, name, 1, 0, 0, -1, 1);
    Set(plain + 1, name, 1, 0, 0, plain, 1, 32);
    Set(plain + 18, name, 1, 1, 0, plain, 1);      // 24, 26, … 36
    Set(plain + 19, name, 1, 1, 0, plain, 1, 32);  // 25, 27, … 37
  }
  Set(20, "bmp\\Shot.bmp", 1, 0, 0);
  Set(21, "bmp\\Shot.bmp", 1, 0, 0, 20, 0, 16);
  Set(22, "bmp\\Character1.bmp", 1, 1, 0, 4);
  Set(23, "bmp\\Character1.bmp", 1, 1, 0, 4, 0, 32);
  Set(38, "bmp\\Shot.bmp", 1, 1, 0, 20);
  Set(39, "bmp\\Shot.bmp", 1, 1, 0, 20, 0, 16);
  Set(40, "bmp\\Item.bmp", 1, 0, 0);
  Set(41, "bmp\\Item.bmp", 1, 1, 0, 40);
  Set(42, "bmp\\Item_Mini.bmp", 1, 0, 0);
  Set(43, "bmp\\Mark.bmp", 1, 0, 0);
  Set(44, "bmp\\Mark.bmp", 1, 1, 0, 43);
  Set(45, "bmp\\Window.bmp", 0, 0, 0);
  Set(46, "bmp\\StatusWindow.bmp", 1, 0, 0);
  Set(47, "bmp\\Title.bmp", 0, 0, 0);
  Set(48, "bmp\\GameMode.bmp", 1, 0, 0, -1, 1);
  Set(49, "bmp\\Accessory.bmp", 1, 0, 0);
  Set(50, "bmp\\Symbol.bmp", 1, 0, 0);
  Set(51, "bmp\\Word.bmp", 1, 0, 0);
  Set(52, "bmp\\WorldMapChip.bmp", 1, 0, 0);
  Set(53, "bmp\\WorldEvent.bmp", 1, 1, 0);
  Set(54, "bmp\\WorldBack.bmp", 0, 1, 0, -1, 1);
  static const char* const kBack[8] = {"背景その1.bmp", "背景その2.bmp", "背景その3.bmp", "背景その4.bmp",
                                       "背景その5.bmp", "背景その6.bmp", "背景その7.bmp", "背景その8.bmp"};
  // The literals are converted because the table keeps its names in Shift-JIS. The temporary
  // string lives until Set has copied it.
  for (int n = 0; n < 8; ++n) Set(55 + n, Utf8ToSjis(kBack[n]).c_str(), 1, 0, 0, -1, 1);
  // Empty surfaces have no file to take a size from, so the last two arguments give it.
  Set(63, "E", 1, 1, 0, -1, 0, 0, 256, 960);
  Set(64, "E", 1, 1, 0, -1, 0, 0, 256, 960);
  Set(65, "E", 1, 1, 0, -1, 0, 0, 640, 480);
  Set(66, "E", 0, 1, 0, -1, 0, 0, 640, 480);
  Set(67, "E", 1, 0, 0, -1, 0, 0, 640, 480);
  Set(68, "E", 1, 1, 0, 67, 0, 0, 640, 480);
  Set(69, "E", 1, 0, DTMEMORYTYPE_VIDEO_NORT, -1, 0, 0, 1024, 1024);
  Set(70, "E", 1, 1, DTMEMORYTYPE_SYSTEM, -1, 0, 0, 1024, 1024);
}

void LinkMirrorSources() {
  for (int i = 0; i < NUMBERED_SURFACE_COUNT; ++i) {
    const int src = g_aSurfaceDesc[static_cast<size_t>(i)].nMirrorSource;
    // The array never moves, so these pointers stay valid. Before BuildSurfaceTable has run, each
    // source is -1 and each pointer becomes null.
    g_aSurface[static_cast<size_t>(i)].lpMirrorSrc =
        (src >= 0 && src < NUMBERED_SURFACE_COUNT) ? &g_aSurface[static_cast<size_t>(src)] : nullptr;
  }
}

void ResetSurfaceTable() {
  // This overwrites lpDT and lpDDS without releasing what they point to, so the engine must have
  // released the surfaces before.
  for (auto& s : g_aSurface) s = DDSURFACEDATA{};
  for (auto& d : g_aSurfaceDesc) d = DDSURFACEDESCRIPTOR{};
}

std::vector<int> SurfaceGroup(eSurfaceGroup group) {
  switch (group) {
    case eSurfaceGroup::Startup: return {1};
    case eSurfaceGroup::Title: return {47, 48, 49, 45};
    case eSurfaceGroup::WorldMap: return {54, 52, 53, 49, 45, 67};
    case eSurfaceGroup::WorldMapMenu: return {45, 50, 49};
    case eSurfaceGroup::ChallengeList: return {49, 45};
    case eSurfaceGroup::Options: return {49, 45};
    case eSurfaceGroup::StageFromScene: {
      std::vector<int> v;
      // Ascending order puts a source before the entries mirrored from it, such as 2 before 3 and
      // 20 before 38.
      for (int i = 2; i <= 47; ++i) v.push_back(i);
      for (int i = 49; i <= 51; ++i) v.push_back(i);
      for (int i = 55; i <= 70; ++i) v.push_back(i);
      return v;
    }
    case eSurfaceGroup::StageFromStage: return {55, 56, 57, 58, 59, 60, 61, 62};
  }
  return {};
}

}  // namespace k4
