// Frame pacing, frame-time measurement, the frame-rate counter and the shared
// frame counter. All of them read the replaceable clock (clock.h).
#pragma once
#include <cstdint>

namespace k4 {

// The clock of the frame-time and frame-rate statistics (nullptr: the clock of
// clock.h). Headless runs count frames against the game's own clock, so the
// numbers they show do not depend on the machine.
using StatisticsClock = uint32_t (*)();
void SetStatisticsClock(StatisticsClock clock);

void FrameStart();
// update != 0: measure now − frame start and store it; 0: return the stored value.
uint32_t FrameTime(int update);
// Frames counted in the last full second; count != 0 counts this frame.
int FpsCount(int count);
// Software pacing: false until the next due time (1000 / fps ms after the last true).
bool FrameWaitSimple(int fps);
// Accelerated pacing: a floating-point schedule inside each second (no drift).
// Active only when the accelerated back end runs and fps > 0.
bool FrameWaitScheduled(int fps, bool showStatistics = false, void* font = nullptr);
// mode 0 resets the shared counter, 1 counts and is true on every n-th call, 2 asks whether it is 0.
bool CountEvery(int mode, int n);

// The frame-time ring of the frame-rate display: adds one frame time and returns
// the average in use (recomputed after every 16th entry, sum >> 4).
int FpsRingAdd(uint32_t frameTime);

// Back to the state at process start (tests).
void ResetFrameTimers();

}  // namespace k4
