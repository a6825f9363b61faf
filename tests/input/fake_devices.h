// Keyboard and joystick the tests control, with a count of joystick polls.
#pragma once
#include <set>

#include "input/input_devices.h"

namespace k4test {

class cFakeDevices : public k4::cInputDevices {
 public:
  std::set<int> keys;
  bool joyPresent = false;
  k4::JOYINFOEX joy;
  int polls = 0;

  bool KeyDown(int vk) override { return keys.count(vk) != 0; }
  bool JoyGetPosEx(int joystick, k4::JOYINFOEX& info) override {
    ++polls;
    if (!joyPresent || joystick != 0) return false;
    info = joy;
    return true;
  }
};

constexpr int VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;

}  // namespace k4test
