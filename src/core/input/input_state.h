// The input record of one player: this frame's direction and buttons, the
// short-term histories that key conditions and menus look at, the menu filters
// (key repeat, one-shot buttons) and the joystick poll state.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace k4 {

// Direction bits of dirFlags.
constexpr uint16_t DIR_LEFT = 1;
constexpr uint16_t DIR_RIGHT = 2;
constexpr uint16_t DIR_UP = 4;
constexpr uint16_t DIR_DOWN = 8;

constexpr int INPUT_RING_SIZE = 32;
constexpr int INPUT_HISTORY_RUNS = 32;
constexpr int INPUT_DIR_PATTERNS = 10;    // none, 4 directions, 4 diagonals, any
constexpr int INPUT_BUTTON_PATTERNS = 9;  // no button, buttons 1..8
constexpr int INPUT_BUTTONS = 8;

// Channels of the two rings.
constexpr int RING_DIR = 0;
constexpr int RING_BUTTONS = 1;

// One entry of a ring: a value and how many frames in a row it was current.
struct INPUTRING_ENTRY {
  int16_t value = 0;
  int32_t frames = 0;
  bool operator==(const INPUTRING_ENTRY&) const = default;
};

// One run of a history: pressed or not, for how many frames.
struct INPUTRUN {
  int32_t pressed = 0;
  int32_t frames = 0;
  bool operator==(const INPUTRUN&) const = default;
};

using cInputRing = std::array<INPUTRING_ENTRY, INPUT_RING_SIZE>;
using cInputHistory = std::array<INPUTRUN, INPUT_HISTORY_RUNS>;  // [0] is the newest run

class cInputState {
 public:
  uint16_t dirFlags = 0;    // 1 left, 2 right, 4 up, 8 down
  uint16_t buttons = 0;     // bit i = button i + 1
  uint16_t dirNibbles = 0;  // low nibble this frame, next nibble the frame before (menus)
  std::array<cInputRing, 2> recentRings{};
  std::array<int, 2> ringHead{};
  std::array<cInputHistory, INPUT_DIR_PATTERNS> dirHistory{};
  std::array<cInputHistory, INPUT_BUTTON_PATTERNS> buttonHistory{};
  int dirCode = 5;  // keypad layout: 5 neutral, 4 left, 6 right, 2 up, 8 down ...
  int hRepeat = 0, vRepeat = 0;
  int repeatDelay = 18, repeatInterval = 6;
  int buttonLatch = 0;
  std::array<uint16_t, INPUT_BUTTONS> joyButtonMask{1, 2, 4, 8, 16, 32, 64, 128};
  int joyOk = 0;
  int joyRetry = 0;

  // dirFlags = 0, dirCode = 5.
  void ClearDirection();
  // buttons = 0.
  void ClearButtons();
  // Rings and run histories back to empty (a new stage, the replay player).
  void ClearHistories();
  // Once per play frame: the rings, then the run histories.
  void UpdateHistories();
  void UpdateRings();
  void UpdateRunHistories();

  // Value of a ring channel (RING_DIR / RING_BUTTONS) k frames ago (k = 0: now).
  // 0 when the ring does not reach back that far.
  int ValueFramesAgo(int channel, int k) const;
  // The first of the direction patterns 0..9 whose newest run is pressed (0 if none).
  int CurrentDirPattern() const;

  // Menu key repeat: a held direction passes in its first frame, again after
  // repeatDelay frames and then every repeatInterval frames.
  void MenuRepeat();
  // One-shot buttons for the buttons in mask (0 = all eight): a press counts in
  // one frame only; another button pressed while one is held is ignored until
  // all are released.
  void OneShotButtons(uint16_t mask);
};

// Keypad-style direction code of a set of direction bits. Opposite directions
// held together cancel out (the keyboard reader gives the same code).
int DirCodeFromFlags(uint16_t dirFlags);
// Whether direction pattern p (0..9) / button pattern p (0..8) holds for a value.
bool DirPatternTest(int pattern, uint16_t dirFlags);
bool ButtonPatternTest(int pattern, uint16_t buttons);

}  // namespace k4
