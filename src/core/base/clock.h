// Millisecond clock and sleeping, replaceable so that timers can be tested
// without sleeping.
#pragma once
#include <cstdint>

namespace k4 {

class cClock {
 public:
  virtual ~cClock() = default;
  // Milliseconds since an arbitrary start (wraps like a 32-bit millisecond counter).
  virtual uint32_t NowMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

// The clock every timer uses. Defaults to the real steady clock.
cClock& Clock();
// Install a clock (tests); nullptr puts the real clock back.
void SetClock(cClock* clock);

inline uint32_t timeGetTime() { return Clock().NowMs(); }
inline void Sleep(uint32_t ms) { Clock().SleepMs(ms); }

// A clock whose time only moves when told to; sleeping advances it.
class cFakeClock : public cClock {
 public:
  uint32_t NowMs() override { return nNow; }
  void SleepMs(uint32_t ms) override { nNow += ms; }
  void Advance(uint32_t ms) { nNow += ms; }
  uint32_t nNow = 1000;
};

}  // namespace k4
