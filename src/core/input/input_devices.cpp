/*
 * Turns joystick and keyboard state into the first player's direction and buttons. InputReadFrame
 * takes them from an active script, or else from ReadMappedInput or ReadDefaultInput as the key
 * configuration says; in menus InputMenuFilter works on that result. The readers get their devices
 * from InputDevices, so another object can be put in their place, and g_input carries the joystick
 * retry counters from frame to frame.
 */
#include "input/input_devices.h"

#include <mutex>

#include "base/frame_hooks.h"
#include "base/scene.h"
#include "base/shell.h"
#include "data/path.h"
#include "input/input_script.h"
#include "data/key_config.h"

namespace k4 {

namespace {

constexpr int VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;
constexpr int VK_RETURN = 0x0D;
constexpr int kButtonKeys[INPUT_BUTTONS] = {'Z', 'X', 'C', 'V', 'A', 'S', 'D', 'F'};

std::mutex g_sourceMutex;
JoystickSource g_joystickSource;
cInputDevices g_defaultDevices;
cInputDevices* g_pDevices = nullptr;

// One poll with the retry rule: polls when the last one answered or the wait is
// over; a failure waits 2 x period frames. True when the joystick answered now.
bool Poll(cInputDevices& dev, int joystick, int& ok, int& retry, int period, JOYINFOEX& info) {
  // With a period of 60 a failure sets retry to 120: the next 120 calls just count down and the
  // one after them polls again.
  if (ok || retry <= 0) {
    info = JOYINFOEX{};
    if (dev.JoyGetPosEx(joystick, info)) {
      ok = 1;
      return true;
    }
    ok = 0;
    retry = 2 * period;
    return false;
  }
  --retry;
  return false;
}

}  // namespace

cInputTable g_input;

bool cInputDevices::KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

bool cInputDevices::JoyGetPosEx(int joystick, JOYINFOEX& info) {
  JoystickSource source;
  {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    // The source is copied under the lock and called outside it, so a slow one does not hold up
    // SetJoystickSource and one that calls it cannot deadlock.
    source = g_joystickSource;
  }
  return source && joystick >= 0 && source(joystick, info);
}

cInputDevices& InputDevices() { return g_pDevices ? *g_pDevices : g_defaultDevices; }
// The object is not owned and must live as long as it is set; null goes back to the default
// devices.
void SetInputDevices(cInputDevices* devices) { g_pDevices = devices; }

void SetJoystickSource(JoystickSource source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_joystickSource = std::move(source);
}

void ReadDefaultInput(cInputState& s, cInputDevices& dev, const cDefaultReaderArgs& args) {
  s.dirFlags = 0;
  // Direction codes form three rows around 5: left is 4, right is 6, up takes off 3 and down adds
  // 3, so right with down is 6 + 3 = 9.
  s.dirCode = 5;
  s.buttons = 0;
  if (args.joystickOn) {
    JOYINFOEX info;
    if (Poll(dev, args.joystick, s.joyOk, s.joyRetry, args.retryPeriod, info)) {
      if (info.dwXpos <= 10000) {
        s.dirFlags = DIR_LEFT;
        s.dirCode = 4;
      } else if (info.dwXpos > 55534) {
        s.dirFlags = DIR_RIGHT;
        s.dirCode = 6;
      }
      if (info.dwYpos <= 10000) {
        s.dirFlags |= DIR_UP;
        s.dirCode -= 3;
      } else if (info.dwYpos > 55534) {
        s.dirFlags |= DIR_DOWN;
        s.dirCode += 3;
      }
      for (int i = 0; i < INPUT_BUTTONS; ++i)
        if (info.dwButtons & s.joyButtonMask[static_cast<size_t>(i)]) s.buttons |= static_cast<uint16_t>(1u << i);
    }
  }
  if (!args.keyboardOn) return;
  // The keyboard fills in what the joystick left empty, direction and buttons separately: a tilted
  // stick hides the arrow keys, but Z still counts while no joystick button is down.
  if (s.dirFlags == 0) {
    s.dirCode = 5;
    // Opposite keys cancel out in the code, 5 - 1 + 1 = 5, but both stay set in the flags.
    if (dev.KeyDown(VK_LEFT)) { s.dirFlags |= DIR_LEFT; s.dirCode -= 1; }
    if (dev.KeyDown(VK_RIGHT)) { s.dirFlags |= DIR_RIGHT; s.dirCode += 1; }
    if (dev.KeyDown(VK_UP)) { s.dirFlags |= DIR_UP; s.dirCode -= 3; }
    if (dev.KeyDown(VK_DOWN)) { s.dirFlags |= DIR_DOWN; s.dirCode += 3; }
  }
  if (s.buttons == 0)
    for (int i = 0; i < INPUT_BUTTONS; ++i)
      if (dev.KeyDown(kButtonKeys[i])) s.buttons |= static_cast<uint16_t>(1u << i);
}

bool JoyEntryDown(int code, const JOYINFOEX& info, bool axesAllowed) {
  // ReadMappedInput allows axes for directions only. For buttons the code is purely a bit mask:
  // code 4 is down when dwButtons is 6.
  if (axesAllowed) {
    if (code == JOY_AXIS_LEFT && info.dwXpos <= 10000) return true;
    if (code == JOY_AXIS_RIGHT && info.dwXpos >= 55535) return true;
    if (code == JOY_AXIS_UP && info.dwYpos <= 10000) return true;
    if (code == JOY_AXIS_DOWN && info.dwYpos >= 55535) return true;
  }
  return (info.dwButtons & static_cast<uint16_t>(code)) != 0;
}

void ReadMappedInput(cInputState& s, const cKeyConfig& config, cInputDevices& dev,
                     std::array<cJoyPoll, MAX_JOYSTICKS>& polls, int retryPeriod) {
  std::array<JOYINFOEX, MAX_JOYSTICKS> info{};
  std::array<bool, MAX_JOYSTICKS> answered{};
  const int joys = config.JoystickCount();
  // Each joystick is polled once before the entries are looked at, so they share one reading and
  // the retry wait drops once per frame, not once per entry.
  for (int j = 0; j < joys; ++j) {
    cJoyPoll& p = polls[static_cast<size_t>(j)];
    answered[static_cast<size_t>(j)] = Poll(dev, j, p.ok, p.retry, retryPeriod, info[static_cast<size_t>(j)]);
  }
  auto down = [&](int entry, bool axes) {
    const KEYCONFIGENTRY& e = config.aEntry[entry];
    if (e.nDevice == KEYCONFIG_KEYBOARD) return dev.KeyDown(e.nCode);
    // A device outside the polled joysticks never counts as pressed.
    if (e.nDevice < 0 || e.nDevice >= joys || !answered[static_cast<size_t>(e.nDevice)]) return false;
    return JoyEntryDown(e.nCode, info[static_cast<size_t>(e.nDevice)], axes);
  };
  s.dirCode = 5;
  s.dirFlags = 0;
  s.buttons = 0;
  // Entries 0 to 3 are left, right, up and down. When both of a pair are held, left and up win,
  // unlike in ReadDefaultInput.
  if (down(0, true)) { s.dirFlags |= DIR_LEFT; s.dirCode -= 1; }
  else if (down(1, true)) { s.dirFlags |= DIR_RIGHT; s.dirCode += 1; }
  if (down(2, true)) { s.dirFlags |= DIR_UP; s.dirCode -= 3; }
  else if (down(3, true)) { s.dirFlags |= DIR_DOWN; s.dirCode += 3; }
  const int nButtons = config.ButtonCount();
  for (int i = 0; i < nButtons; ++i)
    if (down(4 + i, false)) s.buttons |= static_cast<uint16_t>(1u << i);
}

cInputState& Player1Input() {
  if (g_input.players.empty()) g_input.players.resize(1);
  return g_input.players[0];
}

void InputPrepareSlots() {
  g_input.players.assign(1, cInputState{});
  g_input.mappedPolls = {};
  for (auto& p : g_input.players) {
    p.repeatDelay = 18;
    p.repeatInterval = 6;
  }
}

// Has to follow InputPrepareSlots, which replaces the slots and their masks. Button i gets bit i,
// so index 3 has mask 8.
void InputFinishSlots() {
  for (auto& p : g_input.players) {
    p.ClearHistories();
    for (int i = 0; i < INPUT_BUTTONS; ++i) p.joyButtonMask[static_cast<size_t>(i)] = static_cast<uint16_t>(1u << i);
  }
}

bool InputLoadKeyConfig() {
  const bool read = LoadKeyConfig(ResolvePath("user_data\\KeyConfig.dat").c_str());
  for (auto& p : g_input.players)
    for (int i = 0; i < INPUT_BUTTONS; ++i) p.joyButtonMask[static_cast<size_t>(i)] = static_cast<uint16_t>(1u << i);
  return read;
}

void InputReadFrame() {
  cInputState& p = Player1Input();
  if (InputScriptActive()) {
    InputScriptStep(p);
    return;
  }
  if (g_keyConfig.bMapping)
    ReadMappedInput(p, g_keyConfig, InputDevices(), g_input.mappedPolls);
  else
    ReadDefaultInput(p, InputDevices());
}

void InputMenuFilter(int edgeButtons) {
  cInputState& p = Player1Input();
  // Enter confirms in every menu, whatever the key configuration maps to button 1.
  if (InputDevices().KeyDown(VK_RETURN)) p.buttons |= 1;
  // Both filters run after Enter was added, so they treat it like a press of button 1.
  p.MenuRepeat();
  p.OneShotButtons(static_cast<uint16_t>(edgeButtons & 0xFF));
}

// After this the frame loop reaches the input code through the two hooks: the first fills the
// state, the second filters it for menus.
void InputInstallHooks() {
  g_frameHooks.readInput = InputReadFrame;
  g_pfnMenuInput = InputMenuFilter;
}

void ResetInput() {
  g_input = cInputTable{};
  g_pDevices = nullptr;
  SetJoystickSource(nullptr);
  InputScriptUnload();
}

}  // namespace k4
