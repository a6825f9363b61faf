// Pictures of blocks, charas and items: sheets, cells, mirrored and scaled
// copies, screen rectangles, background tiling arithmetic.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/config.h"
#include "gfx/surface_table.h"
#include "data/database.h"
#include "gfx/dd.h"
#include "gfx/dd_effect.h"
#include "stage/stage.h"
#include "stage/stage_draw.h"

namespace k4 {

namespace {

// Sheet numbers are indexes into g_aSurface. Block cells run down the columns, 15 to a column,
// while the item sheet is read row by row in SheetCell.
constexpr int kBlockSheet = 2;
constexpr int kItemSheet = 40;
constexpr int kBlockSheetRows = 15;

bool Loaded(const DDSURFACEDATA& sd) { return (sd.lpDDS || sd.lpDT) && sd.nWidth > 0 && sd.nHeight > 0; }

// The numbered entry that holds the same picture as entry i in its mirrored form.
DDSURFACEDATA* MirrorTwin(int i) {
  // The twin can only be the entry directly after i. It must name the same file and have a
  // positive mirror width, while i itself has none.
  const int t = i + 1;
  if (t >= NUMBERED_SURFACE_COUNT) return nullptr;
  const DDSURFACEDESCRIPTOR& a = g_aSurfaceDesc[static_cast<size_t>(i)];
  const DDSURFACEDESCRIPTOR& b = g_aSurfaceDesc[static_cast<size_t>(t)];
  if (a.nMirrorWidth != 0 || b.nMirrorWidth <= 0 || std::strcmp(a.szFileName, b.szFileName) != 0) return nullptr;
  DDSURFACEDATA* sd = &g_aSurface[static_cast<size_t>(t)];
  return Loaded(*sd) ? sd : nullptr;
}

// Scaled copies on the software back end read from the system-memory twin of a
// video-memory picture, unless DD_VideoStretch asks for the video-memory one.
DDSURFACEDATA* ScaleSource(DDSURFACEDATA* src) {
  if (DDInfo().bAccelerated || g_config.nDDVideoStretch) return src;
  const DDSURFACEDATA* base = g_aSurface.data();
  // Pictures outside the numbered table, such as a stage's own, have no descriptor to compare and
  // are used as they are.
  if (src < base || src >= base + NUMBERED_SURFACE_COUNT) return src;
  const int i = static_cast<int>(src - base);
  const DDSURFACEDESCRIPTOR& a = g_aSurfaceDesc[static_cast<size_t>(i)];
  if (a.dwMemoryTypeDD != 0) return src;
  for (int t = 0; t < NUMBERED_SURFACE_COUNT; ++t) {
    const DDSURFACEDESCRIPTOR& b = g_aSurfaceDesc[static_cast<size_t>(t)];
    // The mirror widths must agree too; otherwise a plain picture could be swapped for its
    // mirrored form, which names the same file.
    if (t == i || b.dwMemoryTypeDD != 1 || b.nMirrorWidth != a.nMirrorWidth) continue;
    if (std::strcmp(a.szFileName, b.szFileName) != 0) continue;
    if (Loaded(g_aSurface[static_cast<size_t>(t)])) return &g_aSurface[static_cast<size_t>(t)];
  }
  return src;
}

// The flattened frames of an animation for the stage clock.
const cBlockAnime* BlockAnimeOf(cStage& s, int anime) {
  auto& v = s.draw.blockAnimes;
  if (anime <= 0 || static_cast<size_t>(anime) >= v.size()) return nullptr;
  cBlockAnime& b = v[static_cast<size_t>(anime)];
  // Each animation is flattened once, on first use, and kept, so later changes to its database
  // entry are not picked up.
  if (!b.built) {
    b.built = true;
    const cAnimeData& a = g_db.vAnimes[anime];
    b.sheetNumber = a.nSheet;
    b.sheetKind = a.nSheetKind;
    constexpr size_t kMaxFrames = 1 << 16;  // a duration from the file is not trusted beyond this
    for (int i = 0; i < a.vFrames.size(); ++i) {
      const cAnimeFrame& f = a.vFrames[i];
      if (f.bLoopMark && b.loopStart < 0) b.loopStart = static_cast<int>(b.patterns.size());
      // Each unit of duration becomes 6 entries, so a duration of 3 gives 18. A zero or negative
      // one adds none.
      const long long n = std::clamp<long long>(static_cast<long long>(f.nDuration) * 6, 0, kMaxFrames);
      for (long long k = 0; k < n && b.patterns.size() < kMaxFrames; ++k) b.patterns.push_back(f.nPattern);
    }
    // When no frame has a positive duration, the first frame's pattern is still shown.
    if (b.patterns.empty() && a.vFrames.size() > 0) b.patterns.push_back(a.vFrames[0].nPattern);
    // A loop mark on trailing frames without entries would point past the end. Falling back to 0
    // also keeps the loop length in AnimePattern above zero.
    if (b.loopStart < 0 || b.loopStart >= static_cast<int>(b.patterns.size())) b.loopStart = 0;
  }
  return &b;
}

// The list plays once, then repeats from loopStart. With 10 entries and loopStart 4 the loop is 6
// long, so frame 10 reads entry 4 and frame 17 reads entry 5.
int AnimePattern(const cBlockAnime& b, long long frame) {
  const long long n = static_cast<long long>(b.patterns.size());
  if (n == 0) return 0;
  if (frame < n) return b.patterns[static_cast<size_t>(frame)];
  const long long loop = n - b.loopStart;
  return b.patterns[static_cast<size_t>(b.loopStart + (frame - n) % loop)];
}

// A keyed scratch surface of at least w × h (made again when smaller).
DDSURFACEDATA* BlendScratch(cStage& s, int w, int h) {
  DDSURFACEDATA& sd = s.draw.blendScratch;
  if (Loaded(sd) && sd.nWidth >= w && sd.nHeight >= h) return &sd;
  // Each side only grows: holding 100 × 40, a request for 80 × 60 makes 100 × 60. This avoids
  // remaking the surface when wide and tall requests alternate.
  const int nw = std::max(w, Loaded(sd) ? sd.nWidth : 64), nh = std::max(h, Loaded(sd) ? sd.nHeight : 64);
  DDReleaseSurface(&sd);
  sd = DDSURFACEDATA{};
  if (!DDCreateSurface(&sd, nw, nh, 1, 1, DTMEMORYTYPE_VIDEO_RT)) {
    DDReleaseSurface(&sd);
    sd = DDSURFACEDATA{};
    return nullptr;
  }
  return &sd;
}

// An animation that names neither sheet nor kind takes the caller's default sheet, which lets
// blocks and items share this path. A number beyond blockAnimes gives an empty picture.
cCellPicture AnimatedCell(cStage& s, int anime, int defaultSheet) {
  const cBlockAnime* b = BlockAnimeOf(s, anime);
  if (!b) return {};
  int sheet = b->sheetNumber, kind = b->sheetKind;
  if (sheet == 0 && kind == 0) sheet = defaultSheet;
  return SheetCell(s, sheet, kind, AnimePattern(*b, s.draw.shownFrame));
}

}  // namespace

// The kind picks the list that number refers to, and each list has its own base: kind 1 counts
// from 1 but is stored from 0, kind 2 is stored at its own number. An unknown kind or unloaded
// sheet gives an empty picture.
cCellPicture SheetCell(cStage& s, int number, int kind, int pattern) {
  cCellPicture p;
  if (pattern < 0) pattern = 0;
  bool columnMajor = false;
  switch (kind) {
    case 0:
      if (number < 0 || number >= NUMBERED_SURFACE_COUNT || !Loaded(g_aSurface[static_cast<size_t>(number)])) return {};
      p.sheet = &g_aSurface[static_cast<size_t>(number)];
      p.mirror = MirrorTwin(number);
      columnMajor = number == kBlockSheet || number == kBlockSheet + 1;
      break;
    case 1: {
      const size_t i = static_cast<size_t>(number) - 1;
      if (number < 1 || i >= s.draw.ownPictures.size() || !Loaded(s.draw.ownPictures[i])) return {};
      p.sheet = &s.draw.ownPictures[i];
      break;
    }
    case 2: {
      const size_t i = static_cast<size_t>(number);
      if (number < 1 || i >= s.draw.excPictures.size() || !Loaded(s.draw.excPictures[i])) return {};
      p.sheet = &s.draw.excPictures[i];
      if (g_db.vCharaExcs.InRange(number)) {
        const cCharaExcData& e = g_db.vCharaExcs[number];
        // Only a positive size replaces the default, and it is capped at the sheet's so that the
        // cell is no larger than its picture.
        if (e.nE2 > 0) p.w = std::min(e.nE2, p.sheet->nWidth);
        if (e.nE3 > 0) p.h = std::min(e.nE3, p.sheet->nHeight);
      }
      break;
    }
    default:
      return {};
  }
  if (columnMajor) {
    // Pattern 17 is in the second column, third row: sx 32, sy 64.
    p.sx = (pattern / kBlockSheetRows) * 32;
    p.sy = (pattern % kBlockSheetRows) * 32;
  } else {
    // At least one column is assumed, since a sheet narrower than a cell would otherwise divide by
    // zero. With 10 columns of 32 × 32 cells, pattern 12 lands at sx 64, sy 32.
    const int cols = std::max(1, p.sheet->nWidth / p.w);
    p.sx = (pattern % cols) * p.w;
    p.sy = (pattern / cols) * p.h;
  }
  return p;
}

// For kind 1 graphic is an animation number; for any other kind it is a cell of the block sheet,
// where 0 is a real cell.
cCellPicture BlockGraphic(cStage& s, int graphic, int kind, int /*option*/) {
  if (kind == 1) return AnimatedCell(s, graphic, kBlockSheet);
  return SheetCell(s, kBlockSheet, 0, graphic);
}

// Unlike for blocks, graphic 0 means no picture here.
cCellPicture ItemGraphic(cStage& s, int graphic, int kind, int /*option*/) {
  switch (kind) {
    case 0: return graphic ? SheetCell(s, kItemSheet, 0, graphic) : cCellPicture{};
    case 1: return AnimatedCell(s, graphic, kItemSheet);
    case 2: return graphic ? SheetCell(s, kBlockSheet, 0, graphic) : cCellPicture{};
    default: return {};
  }
}

// A mirrored twin is read at the same sx as the plain sheet, so its cells must lie in the same
// places.
void DrawCell(DDSURFACEDATA* dst, const cCellPicture& p, int x, int y, int w, int h, bool mirrored) {
  if (!p.sheet || w <= 0 || h <= 0) return;
  DDSURFACEDATA* src = p.sheet;
  int sx = p.sx, sw = p.w;
  if (mirrored) {
    if (p.mirror) {
      src = p.mirror;
    } else {
      // Without a twin the copy starts at the cell's right edge with a negative width. That never
      // equals w, so it goes through DDBlt below.
      sx += p.w;
      sw = -p.w;
    }
  }
  if (sw == w && p.h == h) {
    DDBltFast(dst, x, y, w, h, src, sx, p.sy, 1);
    return;
  }
  DDBlt(dst, x, y, w, h, ScaleSource(src), sx, p.sy, sw, p.h, 1);
}

// An unscaled cell with a ready picture is mixed directly. If no scratch surface can be had, the
// cell is drawn opaque rather than dropped.
void DrawCellBlended(cStage& s, DDSURFACEDATA* dst, const cCellPicture& p, int x, int y, int w, int h, bool mirrored,
                     int blend) {
  if (blend != BLEND_TRANSLUCENT) {
    DrawCell(dst, p, x, y, w, h, mirrored);
    return;
  }
  if (!p.sheet || w <= 0 || h <= 0) return;
  // Off the screen: nothing to mix.
  if (x >= dst->nWidth || y >= dst->nHeight || x + w <= 0 || y + h <= 0) return;
  if (p.w == w && p.h == h && (!mirrored || p.mirror)) {
    DDTranslucentHalf(dst, x, y, w, h, mirrored ? p.mirror : p.sheet, p.sx, p.sy, 1, DDMixTable());
    return;
  }
  // Scaled or mirrored by the copy: the picture is made first, then mixed.
  constexpr int kLargest = 1024;
  DDSURFACEDATA* scr = w <= kLargest && h <= kLargest ? BlendScratch(s, w, h) : nullptr;
  if (!scr) {
    DrawCell(dst, p, x, y, w, h, mirrored);
    return;
  }
  // The scratch keeps the last picture drawn on it, which would show through the new one's holes
  // if not cleared.
  DDBltColor(scr, 0, 0, w, h, 0);
  DrawCell(scr, p, 0, 0, w, h, mirrored);
  DDTranslucentHalf(dst, x, y, w, h, scr, 0, 0, 1, DDMixTable());
}

// Grows the cache before the lookup, because BlockAnimeOf refuses numbers beyond its size. On
// false the outputs are untouched; a negative frame counts as 0.
bool AnimePatternAt(cStage& s, int anime, long long frame, int& pattern, int& sheetNumber, int& sheetKind) {
  if (anime <= 0 || !g_db.vAnimes.InRange(anime)) return false;
  if (s.draw.blockAnimes.size() <= static_cast<size_t>(anime)) s.draw.blockAnimes.resize(static_cast<size_t>(anime) + 1);
  const cBlockAnime* b = BlockAnimeOf(s, anime);
  if (!b) return false;
  pattern = AnimePattern(*b, std::max(0LL, frame));
  sheetNumber = b->sheetNumber;
  sheetKind = b->sheetKind;
  return true;
}

// With auto-scroll the parallax is ignored and the running offset is used instead. Camera 100,
// centre 320 and parallax 0.5 give -110 without it.
double BackgroundOrigin(double camera, double centre, bool autoScroll, double offset, double parallax) {
  return autoScroll ? camera + offset - centre : (camera - centre) * parallax;
}

// Rounds down before wrapping, so that negative positions continue the tiling: -0.5 with size 64
// gives 63, not 0.
int WrapInto(double v, int size) {
  if (size <= 0) return 0;
  const double f = std::floor(v);
  if (!(std::fabs(f) < 1e15)) return 0;  // NaN or absurd: start at the picture's corner
  long long r = static_cast<long long>(f) % size;
  if (r < 0) r += size;
  return static_cast<int>(r);
}

// Offset 2 less speed 5 with size 64 gives -3, which wraps to 61.
double AdvanceBackgroundOffset(double offset, double speed, int size) {
  if (size <= 0) return 0;
  double v = std::fmod(offset - speed, static_cast<double>(size));
  if (!(v == v)) return 0;  // NaN
  if (v < 0) v += size;
  // Adding size to a tiny negative value can round to size itself, which would break the range 0
  // to below size.
  if (v >= size) v = 0;
  return v;
}

// Where the fractions are cut decides the pixel. With left 10.2, camera 5.9 and no offset, a hero
// is at 5 under auto-scroll but at 4 otherwise.
void DrawnRect(cStage& s, cChara& c) {
  const double camX = s.scrollX.pos, camY = s.scrollY.pos;
  double left, top;
  if (c.IsHero()) {
    left = s.scrollX.autoScroll ? std::trunc(std::trunc(c.left) - std::trunc(camX) + c.graphicOffsetX)
                                : std::trunc(c.left - camX + c.graphicOffsetX);
    top = s.scrollY.autoScroll ? std::trunc(std::trunc(c.top) - std::trunc(camY) + c.graphicOffsetY)
                               : std::trunc(c.top - camY + c.graphicOffsetY);
  } else {
    // Other charas have only the camera cut first, whether or not it scrolls by itself.
    left = std::trunc(c.left + c.graphicOffsetX - std::trunc(camX));
    top = std::trunc(c.top + c.graphicOffsetY - std::trunc(camY));
  }
  // A pin replaces the computed position on its axis, so it must come before the rectangle is
  // filled in.
  if (c.screenPinX) left = std::trunc(c.screenPinXValue);
  if (c.screenPinY) top = std::trunc(c.screenPinYValue);
  c.screenRect.left = left;
  c.screenRect.top = top;
  // Right and bottom are inclusive: 32 pixels from 10 end at 41.
  c.screenRect.right = left + c.graphicW - 1;
  c.screenRect.bottom = top + c.graphicH - 1;
}

// Already true on the last frame: a length of 10 is done at deathFrames 9, and a length of 0 or 1
// at once.
bool DeathPlayedOut(const cChara& c) { return c.deathFrames + 1 >= c.deathLength; }

}  // namespace k4
