/*
 * Routes all time reading and sleeping through one replaceable clock pointer, which starts at the
 * steady clock.
 */
#include "base/clock.h"

#include <chrono>
#include <thread>

namespace k4 {
namespace {

class cSteadyClock : public cClock {
 public:
  uint32_t NowMs() override {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps about every 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

cSteadyClock g_steadyClock;
cClock* g_pClock = &g_steadyClock;

}  // namespace

cClock& Clock() { return *g_pClock; }
void SetClock(cClock* clock) { g_pClock = clock ? clock : &g_steadyClock; }

}  // namespace k4
