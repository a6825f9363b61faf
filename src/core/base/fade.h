// The angle schedule of the scene fades. Each call draws one step through the
// graphics engine (g_frameHooks.fadeDraw) at brightness sin(theta).
#pragma once
#include <cstdint>

namespace k4 {

// Fade in: theta 0 → 90 by step; the call that finds theta at 90 is done and
// sets theta back to 0. With step 10 the 10th call is done.
bool FadeInStep(void* palette, int first, int last, uint8_t r, uint8_t g, uint8_t b, int step, void* target,
                int reset);
// Fade out: theta 90 → 0 by step; the call that finds theta at 0 is done and
// sets theta back to 90.
bool FadeOutStep(void* palette, int first, int last, uint8_t r, uint8_t g, uint8_t b, int step, void* target,
                 int reset);

// Current angles (tests).
double FadeInAngle();
double FadeOutAngle();
void ResetFades();

}  // namespace k4
