// Drawing of shots and sword swings: shots from the 16 × 16 cells of the shot
// sheet (numbered surface 20, its mirrored twin 21) or from the frames of their
// animation, swings from their sword type's picture; all scaled to their cell,
// mirrored when facing left and laid over the picture by their blending mode.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/log.h"
#include "base/sjis.h"
#include "data/database.h"
#include "gfx/dd.h"
#include "gfx/surface_table.h"
#include "stage/shot_internal.h"
#include "stage/stage.h"
#include "stage/stage_draw.h"

namespace k4 {

namespace {

constexpr int kShotSheet = 20;
constexpr int kShotSheetMirror = 21;

bool Loaded(const DDSURFACEDATA& sd) { return (sd.lpDDS || sd.lpDT) && sd.nWidth > 0 && sd.nHeight > 0; }

cCellPicture ShotCell(int graphic) {
  cCellPicture p;
  DDSURFACEDATA& sheet = g_aSurface[kShotSheet];
  if (!Loaded(sheet)) return p;
  p.sheet = &sheet;
  DDSURFACEDATA& twin = g_aSurface[kShotSheetMirror];
  p.mirror = Loaded(twin) ? &twin : nullptr;
  p.w = p.h = 16;
  const int cols = std::max(1, sheet.nWidth / 16);
  const int g = std::max(0, graphic);
  p.sx = (g % cols) * 16;
  p.sy = (g / cols) * 16;
  return p;
}

// The picture of a sword type (loaded at its first swing in this attempt).
DDSURFACEDATA* SwordPicture(cShotSet& set, int type) {
  if (type <= 0 || !g_db.vSwordTypes.InRange(type)) return nullptr;
  if (set.swordPictures.size() <= static_cast<size_t>(type)) set.swordPictures.resize(static_cast<size_t>(type) + 1);
  auto& slot = set.swordPictures[static_cast<size_t>(type)];
  if (!slot) {
    slot = std::make_shared<cShotSet::cPicture>();
    const std::string& name = g_db.vSwordTypes[type].szFile;
    if (!name.empty()) {
      const bool bare = name.find('\\') == std::string::npos && name.find('/') == std::string::npos;
      const std::string path = bare ? "bmp\\sword\\" + name : name;
      if (DDCreateSurfaceFromFile(&slot->sd, path.c_str(), 1, DDInfo().nBpp, 0, DTMEMORYTYPE_VIDEO_NORT, nullptr, 0,
                                  0, 0) != 0) {
        DDReleaseSurface(&slot->sd);
        slot->sd = DDSURFACEDATA{};
        Trace(SJ("ソードbmp %s 読み込み失敗！"), path.c_str());
      }
    }
  }
  return Loaded(slot->sd) ? &slot->sd : nullptr;
}

// The picture of a shot: its animation's frame (patterns on the animation's
// sheet, the shot sheet when it names none) or its still graphic.
cCellPicture ShotPicture(cStage& s, const cShot& shot) {
  int pattern = 0, sheet = 0, kind = 0;
  if (shot.anime > 0 && AnimePatternAt(s, shot.anime, std::max(0, shot.animeFrame), pattern, sheet, kind)) {
    if (sheet == 0 && kind == 0) return ShotCell(pattern);
    return SheetCell(s, sheet, kind, pattern);
  }
  return ShotCell(shot.graphic);
}

}  // namespace

cShotSet::cPicture::~cPicture() { DDReleaseSurface(&sd); }

void AdvanceShots(cStage& s, int z, const cDrawPassArgs& a) {
  // Every shot counts its animation's frames once per pass, on the screen or not.
  if (z != 0 || !a.advanceCounters || !s.shotSet) return;
  for (auto& p : s.shotSet->list)
    if (!p->removed && p->anime > 0) ++p->animeFrame;
}

void DrawShots(cStage& s, int z, bool layersOn) {
  if (!s.shotSet) return;
  cShotSet& set = *s.shotSet;
  const double camX = std::trunc(s.scrollX.pos), camY = std::trunc(s.scrollY.pos);
  for (auto& p : set.list) {
    cShot& shot = *p;
    if (shot.removed || shot.hidden) continue;
    if (layersOn && shot.layer != z) continue;
    if (!s.OnScreen(shot)) continue;
    const int x = static_cast<int>(std::trunc(shot.left + shot.cellDx - camX));
    const int y = static_cast<int>(std::trunc(shot.top + shot.cellDy - camY));
    const int w = static_cast<int>(shot.cellW), h = static_cast<int>(shot.cellH);
    const bool mirrored = shot.direction == 0;
    if (shot.isShot) {
      const cCellPicture c = ShotPicture(s, shot);
      if (c.Valid()) DrawCellBlended(s, DDBackBuffer(), c, x, y, w, h, mirrored, shot.blend);
      continue;
    }
    DDSURFACEDATA* pic = SwordPicture(set, shot.swordType);
    if (!pic || !g_db.vSwordTypes.InRange(shot.swordType)) continue;
    const cSwordTypeData& type = g_db.vSwordTypes[shot.swordType];
    if (!type.vFrames.InRange(shot.swordFrame)) continue;
    const cSwordFrame& f = type.vFrames[shot.swordFrame];
    cCellPicture c;
    c.sheet = pic;
    c.sx = f.nF[SWF_SOURCE_X];
    c.sy = f.nF[SWF_SOURCE_Y];
    c.w = std::max(1, f.nF[SWF_WIDTH]);
    c.h = std::max(1, f.nF[SWF_HEIGHT]);
    DrawCellBlended(s, DDBackBuffer(), c, x, y, w, h, mirrored, shot.blend);
  }
}

}  // namespace k4
