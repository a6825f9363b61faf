/*
 * Keeps a list of open SDL pads together with a ready-made reading of each, so that a reader
 * copies a snapshot and never calls SDL itself. Device events arrive through the handler hooked
 * into g_pfnExtraEvent; they open or drop a pad, or rebuild the readings. PlatformJoyGetPosEx, set
 * as the joystick source, then hands out a reading by list position. The list is shared between
 * threads, and g_padMutex is held wherever it is touched.
 */
#include <mutex>
#include <vector>

#include "base/log.h"
#include "platform/input_platform.h"
#include "platform/sdl_host.h"

namespace k4 {

namespace {

// At most one of the two handles is set: Open tries the raw device only when there is no
// controller.
struct cPad {
  SDL_JoystickID id = -1;
  SDL_GameController* controller = nullptr;  // a known game pad: its standard layout
  SDL_Joystick* joystick = nullptr;          // otherwise the raw device
  JOYINFOEX state;
};

// Written on the main thread (events), read on the game thread (readers).
std::mutex g_padMutex;
// The position in this list is the joystick number readers use, so taking out pad 0 of three turns
// pads 1 and 2 into 0 and 1.
std::vector<cPad> g_pads;
bool g_bStarted = false;
bool g_bHandlerInstalled = false;  // once per process: the handler chain is not undone

// About half of a trigger's travel, which SDL reports as 0 to 32767.
constexpr int16_t kTriggerDown = 16384;

// Builds the reading in a local and stores it whole at the end. The caller holds g_padMutex.
void Refresh(cPad& p) {
  JOYINFOEX s;
  if (p.controller) {
    SDL_GameController* c = p.controller;
    s.dwXpos = JoyAxisToPos(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    s.dwYpos = JoyAxisToPos(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    // The pad's cross moves like the stick pushed all the way.
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) s.dwXpos = 0;
    else if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) s.dwXpos = 65535;
    // Tested apart from left and right, so a diagonal works: up and left together give 0, 0.
    if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) s.dwYpos = 0;
    else if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) s.dwYpos = 65535;
    // Buttons 1.. in the order of the usual pad numbering.
    static const SDL_GameControllerButton kOrder[] = {
        SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
    };
    // A gets bit 0 and the eleventh entry, GUIDE, gets 1 << 10. The loop leaves bit at 1 << 11, so
    // the triggers follow as 2048 and 4096. Reordering the table renumbers the buttons.
    uint32_t bit = 1;
    for (SDL_GameControllerButton b : kOrder) {
      if (SDL_GameControllerGetButton(c, b)) s.dwButtons |= bit;
      bit <<= 1;
    }
    if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= kTriggerDown) s.dwButtons |= bit;
    if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= kTriggerDown) s.dwButtons |= bit << 1;
  } else if (p.joystick) {
    SDL_Joystick* j = p.joystick;
    if (SDL_JoystickNumAxes(j) >= 1) s.dwXpos = JoyAxisToPos(SDL_JoystickGetAxis(j, 0));
    if (SDL_JoystickNumAxes(j) >= 2) s.dwYpos = JoyAxisToPos(SDL_JoystickGetAxis(j, 1));
    // The first hat overrides the axes, as the cross does on a game pad.
    if (SDL_JoystickNumHats(j) >= 1) {
      const Uint8 hat = SDL_JoystickGetHat(j, 0);
      if (hat & SDL_HAT_LEFT) s.dwXpos = 0;
      else if (hat & SDL_HAT_RIGHT) s.dwXpos = 65535;
      if (hat & SDL_HAT_UP) s.dwYpos = 0;
      else if (hat & SDL_HAT_DOWN) s.dwYpos = 65535;
    }
    const int n = SDL_JoystickNumButtons(j);
    // The mask has 32 bits, so later buttons are left out.
    for (int b = 0; b < n && b < 32; ++b)
      if (SDL_JoystickGetButton(j, b)) s.dwButtons |= 1u << b;
  }
  p.state = s;
}

void Open(int deviceIndex) {
  // A device index can shift as devices come and go; the instance id stays with the device while
  // it is connected, so the list is keyed by it.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  std::lock_guard<std::mutex> lock(g_padMutex);
  for (const cPad& p : g_pads)
    if (p.id == id) return;  // already open (announced twice)
  cPad p;
  if (SDL_IsGameController(deviceIndex)) p.controller = SDL_GameControllerOpen(deviceIndex);
  if (!p.controller) p.joystick = SDL_JoystickOpen(deviceIndex);
  if (!p.controller && !p.joystick) {
    ReportLog("Joystick : %s", SDL_GetError());
    return;
  }
  p.id = p.controller ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p.controller))
                      : SDL_JoystickInstanceID(p.joystick);
  // Read before the pad joins the list, so the first reader gets a real position without waiting
  // for an event.
  Refresh(p);
  const char* name = p.controller ? SDL_GameControllerName(p.controller) : SDL_JoystickName(p.joystick);
  ReportLog("Joystick %d : %s", static_cast<int>(g_pads.size()), name ? name : "?");
  g_pads.push_back(p);
}

void Close(cPad& p) {
  if (p.controller) SDL_GameControllerClose(p.controller);
  else if (p.joystick) SDL_JoystickClose(p.joystick);
  p.controller = nullptr;
  p.joystick = nullptr;
}

// An id that is not in the list is ignored.
void Remove(SDL_JoystickID id) {
  std::lock_guard<std::mutex> lock(g_padMutex);
  for (size_t i = 0; i < g_pads.size(); ++i)
    if (g_pads[i].id == id) {
      Close(g_pads[i]);
      g_pads.erase(g_pads.begin() + static_cast<long>(i));
      return;
    }
}

void RefreshAll() {
  std::lock_guard<std::mutex> lock(g_padMutex);
  for (cPad& p : g_pads) Refresh(p);
}

}  // namespace

// -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
uint32_t JoyAxisToPos(int16_t axis) { return static_cast<uint32_t>(static_cast<int32_t>(axis) + 32768); }

void InputPlatformEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_JOYDEVICEADDED:
      // Here which is a device index; in the removed event below it is an instance id.
      Open(e.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      Remove(e.jdevice.which);
      break;
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEREMAPPED:
      RefreshAll();
      break;
    default:
      break;
  }
}

int ConnectedJoystickCount() {
  std::lock_guard<std::mutex> lock(g_padMutex);
  return static_cast<int>(g_pads.size());
}

bool PlatformJoyGetPosEx(int joystick, JOYINFOEX& info) {
  std::lock_guard<std::mutex> lock(g_padMutex);
  // For an absent pad info is left untouched.
  if (joystick < 0 || static_cast<size_t>(joystick) >= g_pads.size()) return false;
  info = g_pads[static_cast<size_t>(joystick)].state;
  return true;
}

bool InputInstallPlatform() {
  if (!g_bStarted) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
      ReportLog("Joystick : %s", SDL_GetError());
      return false;
    }
    g_bStarted = true;
  }
  if (!g_bHandlerInstalled) {
    g_bHandlerInstalled = true;
    auto previous = g_pfnExtraEvent;
    g_pfnExtraEvent = [previous](const SDL_Event& e) {
      // The handler stays hooked after a shutdown; this test keeps it idle until the next
      // successful install.
      if (g_bStarted) InputPlatformEvent(e);
      if (previous) previous(e);
    };
  }
  // Devices already connected: their added events may have gone before the
  // handler was in place; Open ignores the ones it already has.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) Open(i);
  SetJoystickSource(PlatformJoyGetPosEx);
  return true;
}

void InputShutdownPlatform() {
  // The source goes first, and a reader still on its way in finds an empty list and gets false.
  // The devices must be closed before SDL's subsystems stop.
  SetJoystickSource(nullptr);
  {
    std::lock_guard<std::mutex> lock(g_padMutex);
    for (cPad& p : g_pads) Close(p);
    g_pads.clear();
  }
  if (g_bStarted) {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    g_bStarted = false;
  }
}

}  // namespace k4
