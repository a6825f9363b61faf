// The stage's random generator: one instance per stage, seeded by SetStage.
// Shot spreads, random conditions and the expression language all draw from it,
// and replays depend on exactly this sequence.
#pragma once
#include <cstdint>

namespace k4 {

class cRandom {
 public:
  uint32_t state = 0;
  void Seed(uint32_t seed) { state = seed; }
  // 0 … 32767.
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  // A value in [low, high] (either order); low when both are equal.
  int Range(int low, int high) {
    if (high < low) { int t = low; low = high; high = t; }
    long long span = static_cast<long long>(high) - low + 1;
    return static_cast<int>(low + static_cast<long long>(Next()) % span);
  }
};

}  // namespace k4
