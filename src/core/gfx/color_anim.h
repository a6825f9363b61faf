// The colour animation of the System settings: nine colour levels that rise
// and fall (accelerated back end), or the rotation of palette entries 208-239
// every sixth step (8-bit software back end). One animation runs for the whole
// program; the title, the options and the stage each step it once a frame.
#pragma once
#include <cstdint>

namespace k4 {

struct cColorAnimState {
  int calls = 0;               // steps since the last 8-bit palette rotation
  int levels[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  int rising[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  int ninthPhase = 0;          // 0 red, 1 green, 2 blue, 3 yellow
};

extern cColorAnimState g_colorAnim;

// One step (reads the speed and switch of the System settings and the back end).
void StepColorAnimation();
// The current colour (0xAARRGGBB) of an animated colour group 1-9; 0 for others.
uint32_t AnimatedColor(int group);
// Back to the start (tests, a new engine).
void ResetColorAnimation();

}  // namespace k4
