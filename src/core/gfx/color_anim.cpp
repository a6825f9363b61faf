/*
 * Advances one shared animation state and reads colours from it. On the accelerated back end a
 * step only changes numbers in g_colorAnim, which AnimatedColor turns into ARGB on request. The
 * 8-bit path instead edits g_aPalette in place and sends the changed range to the display, leaving
 * the levels untouched.
 */
#include "gfx/color_anim.h"

#include <algorithm>

#include "gfx/dd.h"
#include "data/system_settings.h"

namespace k4 {

cColorAnimState g_colorAnim;

void ResetColorAnimation() { g_colorAnim = cColorAnimState{}; }

void StepColorAnimation() {
  cColorAnimState& h = g_colorAnim;
  const cEngineInfo& info = DDInfo();
  if (!info.bAccelerated) {
    if (info.nBpp != 8 || !g_systemSettings.bColorAnim) return;
    if (++h.calls < 6) return;
    h.calls = 0;
    // Entries 208-239: eight groups of four, each rotated by one entry.
    PALETTEENTRY copy[256];
    for (int g = 0; g < 8; ++g) {
      // The copy is renewed for each group, so it includes the groups already rotated. Group 0
      // covers 208-211 and group 7 covers 236-239.
      std::copy(g_aPalette, g_aPalette + 256, copy);
      DDRotatePalette(g_aPalette, 208 + 4 * g, 211 + 4 * g, 1, 0, copy);
    }
    DDSetDisplayPalette(g_aPalette, 208, 239);
    return;
  }
  const int speed = g_systemSettings.nColorAnimSpeed;
  for (int i = 0; i < 9; ++i) {
    int& level = h.levels[i];
    int& rising = h.rising[i];
    if (rising) {
      // The turning step changes direction without moving the level: at speed 10 it climbs to 250,
      // stays there for one step, then falls to 240.
      if (level + speed >= 255) rising = 0;
      else level += speed;
    } else {
      if (level - speed <= 0) {
        rising = 1;
        if (i == 8) h.ninthPhase = (h.ninthPhase + 1) % 4;  // a rise and fall completed
      } else {
        level -= speed;
      }
    }
  }
}

uint32_t AnimatedColor(int group) {
  const cColorAnimState& h = g_colorAnim;
  if (group < 1 || group > 9) return 0;
  // The clamp keeps the value in one byte, so the shifts in argb cannot spill into a neighbouring
  // channel.
  const uint32_t v = static_cast<uint32_t>(std::clamp(h.levels[group - 1], 0, 255));
  auto argb = [](uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; };
  switch (group) {
    case 1:
    case 2: return argb(v, v, v);
    case 3: return argb(v, 0, 0);
    case 4: return argb(0, v, 0);
    case 5: return argb(0, 0, v);
    case 6: return argb(v, v, 0);
    case 7: return argb(v, 0, v / 4);
    case 8: return argb(v / 4, 0, v);
    default:
      switch (h.ninthPhase) {
        case 0: return argb(v, 0, 0);
        case 1: return argb(0, v, 0);
        case 2: return argb(0, 0, v);
        default: return argb(v, v, 0);
      }
  }
}

}  // namespace k4
