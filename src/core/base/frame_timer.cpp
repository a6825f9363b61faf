/*
 * Keeps the frame loop's timing in one shared state: measured frame time, frames per second, two
 * pacing schedules, a call counter and a ring of recent times. Pacing reads the game clock, while
 * statistics may read a separate one. The wait functions do not sleep; they answer whether a frame
 * is due, and the caller asks again.
 */
#include "base/frame_timer.h"

#include "base/clock.h"
#include "base/config.h"

namespace k4 {
namespace {

struct cTimerState {
  uint32_t dwFrameStart = 0;
  uint32_t dwFrameTime = 0;
  bool bFpsStarted = false;
  uint32_t dwFpsTime = 0;
  int nFpsFrames = 0;
  int nFps = 0;
  bool bSimpleStarted = false;
  uint32_t dwDue = 0;
  bool bSchedStarted = false;
  uint32_t dwSecondStart = 0;
  int nShown = 0;
  int nCountEvery = 0;
  uint32_t aRing[16] = {};
  int nRingPos = 0;
  int nRingAverage = 0;
};
cTimerState g_t;
StatisticsClock g_pfnStatisticsClock = nullptr;

uint32_t StatisticsNow() { return g_pfnStatisticsClock ? g_pfnStatisticsClock() : timeGetTime(); }

}  // namespace

void SetStatisticsClock(StatisticsClock clock) { g_pfnStatisticsClock = clock; }

void FrameStart() { g_t.dwFrameStart = StatisticsNow(); }

uint32_t FrameTime(int update) {
  // Unsigned subtraction gives the right span even if the counter wrapped in between.
  if (update) g_t.dwFrameTime = StatisticsNow() - g_t.dwFrameStart;
  return g_t.dwFrameTime;
}

int FpsCount(int count) {
  const uint32_t now = StatisticsNow();
  if (!g_t.bFpsStarted) {
    g_t.bFpsStarted = true;
    g_t.dwFpsTime = now;
  }
  if (count) {
    if (now - g_t.dwFpsTime > 999) {
      g_t.nFps = g_t.nFpsFrames;
      g_t.dwFpsTime = now;
      g_t.nFpsFrames = 0;
    } else {
      ++g_t.nFpsFrames;
    }
  }
  return g_t.nFps;
}

bool FrameWaitSimple(int fps) {
  // Zero means no pacing, and returning here also avoids dividing by zero below.
  if (fps == 0) return true;
  const uint32_t now = timeGetTime();
  if (!g_t.bSimpleStarted) {
    g_t.bSimpleStarted = true;
    g_t.dwDue = now;
  }
  // The signed difference keeps the order across a wrap: now = 5 and due = 0xFFFFFFFB give 10, so
  // the frame is due.
  if (static_cast<int32_t>(now - g_t.dwDue) < 0) return false;
  g_t.dwDue = now + static_cast<uint32_t>(1000 / fps);
  return true;
}

bool FrameWaitScheduled(int fps, bool /*showStatistics*/, void* /*font*/) {
  if (!g_config.nDirect3D || fps <= 0) return true;
  const uint32_t now = timeGetTime();
  if (!g_t.bSchedStarted) {
    g_t.bSchedStarted = true;
    g_t.dwSecondStart = now;
    g_t.nShown = 0;
  }
  // Multiplying the frame number avoids adding up rounded intervals: at 60 fps the third frame is
  // due 33.33 ms after the start.
  const double due = static_cast<double>(g_t.dwSecondStart) + g_t.nShown * 1000.0 / fps;
  if (due > static_cast<double>(now)) return false;
  if (++g_t.nShown >= fps) {
    g_t.nShown = 0;
    g_t.dwSecondStart = now;
  }
  return true;
}

bool CountEvery(int mode, int n) {
  switch (mode) {
    case 0:
      g_t.nCountEvery = 0;
      return false;
    case 1:
      if (++g_t.nCountEvery >= n) {
        g_t.nCountEvery = 0;
        return true;
      }
      return false;
    default:
      return g_t.nCountEvery == 0;
  }
}

int FpsRingAdd(uint32_t frameTime) {
  g_t.aRing[g_t.nRingPos] = frameTime;
  if (++g_t.nRingPos >= 16) {
    g_t.nRingPos = 0;
    uint32_t sum = 0;
    for (uint32_t v : g_t.aRing) sum += v;
    // The shift divides by the 16 entries and drops the fraction. Until the ring first fills, the
    // average stays 0.
    g_t.nRingAverage = static_cast<int>(sum >> 4);
  }
  return g_t.nRingAverage;
}

void ResetFrameTimers() {
  g_t = cTimerState{};
  // The statistics clock is dropped too, so it must be installed again after a reset.
  g_pfnStatisticsClock = nullptr;
}

}  // namespace k4
