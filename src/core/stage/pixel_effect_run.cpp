// Chara and screen effects: the value that moves from start to end over the
// effect's time, and the drawing of each kind through the effect routines.
#include <algorithm>
#include <cmath>

#include "data/database.h"
#include "gfx/dd.h"
#include "gfx/dd_effect.h"
#include "stage/present.h"
#include "stage/stage.h"

namespace k4 {

namespace {

constexpr int kW = 640, kH = 480;

// The values are compared with the database's nKind, so the order is fixed. 0 is left free because
// it marks an inactive run.
enum eScreenKind : int {
  SK_MOVE = 1, SK_SHAKE_X, SK_SHAKE_Y, SK_SPLIT_X, SK_SPLIT_Y, SK_WAVE_X, SK_WAVE_Y, SK_BLINK, SK_ROTATE, SK_CIRCLE,
  SK_ZOOM, SK_LENS, SK_MOSAIC
};
// Numbered apart from the screen kinds: 8 is a blink there but CK_ROTATE_B here. A kind therefore
// means nothing without the `screen` flag that goes with it.
enum eCharaKind : int {
  CK_BURST = 1, CK_SPLIT_X, CK_SPLIT_Y, CK_WAVE_X, CK_WAVE_Y, CK_BLINK, CK_ROTATE_A, CK_ROTATE_B, CK_TURN, CK_CIRCLE,
  CK_ZOOM, CK_LENS, CK_COLOR, CK_TRANSLUCENT, CK_MOSAIC, CK_BLUR
};

// Kinds without a moving value: they count time.
bool CountsTime(int kind, bool screen) {
  // For these kinds parameters 1 and 2 are not the ends of a range; a shake, for instance, keeps
  // its amplitude in parameter 1. They must end by frame count.
  if (screen) return kind == SK_MOVE || kind == SK_SHAKE_X || kind == SK_SHAKE_Y || kind == SK_BLINK;
  return kind == CK_BLINK || kind == CK_TRANSLUCENT;
}

// In tenths of a second and at least 1, because it is used as a divisor.
int Duration(const cEffectRun& r) { return std::max(1, r.param[0]); }

// Runs at the start and again for each repeat or way back. Start and end must be in their final
// order by then.
void Begin(cEffectRun& r, bool screen) {
  r.value = r.start;
  // The step has no sign; StepEffectRun picks the direction. From 0 to 60 in 10 tenths is 60 / 60
  // = 1 per frame.
  r.step = std::fabs(r.end - r.start) / (Duration(r) * 6.0);
  // With equal ends the step is 0 and the value would never pass the end, so such a run is timed
  // instead.
  r.countsTime = (CountsTime(r.kind, screen) || r.start == r.end) ? 1 : 0;
  r.elapsed = 0;
  r.frames = 0;
  r.blinkCounter = 0;
  // The translucent kind draws while `visible` is 0, so it has to start there to show at once.
  r.visible = (!screen && r.kind == CK_TRANSLUCENT) ? 0 : 1;
  r.shake = 0;
  r.shakeDir = -1;
}

// A scratch surface of at least w × h (made again when smaller), keyed.
DDSURFACEDATA* Scratch(DDSURFACEDATA& sd, int w, int h, int keyed) {
  // A surface that is large enough is handed back with its old pixels, so callers must fill the
  // area they use.
  if ((sd.lpDDS || sd.lpDT) && sd.nWidth >= w && sd.nHeight >= h) return &sd;
  DDReleaseSurface(&sd);
  sd = DDSURFACEDATA{};
  if (!DDCreateSurface(&sd, std::max(w, 1), std::max(h, 1), keyed, 1, DTMEMORYTYPE_VIDEO_RT)) {
    DDReleaseSurface(&sd);
    sd = DDSURFACEDATA{};
    return nullptr;
  }
  return &sd;
}

// Falls back to the middle of the screen when the stage has no heroes.
void HeroScreenCentre(cStage& st, int& x, int& y) {
  x = kW / 2;
  y = kH / 2;
  if (st.heroes.empty()) return;
  const cHero& h = st.Hero();
  x = static_cast<int>(h.screenRect.left) + static_cast<int>(h.graphicW) / 2;
  y = static_cast<int>(h.screenRect.top) + static_cast<int>(h.graphicH) / 2;
}

// Rounds up so that a remainder gets a piece of its own: 480 by 7 gives 69. A divisor of 0 or less
// gives 0 instead of a division fault.
int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

// ---------------------------------------------------------------- screen effects

void DrawScreenEffect(cStage& st, cEffectRun& r) {
  DDSURFACEDATA* back = DDBackBuffer();
  // A hidden blink frame paints both background layers over the finished picture, so it needs no
  // scratch copy.
  if (r.kind == SK_BLINK) {
    if (!r.visible) {
      DrawStageBackgrounds(st, 0);
      DrawStageBackgrounds(st, 1);
    }
    return;
  }
  // The routines below write to the back buffer, so they need a copy of the frame to read from. If
  // no scratch can be made, the frame stays as drawn.
  DDSURFACEDATA* scr = Scratch(st.present.scratchScreen, kW, kH, 0);
  if (!scr) return;
  DDBltFast(scr, 0, 0, kW, kH, back, 0, 0, 0);
  // Used by the zoom, where a value of 640 means natural size and 1280 means twice that.
  const double s = r.value / 640.0;
  // A sideways shake uncovers a single strip, so just that is cleared: offset 10 bares columns 0
  // to 9, offset -10 columns 630 to 639.
  if (r.kind == SK_SHAKE_X) {
    const int off = static_cast<int>(r.shake);
    if (off > 0) DDBltColor(back, 0, 0, off, kH, 16);
    else if (off < 0) DDBltColor(back, kW + off, 0, -off, kH, 16);
  } else if (r.kind != SK_ZOOM || s < 1) {
    // Other kinds can leave gaps and start from a cleared screen; a zoom of 1 or more covers
    // everything.
    DDBltColor(back, 0, 0, kW, kH, 16);
  }
  // Paired with the reset after the switch, so a case must break and not return.
  DDSetAlphaOp(1);
  const int v = static_cast<int>(r.value);
  int hx, hy;
  HeroScreenCentre(st, hx, hy);
  switch (r.kind) {
    case SK_MOVE: {
      // Share of the time gone by, capped at 1: 5 of 10 tenths puts the picture halfway between
      // its two positions.
      const double t = std::min(r.elapsed, static_cast<double>(Duration(r))) / Duration(r);
      const int x = static_cast<int>(r.param[1] + (r.param[3] - r.param[1]) * t);
      const int y = static_cast<int>(r.param[2] + (r.param[4] - r.param[2]) * t);
      DDBltFast(back, x, y, kW, kH, scr, 0, 0, 0);
      break;
    }
    case SK_SHAKE_X: DDBltFast(back, static_cast<int>(r.shake), 0, kW, kH, scr, 0, 0, 0); break;
    case SK_SHAKE_Y: DDBltFast(back, 0, static_cast<int>(r.shake), kW, kH, scr, 0, 0, 0); break;
    case SK_SPLIT_X: DDSplit(back, 0, 0, kW, kH, CeilDiv(kH, r.param[3]), v, 0, scr, 0, 0, 0); break;
    case SK_SPLIT_Y: DDSplit(back, 0, 0, kW, kH, CeilDiv(kW, r.param[3]), v, 1, scr, 0, 0, 0); break;
    case SK_WAVE_X:
    case SK_WAVE_Y:
      DDWave(back, 0, 0, kW, kH, r.param[3], r.value, r.phase, r.param[4], r.kind == SK_WAVE_Y, scr, 0, 0, 0);
      break;
    case SK_ROTATE: DDRotate(back, kW / 2, kH / 2, kW, kH, kW / 2, kH / 2, v, scr, 0, 0, 0); break;
    case SK_CIRCLE:
      // The radii reach from the hero to the farther edge on each axis: a hero at x 100 gives 540.
      DDCircle(back, hx, hy, std::max(hx, kW - hx), std::max(hy, kH - hy), v, r.param[3], scr, hx, hy, 0);
      break;
    case SK_ZOOM:
      if (s >= 1) {
        const int sw = static_cast<int>(kW / s), sh = static_cast<int>(kH / s);
        // Keeps the hero central but holds the source inside the frame. At s = 2 it is 320 × 240,
        // so sx stays within 0 to 320.
        const int sx = std::clamp(hx - sw / 2, 0, kW - sw), sy = std::clamp(hy - sh / 2, 0, kH - sh);
        DDBlt(back, 0, 0, kW, kH, scr, sx, sy, sw, sh, 0);
      } else if (s > 0) {
        // Shrinking is about the screen's centre, not the hero: s = 0.5 gives 320 × 240 at (160,
        // 120). A value of 0 or less leaves the cleared screen.
        const int dw = static_cast<int>(kW * s), dh = static_cast<int>(kH * s);
        DDBlt(back, (kW - dw) / 2, (kH - dh) / 2, dw, dh, scr, 0, 0, kW, kH, 0);
      }
      break;
    case SK_LENS: {
      const int cx = hx + r.param[3], cy = hy + r.param[4];
      // No corner is farther from the lens than √2 times the greatest edge distance. From the
      // centre that is 320, giving 452 against a true corner distance of 400.
      const int far = std::max({std::abs(cx), std::abs(kW - cx), std::abs(cy), std::abs(kH - cy)});
      DDLens(back, cx, cy, static_cast<int>(std::sqrt(2.0) * far), v, scr, cx, cy, 0, 0);
      break;
    }
    case SK_MOSAIC: DDMosaic(back, 0, 0, kW, kH, v, scr, 0, 0, 0); break;
    // The back buffer was cleared above, so an unknown kind has to put the frame back.
    default: DDBltFast(back, 0, 0, kW, kH, scr, 0, 0, 0); break;
  }
  DDResetAlphaOp();
}

// ---------------------------------------------------------------- chara effects

int DrawCharaEffect(cStage& st, cChara& c, const cCellPicture& p, int x, int y, int w, int h, bool mirrored) {
  auto it = st.present.charaEffects.find(c.serial);
  // The result is 0 when no effect runs and nothing was drawn, 1 while the effect goes on, and 2
  // when it ended with this frame.
  if (it == st.present.charaEffects.end() || !it->second.Active()) return 0;
  cEffectRun& r = it->second;
  ++st.present.charaEffectsDrawn;
  DDSURFACEDATA* back = DDBackBuffer();
  w = std::min(w, kW);
  // Half the height, because the turning effect stacks front and back in one scratch surface of
  // 480 lines.
  h = std::min(h, kH / 2);
  // The chara's picture as it would be drawn (mirrored, magnified) is the source.
  DDSURFACEDATA* scr = Scratch(st.present.scratchChara, kW, kH, 1);
  if (scr && w > 0 && h > 0) {
    // Both halves are cleared, since the surface is shared and may still hold another chara's
    // picture.
    DDBltColor(scr, 0, 0, w, 2 * h, 0);
    DrawCell(scr, p, 0, 0, w, h, mirrored);
    // The reverse side of a turning chara is the same cell mirrored the other way.
    if (r.kind == CK_TURN) DrawCell(scr, p, 0, h, w, h, !mirrored);
    // Distances are multiplied by the chara's scale so the effect grows with the picture; angles
    // are not.
    const int k = std::max(1, c.scale);
    const int v = static_cast<int>(r.value);
    switch (r.kind) {
      case CK_BURST: DDBurst(back, x, y, w, h, v * k, scr, 0, 0, 1); break;
      case CK_SPLIT_X: DDSplit(back, x, y, w, h, CeilDiv(h, r.param[3]), v * k, 0, scr, 0, 0, 1); break;
      case CK_SPLIT_Y: DDSplit(back, x, y, w, h, CeilDiv(w, r.param[3]), v * k, 1, scr, 0, 0, 1); break;
      case CK_WAVE_X:
      case CK_WAVE_Y:
        DDWave(back, x, y, w, h, r.param[3], r.value * k, r.phase, r.param[4] * k, r.kind == CK_WAVE_Y, scr, 0, 0, 1);
        break;
      case CK_BLINK:
        if (r.visible) DDBltFast(back, x, y, w, h, scr, 0, 0, 1);
        break;
      case CK_ROTATE_A:
      case CK_ROTATE_B: DDRotate(back, x + w / 2, y + h / 2, w, h, w / 2, h / 2, v, scr, 0, 0, 1); break;
      case CK_TURN: DDTurn(back, x, y, w, h, scr, 0, 0, scr, 0, h, w, h, 1, v, 0); break;
      case CK_CIRCLE: DDCircle(back, x + w / 2, y + h / 2, w / 2, h / 2, v * k, r.param[3] * k, scr, w / 2, h / 2, 1); break;
      case CK_ZOOM: {
        // A value of 32 is natural size. At scale 1 a value of 48 gives e = 16, which widens the
        // picture by 8 on each side.
        const int e = (v - 32) * k;
        DDBlt(back, x - e / 2, y - e / 2, w + e, h + e, scr, 0, 0, w, h, 1);
        break;
      }
      case CK_LENS: {
        const int ox = r.param[3] * k, oy = r.param[4] * k;
        // Half the side of the square the lens is drawn in, reaching past the picture's far side
        // from an off-centre lens. Width 32 without offset gives 1.414 × 16, cut to 22, so the
        // square is 44 wide.
        const int g = static_cast<int>(std::sqrt(2.0) * (std::max(std::abs(ox), std::abs(oy)) + w / 2));
        DDSURFACEDATA* sq = g > 0 ? Scratch(st.present.scratchSquare, 2 * g, 2 * g, 1) : nullptr;
        if (sq) {
          DDBltColor(sq, 0, 0, 2 * g, 2 * g, 0);
          DDLens(sq, g, g, g, v, scr, w / 2 + ox, h / 2 + oy, 1, 1);
          DDBltFast(back, x + w / 2 + ox - g, y + h / 2 + oy - g, 2 * g, 2 * g, sq, 0, 0, 1);
        }
        break;
      }
      case CK_COLOR:
        DDChangeColorLevel(back, x, y, w, h, scr, 0, 0, 1, g_aPalette, DDMixTable(), r.param[3], v);
        break;
      case CK_TRANSLUCENT:
        // Alternates between a translucent picture and none, at the interval StepEffectRun counts.
        if (!r.visible) DDTranslucentHalf(back, x, y, w, h, scr, 0, 0, 1, DDMixTable());
        break;
      case CK_MOSAIC: DDMosaic(back, x, y, w, h, v * k, scr, 0, 0, 1); break;
      case CK_BLUR:
        // 8-bit modes without acceleration go through the palette and mix table instead of DDBlur.
        if (DDInfo().nBpp == 8 && !DDInfo().bAccelerated)
          DDChangeColorLevel(back, x, y, w, h, scr, 0, 0, 1, g_aPalette, DDMixTable(), 31, v);
        else
          DDBlur(back, x, y, w, h, v, v, scr, 0, 0, 1);
        break;
      default: DDBltFast(back, x, y, w, h, scr, 0, 0, 1); break;
    }
  }
  // Progress follows the drawing, so the start value is seen first. A pass that does not advance
  // repeats the same state.
  if (!st.draw.args.advanceCounters) return 1;
  if (StepEffectRun(r, false)) return 1;
  // `r` refers into this map entry and must not be used after the erase.
  st.present.charaEffects.erase(it);
  return 2;
}

}  // namespace

// ---------------------------------------------------------------- progress

void StartEffectRun(cEffectRun& r, int kind, const int* param, int way, int repeat, bool screen) {
  // The whole record is wiped, `entry` included, so callers set that afterwards.
  r = cEffectRun{};
  r.kind = kind;
  for (int i = 0; i < 5; ++i) r.param[static_cast<size_t>(i)] = param ? param[i] : 0;
  r.way = way;
  r.repeat = repeat;
  r.start = r.param[1];
  r.end = r.param[2];
  // Way 2 begins forwards; StepEffectRun swaps the ends at the turning point.
  if (way == 1) std::swap(r.start, r.end);
  Begin(r, screen);
}

bool StepEffectRun(cEffectRun& r, bool screen) {
  if (!r.Active()) return false;
  ++r.frames;
  r.elapsed = r.frames / 6.0;
  // Waves turn, blinking kinds count toward their interval.
  if (++r.phase >= 360) r.phase = 0;
  const int interval = r.param[1];
  // The interval is in frames: 3 switches on every third frame, 0 or less on every frame. The
  // counter runs for all kinds, but only blinking and translucent drawing reads `visible`.
  if (++r.blinkCounter >= interval) {
    r.visible = !r.visible;
    r.blinkCounter = 0;
  }
  if (screen && (r.kind == SK_SHAKE_X || r.kind == SK_SHAKE_Y)) {
    const double amp = r.param[1];
    // A full swing goes from 0 to -amp, to +amp and back, 4 amplitudes in all. Amplitude 8, 5
    // swings and 10 tenths give 160 pixels over 60 frames, about 2.67 per frame.
    const double move = amp * r.param[2] * 4.0 / (Duration(r) * 6.0);
    r.shake += r.shakeDir * move;
    // Held at the amplitude on each turn so that overshoot does not build up.
    if (r.shake <= -amp) {
      r.shake = -amp;
      r.shakeDir = 1;
    } else if (r.shake >= amp) {
      r.shake = amp;
      r.shakeDir = -1;
    }
  }
  bool ended;
  if (r.countsTime) {
    ended = r.frames >= Duration(r) * 6;
  } else {
    const bool up = r.end > r.start;
    r.value += up ? r.step : -r.step;
    // Screen values are compared without their fraction, so the end value is shown for its full
    // share of frames: rising to 10, a screen effect goes on at 10.5 where a chara effect ends.
    const double v = screen ? std::trunc(r.value) : r.value;
    ended = up ? v > r.end : v < r.end;
  }
  if (!ended) return true;
  // A round trip without repeat passes here once, for the way back; with repeat it swaps ends at
  // every turn and never finishes.
  if (r.repeat || (r.way == 2 && !r.backHalf)) {
    if (r.way == 2) {
      std::swap(r.start, r.end);
      r.backHalf = !r.backHalf;
    }
    const int phase = r.phase;
    Begin(r, screen);
    r.phase = phase;
    return true;
  }
  r.kind = 0;
  return false;
}

void StageStartCharaEffect(cStage& st, int serial, int entry, int way, int repeat) {
  if (entry <= 0 || !g_db.vCharaEffects.InRange(entry) || g_db.vCharaEffects[entry].nKind == 0) {
    // Reading a bad number reports it; entry 0 is the ordinary way to clear and stays silent.
    if (entry > 0) (void)g_db.vCharaEffects[entry];
    st.present.charaEffects.erase(serial);
    return;
  }
  const cCharaEffectData& d = g_db.vCharaEffects[entry];
  // Creates the record or overwrites a running one, so a chara has one effect at a time and a new
  // command restarts it.
  cEffectRun& r = st.present.charaEffects[serial];
  StartEffectRun(r, d.nKind, d.nParam, way, repeat, false);
  r.entry = entry;
}

void StageStartScreenEffect(cStage& st, int entry, int way, int repeat) {
  cEffectRun& r = st.present.screenEffect;
  if (entry <= 0 || !g_db.vScrEffects.InRange(entry) || g_db.vScrEffects[entry].nKind == 0) {
    if (entry > 0) (void)g_db.vScrEffects[entry];
    r = cEffectRun{};
    // Switched off here because the end hook ignores an inactive run and would leave the virtual
    // buffer on.
    DDSetVirtualBackBuffer(false);
    return;
  }
  const cScrEffectData& d = g_db.vScrEffects[entry];
  StartEffectRun(r, d.nKind, d.nParam, way, repeat, true);
  r.entry = entry;
}

// ---------------------------------------------------------------- the stage's state

cStagePresent::~cStagePresent() {
  // Pictures release their surfaces through their own destructor; the sheets and scratch surfaces
  // are plain records and need the explicit calls.
  pictures.clear();
  for (auto& kv : effectSheets) DDReleaseSurface(&kv.second);
  DDReleaseSurface(&scratchScreen);
  DDReleaseSurface(&scratchChara);
  DDReleaseSurface(&scratchSquare);
  DDReleaseSurface(&scratchSquare2);
}

// Sheets and scratch surfaces are kept, so the next attempt need not load or create them again.
void cStagePresent::Reset() {
  pictures.clear();
  effects.clear();
  charaEffects.clear();
  // Tested before the record is wiped, since afterwards the run would no longer count as active.
  if (screenEffect.Active()) DDSetVirtualBackBuffer(false);
  screenEffect = cEffectRun{};
  halted = 0;
}

void InstallStagePresentation() {
  g_stageDrawHooks.pictures = DrawStagePictures;
  g_stageAdvanceHooks.pictures = AdvanceStagePictures;
  g_stageDrawHooks.effects = DrawStageEffects;
  g_stageDrawHooks.charaEffect = DrawCharaEffect;
  // Runs before the end hook, which reads the finished frame back and draws the effect from it.
  g_stageDrawHooks.screenEffectBegin = [](cStage& st) {
    if (st.present.screenEffect.Active()) DDSetVirtualBackBuffer(true);
  };
  g_stageDrawHooks.screenEffectEnd = [](cStage& st) {
    cEffectRun& r = st.present.screenEffect;
    if (!r.Active()) return;
    DrawScreenEffect(st, r);
    // A held frame redraws the effect at the same value without progress.
    if (!st.draw.args.advanceCounters) return;
    if (!StepEffectRun(r, true)) {
      r = cEffectRun{};
      DDSetVirtualBackBuffer(false);
    }
  };
}

}  // namespace k4
