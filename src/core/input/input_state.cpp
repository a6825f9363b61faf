/*
 * Keeps one player's input history and filters input for menus. UpdateHistories feeds the current
 * dirFlags and buttons into two stores: rings of value runs, which ValueFramesAgo walks backwards,
 * and a pressed/released run list for each pattern, which CurrentDirPattern reads. The pattern
 * tests decide what goes into those lists. MenuRepeat and OneShotButtons work differently: they
 * rewrite dirFlags and buttons in place, so code that runs after them sees only what they let
 * through.
 */
#include "input/input_state.h"

#include <climits>
#include <cstddef>

namespace k4 {

namespace {

// dirFlags each of the patterns 1..8 stands for (pattern 0: none, 9: any).
constexpr uint16_t kDirPatternValue[INPUT_DIR_PATTERNS] = {0, 1, 2, 4, 8, 5, 9, 6, 10, 0};

// Stops at INT32_MAX, since a signed overflow would be undefined and the count must stay positive.
void Grow(int32_t& frames) {
  if (frames < INT32_MAX) ++frames;
}

// Lengthens the newest run or starts another. Frames of true, true, false give [0] = {0, 1} and
// [1] = {1, 2}.
void PushRun(cInputHistory& h, bool pressed) {
  const int32_t p = pressed ? 1 : 0;
  if (h[0].pressed == p && h[0].frames > 0) {
    Grow(h[0].frames);
    return;
  }
  if (h[0].frames == 0) {  // empty history: the first run
    h[0] = {p, 1};
    return;
  }
  // Copies from the oldest end so that no run is overwritten before it has moved; the oldest run
  // falls out.
  for (int i = INPUT_HISTORY_RUNS - 1; i > 0; --i) h[static_cast<size_t>(i)] = h[static_cast<size_t>(i - 1)];
  h[0] = {p, 1};
}

}  // namespace

// Left or right sets the column, then up or down shifts by a row of 3: left and up give 5, 4, then
// 1. dirCode is not touched here, so callers store the result themselves.
int DirCodeFromFlags(uint16_t dirFlags) {
  int code = 5;
  const bool left = dirFlags & DIR_LEFT, right = dirFlags & DIR_RIGHT;
  const bool up = dirFlags & DIR_UP, down = dirFlags & DIR_DOWN;
  if (left && !right) code = 4;
  else if (right && !left) code = 6;
  if (up && !down) code -= 3;
  else if (down && !up) code += 3;
  return code;
}

bool DirPatternTest(int pattern, uint16_t dirFlags) {
  if (pattern < 0 || pattern >= INPUT_DIR_PATTERNS) return false;
  // Patterns 1 to 8 need an exact match, so left and right together (3) match none of them but
  // still count as "any".
  if (pattern == 9) return (dirFlags & 15) != 0;
  return dirFlags == kDirPatternValue[pattern];
}

bool ButtonPatternTest(int pattern, uint16_t buttons) {
  if (pattern < 0 || pattern >= INPUT_BUTTON_PATTERNS) return false;
  if (pattern == 0) return buttons == 0;
  // Unlike directions, buttons are tested by single bit, so several button patterns can hold in
  // the same frame.
  return (buttons & (1u << (pattern - 1))) != 0;
}

void cInputState::ClearDirection() {
  dirFlags = 0;
  dirCode = 5;
}

void cInputState::ClearButtons() { buttons = 0; }

void cInputState::ClearHistories() {
  for (auto& ring : recentRings) ring.fill({});
  ringHead = {0, 0};
  for (auto& h : dirHistory) h.fill({});
  for (auto& h : buttonHistory) h.fill({});
}

void cInputState::UpdateHistories() {
  UpdateRings();
  UpdateRunHistories();
}

void cInputState::UpdateRings() {
  const int16_t values[2] = {static_cast<int16_t>(dirFlags), static_cast<int16_t>(buttons)};
  for (int c = 0; c < 2; ++c) {
    cInputRing& ring = recentRings[static_cast<size_t>(c)];
    int& head = ringHead[static_cast<size_t>(c)];
    // ringHead is a public field, so a bad index is put back before it is used.
    if (head < 0 || head >= INPUT_RING_SIZE) head = 0;
    INPUTRING_ENTRY& e = ring[static_cast<size_t>(head)];
    if (e.value == values[c]) {
      Grow(e.frames);
    } else {
      // When the very first frame is not 0, slot 0 is left behind with 0 frames, which
      // ValueFramesAgo takes as the end of the record.
      head = (head + 1) % INPUT_RING_SIZE;
      ring[static_cast<size_t>(head)] = {values[c], 1};
    }
  }
}

void cInputState::UpdateRunHistories() {
  for (int p = 0; p < INPUT_DIR_PATTERNS; ++p) PushRun(dirHistory[static_cast<size_t>(p)], DirPatternTest(p, dirFlags));
  for (int p = 0; p < INPUT_BUTTON_PATTERNS; ++p)
    PushRun(buttonHistory[static_cast<size_t>(p)], ButtonPatternTest(p, buttons));
}

int cInputState::ValueFramesAgo(int channel, int k) const {
  if (channel < 0 || channel > 1 || k < 0) return 0;
  const cInputRing& ring = recentRings[static_cast<size_t>(channel)];
  int idx = ringHead[static_cast<size_t>(channel)];
  if (idx < 0 || idx >= INPUT_RING_SIZE) return 0;
  // Frames still to go back. With a newest run of value 2 for 3 frames and before it value 1 for
  // 5, k = 4 leaves 1 after the first run and returns 1.
  long long left = k;
  // Each step skips one whole run; the ring holds at most 32 of them.
  for (int step = 0; step < INPUT_RING_SIZE; ++step) {
    const INPUTRING_ENTRY& e = ring[static_cast<size_t>(idx)];
    if (e.frames <= 0) return 0;  // before the first recorded frame
    if (left < e.frames) return e.value;
    left -= e.frames;
    idx = (idx + INPUT_RING_SIZE - 1) % INPUT_RING_SIZE;
  }
  return 0;
}

// Reads the run histories, not dirFlags, so it is only as fresh as the last UpdateRunHistories.
// Pattern 9 comes last, so a single direction or diagonal is reported as itself.
int cInputState::CurrentDirPattern() const {
  for (int p = 0; p < INPUT_DIR_PATTERNS; ++p)
    if (dirHistory[static_cast<size_t>(p)][0].pressed) return p;
  return 0;
}

void cInputState::MenuRepeat() {
  // The unfiltered direction is stored before the filter clears bits. Storing the filtered one
  // would make a held direction look newly pressed in the next frame.
  const uint16_t prev = dirNibbles & 15;
  dirNibbles = static_cast<uint16_t>((dirNibbles << 4) | (dirFlags & 15));
  const int interval = repeatInterval > 0 ? repeatInterval : 1;
  auto filter = [&](uint16_t bits, int& counter) {
    if ((dirFlags & bits) != (prev & bits)) {
      counter = 0;
      return;
    }
    // Counting wraps by whole intervals so a direction held for ever keeps repeating.
    if (counter >= INT_MAX - interval) counter -= interval * ((INT_MAX / 2) / interval);
    // The counter is 0 in the frame of the press. With delay 18 and interval 6, the direction
    // passes again at 18, 24 and 30; with delay 20 the first repeat would wait for 24, the next
    // multiple of 6. Each axis has its own counter.
    ++counter;
    if (!(counter >= repeatDelay && counter % interval == 0)) dirFlags = static_cast<uint16_t>(dirFlags & ~bits);
  };
  filter(DIR_LEFT | DIR_RIGHT, hRepeat);
  filter(DIR_UP | DIR_DOWN, vRepeat);
}

void cInputState::OneShotButtons(uint16_t mask) {
  const uint16_t m = mask ? mask : 0xFF;
  const uint16_t down = buttons & m;
  if (down == 0) {
    buttonLatch = 0;
    return;
  }
  if (buttonLatch) {
    buttons = static_cast<uint16_t>(buttons & ~m);
    return;
  }
  // The first masked button down passes and latches; any other masked one is dropped.
  const uint16_t first = static_cast<uint16_t>(down & (~down + 1));
  buttons = static_cast<uint16_t>((buttons & ~m) | first);
  buttonLatch = 1;
}

}  // namespace k4
