/*
 * Walks a fade angle between 0 and 90 degrees, handing each step to the drawing hook. The angles
 * persist between calls, separately for each direction and back end, so a caller repeats the step
 * until it returns true.
 */
#include "base/fade.h"

#include "base/config.h"
#include "base/frame_hooks.h"

namespace k4 {
namespace {

// One angle per direction and back end.
double g_aFadeIn[2] = {0.0, 0.0};
double g_aFadeOut[2] = {90.0, 90.0};

int BackEnd() { return g_config.nDirect3D ? 1 : 0; }

void Draw(bool fadeIn, double theta, bool first, void* palette, int firstEntry, int lastEntry, uint8_t r, uint8_t g,
          uint8_t b, void* target) {
  // With no hook installed nothing is drawn, but the angle still advances and the fade can finish.
  if (!g_frameHooks.fadeDraw) return;
  cFadeArgs args;
  args.palette = palette;
  args.nFirst = firstEntry;
  args.nLast = lastEntry;
  args.r = r;
  args.g = g;
  args.b = b;
  args.target = target;
  g_frameHooks.fadeDraw(fadeIn, theta, first, args);
}

}  // namespace

bool FadeInStep(void* palette, int first, int last, uint8_t r, uint8_t g, uint8_t b, int step, void* target,
                int reset) {
  double& theta = g_aFadeIn[BackEnd()];
  if (reset) theta = 0.0;
  Draw(true, theta, theta == 0.0, palette, first, last, r, g, b, target);
  // The test comes after drawing, so the end angle is shown too: step 40 draws 0, 40, 80 and 90,
  // and the fourth call returns true.
  if (theta >= 90.0) {
    theta = 0.0;
    return true;
  }
  theta += step;
  if (theta > 90.0) theta = 90.0;
  return false;
}

bool FadeOutStep(void* palette, int first, int last, uint8_t r, uint8_t g, uint8_t b, int step, void* target,
                 int reset) {
  double& theta = g_aFadeOut[BackEnd()];
  if (reset) theta = 90.0;
  Draw(false, theta, theta == 90.0, palette, first, last, r, g, b, target);
  if (theta <= 0.0) {
    theta = 90.0;
    return true;
  }
  theta -= step;
  // The clamp makes the last draw land exactly on 0.
  if (theta < 0.0) theta = 0.0;
  return false;
}

double FadeInAngle() { return g_aFadeIn[BackEnd()]; }
double FadeOutAngle() { return g_aFadeOut[BackEnd()]; }

void ResetFades() {
  g_aFadeIn[0] = g_aFadeIn[1] = 0.0;
  g_aFadeOut[0] = g_aFadeOut[1] = 90.0;
}

}  // namespace k4
