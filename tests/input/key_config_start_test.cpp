// The key configuration read at start: a table with its mapping flag set
// drives keyboard and pad, one whose flag is 0 is ignored even when present.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/shell.h"
#include "data/key_config.h"
#include "fake_devices.h"
#include "input/input_devices.h"
#include "input/input_state.h"

using namespace k4;
using namespace k4test;

namespace {

// Runs the start-up of the key configuration against a temporary project directory and a set of
// fake devices. A case writes a table file or leaves it out, loads it, finishes the slots, sets
// the devices and reads one frame through player 1's input record. The shell, the input slots and
// g_keyConfig are global, so TearDown puts them back for the next test.
class KeyConfigAtStart : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("k4keys_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "user_data");
    g_shell.szProjectDir = dir.string() + "/";
    ResetInput();
    SetInputDevices(&devices);
    InputPrepareSlots();
  }
  void TearDown() override {
    ResetInput();
    ResetShell();
    g_keyConfig = cKeyConfig{};
    std::filesystem::remove_all(dir);
  }
  // Left on 'Q', button 1 on pad 0's button mask 4.
  void WriteTable(int mapping) {
    // Only two entries differ from the defaults: 0 is left, and 4 is button 1 because the four
    // directions come first.
    cKeyConfig k;
    k.SetDefaults();
    k.aEntry[0] = {KEYCONFIG_KEYBOARD, 'Q', 0};
    k.aEntry[4] = {0, 4, 0};
    k.bMapping = mapping;
    ASSERT_TRUE(SaveKeyConfig("user_data\\KeyConfig.dat", k));
  }
  cInputState Read() {
    InputReadFrame();
    return Player1Input();
  }
  std::filesystem::path dir;
  cFakeDevices devices;
};

TEST_F(KeyConfigAtStart, MappingFlagDecides) {
  struct Case {
    const char* name;
    int mapping;  // -1: no file
    std::set<int> keys;
    uint32_t padButtons;
    uint16_t dirs, buttons;
  } cases[] = {
      {"flag 0: Q does nothing", 0, {'Q'}, 0, 0, 0},
      {"flag 0: arrows and Z as always", 0, {VK_LEFT, 'Z'}, 0, DIR_LEFT, 1},
      {"flag 0: pad button 3 is button 3", 0, {}, 4, 0, 4},
      {"flag 1: Q is left", 1, {'Q'}, 0, DIR_LEFT, 0},
      {"flag 1: the left arrow is not", 1, {VK_LEFT}, 0, 0, 0},
      {"flag 1: pad mask 4 is button 1", 1, {}, 4, 0, 1},
      {"no file: the defaults", -1, {VK_LEFT, 'X'}, 0, DIR_LEFT, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "no file" case would otherwise find the table left by the case before it.
    std::filesystem::remove(dir / "user_data" / "KeyConfig.dat");
    if (c.mapping >= 0) WriteTable(c.mapping);
    // Loading succeeds whenever the file exists, even with flag 0; false means there was no file.
    EXPECT_EQ(c.mapping >= 0, InputLoadKeyConfig());
    InputFinishSlots();
    devices.keys = c.keys;
    devices.joyPresent = true;
    devices.joy = JOYINFOEX{};
    // 32767 lies between the limits 10000 and 55535, so the pad gives no direction that could hide
    // the arrow keys.
    devices.joy.dwXpos = devices.joy.dwYpos = 32767;
    devices.joy.dwButtons = c.padButtons;
    const cInputState s = Read();
    EXPECT_EQ(c.dirs, s.dirFlags);
    EXPECT_EQ(c.buttons, s.buttons);
  }
}

}  // namespace
