// The screen colour overlay, the colour animation of the System settings and
// the hit-box frames of the hero.
#include <algorithm>
#include <cmath>

#include "gfx/dd.h"
#include "gfx/color_anim.h"
#include "data/system_settings.h"
#include "stage/stage.h"
#include "stage/stage_hud.h"

namespace k4 {

// ---------------------------------------------------------------------------
// Screen colour overlay

namespace {
// 255 − (c / T) × s × 2.55, whole values toward zero; T = 0 gives the full strength.
int RampDown(int c, int T, int strength) {
  const double s = strength * 2.55;
  if (T <= 0) return static_cast<int>(255.0 - s);
  const double f = static_cast<double>(std::min(c, T)) / T;
  return static_cast<int>(255.0 - f * s);
}
int Clamp255(int v) { return std::clamp(v, 0, 255); }
}  // namespace

int ScreenOverlayAlpha(const cScreenOverlay& o) {
  const int T = o.frames, c = o.counter;
  switch (o.mode) {
    case OVERLAY_RESTORE: {
      if (T <= 0 || c >= T) return 255;
      const double f = static_cast<double>(c) / T;
      return Clamp255(static_cast<int>(o.startAlpha + f * (255 - o.startAlpha)));
    }
    case OVERLAY_REPEAT:
      if (c >= T) return 255;  // the end of a ramp shows the plain screen
      return Clamp255(RampDown(c, T, o.strength));
    default:
      return Clamp255(RampDown(c, T, o.strength));
  }
}

void ScreenOverlayStart(cScreenOverlay& o, const cScreenOverlayParams& p) {
  // Returning to the previous colour needs an overlay to return from.
  if (p.restore && !o.running) return;
  o.prevRed = o.red;
  o.prevGreen = o.green;
  o.prevBlue = o.blue;
  o.prevStrength = o.strength;
  o.prevAlpha = o.alpha;
  o.restore = p.restore ? 1 : 0;
  o.frames = std::clamp(p.time, 0, 100000000) * 6;  // tenths of a second; a wild value cannot overflow
  o.repeat = p.repeat ? 1 : 0;
  o.repeatCount = p.repeatCount;
  o.counter = 0;
  o.repeatsDone = 0;
  o.running = 1;
  if (o.restore) {
    // Back from where the overlay is now: its colour and strength stay, the weight fades to 255.
    o.startAlpha = o.prevAlpha;
    o.mode = OVERLAY_RESTORE;
  } else {
    o.red = std::clamp(p.red, 0, 255);
    o.green = std::clamp(p.green, 0, 255);
    o.blue = std::clamp(p.blue, 0, 255);
    o.strength = std::clamp(p.strength, 0, 100);
    o.alpha = 0;
    o.startAlpha = 255;
    o.mode = o.repeat ? OVERLAY_REPEAT : OVERLAY_NORMAL;
  }
}

int ScreenOverlayStep(cScreenOverlay& o, bool advance) {
  if (!o.running) return o.alpha = 255;
  const int A = ScreenOverlayAlpha(o);
  o.alpha = A;
  const int T = o.frames;
  switch (o.mode) {
    case OVERLAY_RESTORE:
      if (o.counter >= T) o.running = 0;
      else if (advance) ++o.counter;
      break;
    case OVERLAY_REPEAT:
      if (o.counter >= T) {
        if (advance) {
          o.counter = 0;
          if (++o.repeatsDone >= o.repeatCount) o.running = 0;
        }
      } else if (advance) {
        ++o.counter;
      }
      break;
    default:
      if (o.counter >= T) {
        if (o.strength == 0) o.running = 0;
      } else if (advance) {
        ++o.counter;
      }
      break;
  }
  return A;
}

namespace {
PALETTEENTRY s_blendPalette[256];

void PutBackPalette(cScreenOverlay& o) {
  if (!o.paletteTouched) return;
  DDSetDisplayPalette(g_aPalette, 0, 255);
  o.paletteTouched = 0;
}
}  // namespace

void HudStartScreenOverlay(cStage& st, const cScreenOverlayParams& p) { ScreenOverlayStart(st.hud.overlay, p); }

void HudAdvanceScreenOverlay(cStage& st, bool advanceCounters) {
  cScreenOverlay& o = st.hud.overlay;
  o.shown = 0;
  if (!o.running) return;
  const cEngineInfo& info = DDInfo();
  if (info.bAccelerated) {
    o.shownAlpha = ScreenOverlayStep(o, advanceCounters);
    o.shown = 1;
    return;
  }
  if (!advanceCounters) return;
  if (info.nBpp != 8) {
    // A software display of more than 8 bits has no way to tint the screen.
    o.running = 0;
    o.alpha = 255;
    return;
  }
  o.shownAlpha = ScreenOverlayStep(o, true);
  o.shown = 1;
}

void HudDrawScreenOverlay(cStage& st) {
  cScreenOverlay& o = st.hud.overlay;
  if (!o.shown) return;
  const cEngineInfo& info = DDInfo();
  const int A = o.shownAlpha;
  if (info.bAccelerated) {
    // With the virtual back buffer on, the engine sends the back buffer's draws to it,
    // so the blend lands on the picture being built.
    if (A < 255)
      DDChangeColor(DDBackBuffer(), 0, 0, info.nWidth, info.nHeight, A, static_cast<uint8_t>(o.red),
                    static_cast<uint8_t>(o.green), static_cast<uint8_t>(o.blue));
    return;
  }
  if (A >= 255) {
    PutBackPalette(o);
  } else {
    DDBlendPalette(s_blendPalette, 0, 255, A, static_cast<uint8_t>(o.red), static_cast<uint8_t>(o.green),
                   static_cast<uint8_t>(o.blue), g_aPalette);
    DDSetDisplayPalette(s_blendPalette, 0, 255);
    o.paletteTouched = 1;
  }
  if (!o.running) PutBackPalette(o);
}

// ---------------------------------------------------------------------------
// Colour animation (one step per drawing pass)

void HudStepColorAnimation(cStage&) { StepColorAnimation(); }

uint32_t HudAnimatedColor(const cStage&, int group) { return AnimatedColor(group); }

// ---------------------------------------------------------------------------
// Hit-box frames

int HitFrameColor(int choice, int rainbowStep) {
  if (choice == 7) return 208 + ((rainbowStep % RAINBOW_STEPS) + RAINBOW_STEPS) % RAINBOW_STEPS;
  return 208 + 4 * std::clamp(choice, 0, 6);
}

namespace {
struct cHitFrame {
  cRect r;
  int show = 0;     // 1 filled, 2 frame only
  int color = 0;    // palette number
};
}  // namespace

void HudAdvanceHitFrames(cStage& st) {
  if (st.heroes.size() == 0) return;
  st.hud.shownRainbowStep = st.hud.rainbowStep;
  if (st.draw.args.advanceCounters) st.hud.rainbowStep = (st.hud.rainbowStep + 1) % RAINBOW_STEPS;
}

void HudDrawHitFrames(cStage& st) {
  if (st.heroes.size() == 0) return;
  cHero& hero = st.Hero();
  const cStageData& d = st.data;
  const int step = st.hud.shownRainbowStep;
  const int shows[4] = {d.nHeroBoxShow, d.nHeroTouchShow, d.nHeroRect1Show, d.nHeroRect2Show};
  const int colors[4] = {d.nHeroBoxColor, d.nHeroTouchColor, d.nHeroRect1Color, d.nHeroRect2Color};
  const cRect rects[4] = {hero.Box(), hero.HitRect(HITRECT_TOUCH), hero.HitRect(HITRECT_SHOT),
                          hero.HitRect(HITRECT_ITEM)};
  cHitFrame frames[4];
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    if (shows[i] != 1 && shows[i] != 2) continue;
    frames[count++] = cHitFrame{rects[i], shows[i], HitFrameColor(colors[i], step)};
  }
  // Filled boxes first, frames over them; the box, touch, shot and item rectangles in that order.
  std::stable_sort(frames, frames + count, [](const cHitFrame& a, const cHitFrame& b) { return a.show < b.show; });
  DDSURFACEDATA* back = DDBackBuffer();
  const double camX = std::trunc(st.scrollX.pos), camY = std::trunc(st.scrollY.pos);
  for (int i = 0; i < count; ++i) {
    const cHitFrame& f = frames[i];
    const int x = static_cast<int>(std::trunc(f.r.left - camX));
    const int y = static_cast<int>(std::trunc(f.r.top - camY));
    const int w = static_cast<int>(std::trunc(f.r.right - f.r.left)) + 1;
    const int h = static_cast<int>(std::trunc(f.r.bottom - f.r.top)) + 1;
    if (w <= 0 || h <= 0) continue;
    const uint32_t c = static_cast<uint32_t>(f.color);
    if (f.show == 1) {
      DDBltColor(back, x, y, w, h, c);
    } else {
      DDBltColor(back, x, y, w, 1, c);
      DDBltColor(back, x, y + h - 1, w, 1, c);
      DDBltColor(back, x, y, 1, h, c);
      DDBltColor(back, x + w - 1, y, 1, h, c);
    }
  }
}

}  // namespace k4
