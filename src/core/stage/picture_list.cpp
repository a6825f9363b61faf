// Pictures of the picture command and the stage's effect animations: placing,
// loading, the halting waits and the drawing passes of both lists.
#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/winmsg.h"
#include "data/database.h"
#include "gfx/dd.h"
#include "stage/present.h"
#include "stage/stage_draw.h"
#include "stage/stage.h"

namespace k4 {

namespace {

// A name that holds either slash is taken as a path as it stands; a bare one is looked up under
// bmp, so "a.bmp" becomes "bmp\a.bmp". An empty name stays empty, which LoadPictureFile treats as
// a failed load.
std::string PicturePath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('\\') != std::string::npos || name.find('/') != std::string::npos) return name;
  return "bmp\\" + name;
}

// False for a blank record, which is how EffectSheet recognises an entry whose load failed.
bool HasPixels(const DDSURFACEDATA& sd) { return sd.lpDDS || sd.lpDT; }

// A picture file into a new keyed surface; a failure ends the program.
bool LoadPictureFile(DDSURFACEDATA* sd, const std::string& file) {
  const std::string path = PicturePath(file);
  if (!path.empty() && DDCreateSurfaceFromFile(sd, path.c_str(), 1, DDInfo().nBpp, 0, DTMEMORYTYPE_VIDEO_NORT,
                                               nullptr, 0, 0, 0) == 0)
    return true;
  // Released before the record is blanked, since blanking first would lose the handles of a partly
  // made surface.
  DDReleaseSurface(sd);
  *sd = DDSURFACEDATA{};
  ErrorBoxF(SJ("%s 読み込み失敗！"), file.c_str());
  ReportLog(SJ("%s 読み込み失敗！"), file.c_str());
  // The close request is posted, so execution goes on from here and callers must cope with the
  // false return.
  PostMessage(WM_CLOSE);
  return false;
}

// Rounds symmetrically about zero: 2.5 gives 3 and -2.5 gives -3.
int HalfAwayRound(double v) { return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

cPictureShow::cPictureShow() : surface(std::make_unique<DDSURFACEDATA>()) {}
// The surface is released here, so taking an entry off the picture list is enough to free its
// pixels.
cPictureShow::~cPictureShow() {
  if (surface) DDReleaseSurface(surface.get());
}

// The product is formed in double, so a large size times scale cannot overflow int. A size of 33
// at scale 50 is 16.5 and becomes 17.
int ScaledSize(int size, int scale) { return HalfAwayRound(static_cast<double>(size) * scale / 100.0); }

// The result is in stage pixels for every position; the drawing passes subtract the scroll again.
// Sizes must already be scaled, because the centred positions use half of them.
void PlaceTopLeft(const cStage& st, const cPlacement& pl, int w, int h, double& x, double& y) {
  const double camX = st.scrollX.pos, camY = st.scrollY.pos;
  const int hw = w >> 1, hh = h >> 1;
  switch (pl.position) {
    // Both cases read the same centre and nothing here looks up the hero, so the caller must have
    // filled in the right one.
    case PLACE_CHARA:
    case PLACE_HERO:
      x = pl.charaCx - hw + pl.dotX;
      y = pl.charaCy - hh + pl.dotY;
      break;
    // Adding the scroll turns a screen cell into stage pixels: scroll 100, cell 3 and dot 4 give
    // 100 + 96 + 4 = 200.
    case PLACE_SCREEN_XY:
      x = camX + 32.0 * pl.cellX + pl.dotX;
      y = camY + 32.0 * pl.cellY + pl.dotY;
      break;
    // Cell 0 lies ten cells into the stage's pixel grid, at pixel 320.
    case PLACE_STAGE_XY:
      x = (pl.cellX + 10) * 32.0 + pl.dotX;
      y = (pl.cellY + 10) * 32.0 + pl.dotY;
      break;
    // Centred in the 640 × 480 view: a picture 100 wide starts 270 pixels right of the scroll
    // position. Unknown positions land here too.
    default:
      x = camX + 320 - hw + pl.dotX;
      y = camY + 240 - hh + pl.dotY;
      break;
  }
}

// ---------------------------------------------------------------- pictures

void StagePictureCommand(cStage& st, const cPictureCommand& c) {
  if (st.quitRequest) return;
  auto& list = st.present.pictures;
  // Pictures shown without an ID never match, even when their id field happens to be equal.
  auto byId = [&]() {
    return std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->idOn && p->id == c.id; });
  };
  // Number 0 removes: the whole list without an ID, otherwise just the picture that carries it.
  if (c.number == 0) {
    if (!c.idOn) {
      list.clear();
    } else {
      auto it = byId();
      if (it != list.end()) list.erase(it);
    }
    return;
  }
  if (!g_db.vPictures.InRange(c.number)) {
    (void)g_db.vPictures[c.number];  // reported as a data fault
    return;
  }
  auto pic = std::make_unique<cPictureShow>();
  // Loading comes before the list is touched, so a failed load leaves a picture with the same ID
  // on show.
  if (!LoadPictureFile(pic->surface.get(), g_db.vPictures[c.number].szFile)) return;
  pic->number = c.number;
  pic->width = ScaledSize(pic->surface->nWidth, c.scale);
  pic->height = ScaledSize(pic->surface->nHeight, c.scale);
  pic->scaled = c.scale != 100;
  PlaceTopLeft(st, c.place, pic->width, pic->height, pic->x, pic->y);
  pic->layer = c.layer ? 1 : 0;
  pic->mode = c.mode;
  // Times are in tenths of a second and a tenth is 6 frames, so time 10 gives 60.
  pic->remaining = c.time * 6;
  pic->halts = c.halt;
  pic->fixed = c.fixed;
  pic->idOn = c.idOn;
  pic->id = c.id;
  cPictureShow* shown = pic.get();
  // Replacing in place keeps the old entry's turn in the drawing order; a new entry goes last and
  // is drawn over earlier ones of its layer.
  auto it = c.idOn ? byId() : list.end();
  if (it != list.end()) *it = std::move(pic);  // the old surface goes with the old entry
  else list.push_back(std::move(pic));
  if (!c.halt) return;
  // A timed picture waits for its own duration, the other modes for a key with no timeout.
  if (c.mode == SHOW_TIMED) StageHalt(st, WAIT_PICTURE, 0, 0, c.time * 6);
  else StageHalt(st, WAIT_PICTURE, 0, 1, 0);
  // The picture may have left the list during the wait, for instance when its time ran out, so it
  // is searched for by address and `shown` is never dereferenced.
  for (auto at = list.begin(); at != list.end(); ++at) {
    if (at->get() == shown) {
      list.erase(at);
      break;
    }
  }
}

// The time of timed pictures runs in the advance step, so a run without the
// picture (--no-draw) keeps and drops them on the same frames.
void AdvanceStagePictures(cStage& st, const cDrawPassArgs& a) {
  auto& list = st.present.pictures;
  for (size_t i = 0; i < list.size();) {
    cPictureShow& p = *list[i];
    if (p.mode == SHOW_TIMED) {
      // A halting picture must count while the game is held, when the ordinary counters stand
      // still; otherwise its time would not run.
      if (a.advanceCounters || (p.halts && st.present.halted)) --p.remaining;
      // Removal comes below zero, not at it: a picture with 0 frames left stays until the next
      // counted pass. The index is left alone because the next entry moves into this slot.
      if (p.remaining < 0) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    ++i;
  }
}

void DrawStagePictures(cStage& st, int layer) {
  auto& list = st.present.pictures;
  const double camX = st.scrollX.pos, camY = st.scrollY.pos;
  for (size_t i = 0; i < list.size();) {
    cPictureShow& p = *list[i];
    if (p.layer != layer) {
      ++i;
      continue;
    }
    // Truncation goes toward zero, so an offset of -0.5 draws at 0, not at -1.
    int x = static_cast<int>(std::trunc(p.x - camX)), y = static_cast<int>(std::trunc(p.y - camY));
    // The first drawing settles the screen position of a fixed picture; later scrolling no longer
    // moves it.
    if (p.fixed) {
      if (!p.placed) {
        p.placed = 1;
        p.screenX = x;
        p.screenY = y;
      }
      x = p.screenX;
      y = p.screenY;
    }
    DDSURFACEDATA* sd = p.surface.get();
    // At scale 100 the drawn size equals the surface size, so a plain copy will do.
    if (p.scaled) DDBlt(DDBackBuffer(), x, y, p.width, p.height, sd, 0, 0, sd->nWidth, sd->nHeight, 1);
    else DDBltFast(DDBackBuffer(), x, y, p.width, p.height, sd, 0, 0, 1);
    ++i;
  }
}

int StagePictureCount(const cStage& st) { return static_cast<int>(st.present.pictures.size()); }

// ---------------------------------------------------------------- effect animations

void EffectFrameSize(int number, int& w, int& h) {
  // Both axes get a default first and are overridden separately, so the size is always positive.
  // DrawStageEffects divides by it.
  w = h = 32;
  if (!g_db.vEffects.InRange(number)) return;
  const cEffectData& e = g_db.vEffects[number];
  if (e.nE2 > 0) w = e.nE2;
  if (e.nE3 > 0) h = e.nE3;
}

// Negative durations count as 0, as in LoadEffectPlayer, so the wait matches the playing time.
// Durations 5 and 10 give 90 frames; the cap keeps the sum within int.
int EffectLength(int number) {
  if (!g_db.vEffects.InRange(number)) return 0;
  long long sum = 0;
  for (const cEffectFrame& f : g_db.vEffects[number].vFrames.raw()) sum += std::max(0, f.nDuration);
  return static_cast<int>(std::min<long long>(sum * 6, 1 << 30));
}

namespace {

// Negative patterns are raised to 0 because DrawStageEffects takes a negative pattern as the end
// of the animation. An unknown number yields a sequence holding just the end mark.
void LoadEffectPlayer(cAnimePlayer& player, int number) {
  std::vector<cAnimeEntry> seq;
  if (g_db.vEffects.InRange(number))
    for (const cEffectFrame& f : g_db.vEffects[number].vFrames.raw())
      seq.push_back({std::max(0, f.nPattern), std::max(0, f.nDuration) * 6, 0});
  seq.push_back({ANIME_FINISHED, 0, 0});
  const cAnimeEntry* seqs[2] = {seq.data(), nullptr};
  player.Load(seqs);
}

// Sheets are loaded on first use and kept. A failed load leaves its blank record in the map, so
// the file is not tried and reported again on every frame. Map entries do not move, so a returned
// pointer survives later insertions.
DDSURFACEDATA* EffectSheet(cStage& st, int number) {
  auto it = st.present.effectSheets.find(number);
  if (it != st.present.effectSheets.end()) return HasPixels(it->second) ? &it->second : nullptr;
  DDSURFACEDATA& sd = st.present.effectSheets[number];
  if (!g_db.vEffects.InRange(number)) return nullptr;
  if (!LoadPictureFile(&sd, g_db.vEffects[number].szFile)) return nullptr;
  return &sd;
}

}  // namespace

void StageAddEffect(cStage& st, int number, double x, double y, int w, int h) {
  if (number <= 0 || !g_db.vEffects.InRange(number)) return;
  auto e = std::make_unique<cEffectShow>();
  e->number = number;
  e->x = x;
  e->y = y;
  e->width = w;
  e->height = h;
  int fw = 32, fh = 32;
  EffectFrameSize(number, fw, fh);
  // A size that differs from the frame on either axis needs the stretching draw.
  e->scaled = (w != fw || h != fh) ? 1 : 0;
  LoadEffectPlayer(e->player, number);
  // Taken at once so that a pass that does not advance already has a pattern to draw.
  e->pattern = e->player.Current();
  st.present.effects.push_back(std::move(e));
}

void StageEffectCommand(cStage& st, const cEffectCommand& c) {
  if (st.quitRequest) return;
  if (c.number == 0) {
    auto& v = st.present.effects;
    // Effects added directly through StageAddEffect, such as hit effects, keep playing.
    v.erase(std::remove_if(v.begin(), v.end(), [](const auto& e) { return e->fromCommand != 0; }), v.end());
    return;
  }
  if (!g_db.vEffects.InRange(c.number)) {
    (void)g_db.vEffects[c.number];  // reported as a data fault
    return;
  }
  int fw = 32, fh = 32;
  EffectFrameSize(c.number, fw, fh);
  const int w = ScaledSize(fw, c.scale), h = ScaledSize(fh, c.scale);
  double x = 0, y = 0;
  PlaceTopLeft(st, c.place, w, h, x, y);
  StageAddEffect(st, c.number, x, y, w, h);
  // StageAddEffect appends, so the last entry is the new one. It returns silently for a number it
  // refuses, hence the range test beforehand.
  cEffectShow* e = st.present.effects.back().get();
  e->fromCommand = 1;
  if (!c.halt) return;
  e->haltsItself = 1;
  StageHalt(st, WAIT_EFFECT, 0, 0, EffectLength(c.number));
  // The drawing pass may have erased the effect during the wait, so the flag is cleared only if
  // its address is still listed.
  for (auto& left : st.present.effects)
    if (left.get() == e) e->haltsItself = 0;
}

void DrawStageEffects(cStage& st) {
  auto& list = st.present.effects;
  const bool advance = st.draw.args.advanceCounters;
  const double camX = st.scrollX.pos, camY = st.scrollY.pos;
  for (size_t i = 0; i < list.size();) {
    cEffectShow& e = *list[i];
    // An effect that halts the game steps on every pass; otherwise the halt would freeze the
    // animation it waits for.
    if (advance || e.haltsItself) e.pattern = e.player.Step();
    if (e.pattern < 0) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Without a sheet nothing is drawn, yet the effect has stepped and still ends on time.
    DDSURFACEDATA* sheet = EffectSheet(st, e.number);
    if (sheet) {
      int fw = 32, fh = 32;
      EffectFrameSize(e.number, fw, fh);
      // At least one column, so a sheet narrower than a frame cannot cause a division by zero
      // below.
      const int cols = std::max(1, sheet->nWidth / fw);
      // Patterns run left to right, then down: a sheet 160 wide with 32 × 32 frames has 5 columns,
      // so pattern 7 is column 2, row 1, at (64, 32).
      const int sx = (e.pattern % cols) * fw, sy = (e.pattern / cols) * fh;
      const int x = static_cast<int>(std::trunc(e.x - camX)), y = static_cast<int>(std::trunc(e.y - camY));
      if (e.scaled) DDBlt(DDBackBuffer(), x, y, e.width, e.height, sheet, sx, sy, fw, fh, 1);
      else DDBltFast(DDBackBuffer(), x, y, fw, fh, sheet, sx, sy, 1);
    }
    ++i;
  }
}

}  // namespace k4
