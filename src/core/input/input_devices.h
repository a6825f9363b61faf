// The devices behind the input records and the two readers that fill player 1's
// record once per frame: the fixed default reader (keyboard and joystick 0) and
// the reader that follows the player's key configuration.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "input/input_state.h"

namespace k4 {

struct cKeyConfig;

// Position and buttons of a joystick as joyGetPosEx reports them.
struct JOYINFOEX {
  uint32_t dwSize = 52;
  uint32_t dwFlags = 131;    // JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS
  uint32_t dwXpos = 32767;   // 0 (left) .. 65535 (right)
  uint32_t dwYpos = 32767;   // 0 (up) .. 65535 (down)
  uint32_t dwButtons = 0;    // bit i = button i + 1 of the device
};

constexpr int JOY_AXIS_LEFT = 256;    // X <= 10000
constexpr int JOY_AXIS_RIGHT = 512;   // X >= 55535
constexpr int JOY_AXIS_UP = 1024;     // Y <= 10000
constexpr int JOY_AXIS_DOWN = 2048;   // Y >= 55535
constexpr int MAX_JOYSTICKS = 8;

// What the readers ask: is a key down now; where is joystick n (false when it
// is absent or does not answer).
class cInputDevices {
 public:
  virtual ~cInputDevices() = default;
  virtual bool KeyDown(int vk);                              // GetAsyncKeyState
  virtual bool JoyGetPosEx(int joystick, JOYINFOEX& info);  // the installed joystick source
};

// The devices the readers use (defaults to the keyboard state of the shell and
// the joystick source); nullptr puts the defaults back.
cInputDevices& InputDevices();
void SetInputDevices(cInputDevices* devices);

// The joystick source of the platform layer: fills info for the n-th connected
// joystick, false when there is none. Called on the game thread.
using JoystickSource = std::function<bool(int joystick, JOYINFOEX& info)>;
void SetJoystickSource(JoystickSource source);

// Poll state of one joystick for the mapped reader.
struct cJoyPoll {
  int ok = 0;
  int retry = 0;
};

struct cDefaultReaderArgs {
  int joystick = 0;
  bool joystickOn = true;
  bool keyboardOn = true;
  int retryPeriod = 60;  // a failed poll waits 2 x this many frames
};

// The default reader (joystick first, then the keyboard for what it left unset).
void ReadDefaultInput(cInputState& s, cInputDevices& dev, const cDefaultReaderArgs& args = {});
// The mapped reader for one player: polls the configured joysticks (their poll
// state in polls), then takes each direction and button from its entry.
void ReadMappedInput(cInputState& s, const cKeyConfig& config, cInputDevices& dev,
                     std::array<cJoyPoll, MAX_JOYSTICKS>& polls, int retryPeriod = 60);

// Whether the axis code / button mask of a configuration entry is satisfied by a
// joystick reading.
bool JoyEntryDown(int code, const JOYINFOEX& info, bool axesAllowed);

// ---------------------------------------------------------------------------
// The input table: one record per player; only player 1 is read by the frame loop.

struct cInputTable {
  std::vector<cInputState> players = std::vector<cInputState>(1);
  std::array<cJoyPoll, MAX_JOYSTICKS> mappedPolls{};
};
extern cInputTable g_input;
cInputState& Player1Input();

// Start-up step "prepare the input slots": one record, key repeat 18/6.
void InputPrepareSlots();
// Start-up step "finish the input slots": histories cleared, joystick masks 1 << i.
void InputFinishSlots();
// Start-up step: reads "user_data\KeyConfig.dat" (defaults when it does not open)
// and sets the joystick masks. True when the file was read.
bool InputLoadKeyConfig();
// One frame's read of player 1 (the frame hook): the input script when one is
// loaded, else the mapped reader when the configuration says so, else the default reader.
void InputReadFrame();
// The menu filters for a menu scene: key repeat, then one-shot buttons.
void InputMenuFilter(int edgeButtons);
// Installs InputReadFrame as g_frameHooks.readInput and InputMenuFilter as g_pfnMenuInput.
void InputInstallHooks();
// Back to the state at process start (tests).
void ResetInput();

}  // namespace k4
