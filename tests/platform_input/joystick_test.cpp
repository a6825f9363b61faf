// Joysticks through SDL: a virtual device plugged in, moved, pressed and pulled
// out while the readers look at it.
#include <gtest/gtest.h>

#include "input/input_devices.h"
#include "input/input_state.h"
#include "platform/input_platform.h"

using namespace k4;

namespace {

void Pump() {
  SDL_JoystickUpdate();
  SDL_Event e;
  while (SDL_PollEvent(&e)) InputPlatformEvent(e);
}

class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_TRUE(InputInstallPlatform());
    Pump();
  }
  void TearDown() override {
    InputShutdownPlatform();
    SDL_Quit();
  }
  // A plain joystick: 2 axes, 8 buttons, 1 hat. Returns its SDL handle once opened.
  SDL_Joystick* Plug(int& deviceIndex) {
    deviceIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 8, 1);
    if (deviceIndex < 0) return nullptr;
    Pump();
    return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(deviceIndex));
  }
};

}  // namespace

TEST(JoyAxis, FullRangeMapsOntoJoyGetPosExRange) {
  EXPECT_EQ(JoyAxisToPos(-32768), 0u);
  EXPECT_EQ(JoyAxisToPos(0), 32768u);
  EXPECT_EQ(JoyAxisToPos(32767), 65535u);
}

TEST_F(JoystickTest, HotPlugMovesAndPresses) {
  JOYINFOEX info;
  const int before = ConnectedJoystickCount();
  EXPECT_FALSE(PlatformJoyGetPosEx(before, info));

  int index = -1;
  SDL_Joystick* j = Plug(index);
  ASSERT_NE(j, nullptr) << SDL_GetError();
  EXPECT_EQ(ConnectedJoystickCount(), before + 1);
  ASSERT_TRUE(PlatformJoyGetPosEx(before, info));
  EXPECT_EQ(info.dwButtons, 0u);

  SDL_JoystickSetVirtualAxis(j, 0, -32768);
  SDL_JoystickSetVirtualAxis(j, 1, 32767);
  SDL_JoystickSetVirtualButton(j, 2, 1);
  Pump();
  ASSERT_TRUE(PlatformJoyGetPosEx(before, info));
  EXPECT_EQ(info.dwXpos, 0u);
  EXPECT_EQ(info.dwYpos, 65535u);
  EXPECT_EQ(info.dwButtons, 4u);

  // The hat overrides the stick.
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHT | SDL_HAT_UP);
  Pump();
  ASSERT_TRUE(PlatformJoyGetPosEx(before, info));
  EXPECT_EQ(info.dwXpos, 65535u);
  EXPECT_EQ(info.dwYpos, 0u);

  // The readers see it as joystick 0 when it is the only one.
  if (before == 0) {
    cInputState s;
    s.joyButtonMask[0] = 4;
    ReadDefaultInput(s, InputDevices());
    EXPECT_EQ(s.dirFlags, DIR_RIGHT | DIR_UP);
    EXPECT_EQ(s.buttons & 1, 1);
  }

  // Pulled out: the poll fails.
  SDL_JoystickDetachVirtual(index);
  Pump();
  EXPECT_EQ(ConnectedJoystickCount(), before);
  EXPECT_FALSE(PlatformJoyGetPosEx(before, info));
}

TEST_F(JoystickTest, DeviceNumbersFollowTheConnectionOrder) {
  const int before = ConnectedJoystickCount();
  int a = -1, b = -1;
  SDL_Joystick* ja = Plug(a);
  ASSERT_NE(ja, nullptr) << SDL_GetError();
  SDL_Joystick* jb = Plug(b);
  ASSERT_NE(jb, nullptr) << SDL_GetError();
  SDL_JoystickSetVirtualButton(jb, 0, 1);
  Pump();
  JOYINFOEX info;
  ASSERT_TRUE(PlatformJoyGetPosEx(before + 1, info));
  EXPECT_EQ(info.dwButtons, 1u);
  // The first one leaves: the second becomes device `before`.
  SDL_JoystickDetachVirtual(a);
  Pump();
  ASSERT_TRUE(PlatformJoyGetPosEx(before, info));
  EXPECT_EQ(info.dwButtons, 1u);
  EXPECT_FALSE(PlatformJoyGetPosEx(before + 1, info));
  SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
  Pump();
}
