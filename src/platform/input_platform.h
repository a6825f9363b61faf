// Joysticks and game pads for the input readers: SDL's joysticks and game
// controllers presented the way joyGetPosEx reports a joystick (X and Y from 0 to
// 65535, a button bit mask, failure when the device is absent). Device n is the
// n-th connected one, in the order they were connected; pads may come and go
// while the game runs.
#pragma once
#include <SDL.h>

#include "input/input_devices.h"

namespace k4 {

// Main thread, after PlatformStartup: starts SDL's joystick and game-controller
// parts, follows device events through g_pfnExtraEvent (keeping any handler
// already installed) and installs the joystick source of the readers. False
// when SDL cannot start them (the game then runs with the keyboard alone).
bool InputInstallPlatform();
// Closes the devices and removes the joystick source (main thread, before PlatformShutdown).
void InputShutdownPlatform();

// Handles one SDL event (main thread); called by the installed event handler.
void InputPlatformEvent(const SDL_Event& e);
// How many joysticks are connected now.
int ConnectedJoystickCount();
// The reading of the n-th connected joystick; false when there is none.
bool PlatformJoyGetPosEx(int joystick, JOYINFOEX& info);

// Conversions used for both kinds of device.
uint32_t JoyAxisToPos(int16_t axis);  // -32768..32767 -> 0..65535

}  // namespace k4
