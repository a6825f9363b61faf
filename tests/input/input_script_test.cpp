// Input scripts (--input) and the frame read of player 1: script, key
// configuration file, default and mapped readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "base/shell.h"
#include "fake_devices.h"
#include "input/input_devices.h"
#include "input/input_script.h"
#include "data/key_config.h"

using namespace k4;

namespace {

// Checks the input script parser on its own, then the whole frame read of player 1. The parser
// tests step a cInputScript frame by frame through RunScript. The fixture tests write scripts or
// key configuration files to a temporary directory, hold keys on a fake keyboard and call
// InputReadFrame, which puts the result in Player1Input. InputMenuFilter then changes that same
// state in place, so it must follow the read, and values meant for play must be taken before it.
struct ScriptFrame {
  uint16_t dir, buttons;
  bool space;
};

std::vector<ScriptFrame> RunScript(cInputScript& s, int frames) {
  std::vector<ScriptFrame> out;
  for (int i = 0; i < frames; ++i) {
    // 99 is a value no script here holds, so a Next that left an output unwritten would show up,
    // even past the end, where 0 is expected.
    uint16_t d = 99, b = 99;
    std::bitset<256> keys;
    s.Next(d, b, keys);
    out.push_back({d, b, keys[0x20]});
  }
  return out;
}

// EXPECT_EQ needs this both for single frames and for whole vectors of them.
bool operator==(const ScriptFrame& a, const ScriptFrame& b) {
  return a.dir == b.dir && a.buttons == b.buttons && a.space == b.space;
}

class InputFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's files.
    // Leftovers of an earlier run are removed before the directory is made.
    m_dir = std::filesystem::temp_directory_path() /
            ("k4inputframe_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir / "user_data");
    ResetShell();
    ResetInput();
    // Scripts and the key configuration are looked up below this directory, so tests can load them
    // by relative name, such as walk.txt.
    g_shell.szProjectDir = m_dir.string() + "/";
    g_shell.bWindowAlive = 1;
    SetInputDevices(&m_dev);
    InputPrepareSlots();
    InputFinishSlots();
  }
  void TearDown() override {
    ResetInput();
    ResetShell();
    std::filesystem::remove_all(m_dir);
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    // Binary mode keeps the bytes of a key configuration file exactly as given, with no line-end
    // conversion.
    std::ofstream out(m_dir / name, std::ios::binary);
    out << bytes;
  }
  std::filesystem::path m_dir;
  k4test::cFakeDevices m_dev;
};

}  // namespace

TEST(InputScript, LinesRunForTheirFramesThenNothingIsHeld) {
  cInputScript s;
  std::string error;
  ASSERT_TRUE(s.Parse("# walk and jump\n"
                      "2 2 0\n"
                      "\n"
                      "  1\t0x2  1   # button 1\r\n"
                      "2 0 0 space\n",
                      &error))
      << error;
  // The three lines last 2 + 1 + 2 frames; comment and blank lines add none.
  EXPECT_EQ(s.TotalFrames(), 5);
  const std::vector<ScriptFrame> expect = {
      {2, 0, false}, {2, 0, false}, {2, 1, false}, {0, 0, true}, {0, 0, true}, {0, 0, false}, {0, 0, false}};
  EXPECT_EQ(RunScript(s, 7), expect);
  // Rewind goes back to the first frame even after the script has run past its end.
  s.Rewind();
  EXPECT_EQ(RunScript(s, 1).front(), expect.front());
  // An empty script (or only comments) is valid and holds nothing.
  ASSERT_TRUE(s.Parse("# nothing\n\n", &error));
  // A second Parse replaces the earlier lines, so nothing of the first script is held any more.
  EXPECT_EQ(RunScript(s, 1).front(), (ScriptFrame{0, 0, false}));
}

TEST(InputScript, BadLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"1 0 0\n0 0 0\n", "line 2: frames"},
      {"-1 0 0", "line 1: frames"},
      {"100000001 0 0", "line 1: frames"},
      {"99999999999999999999999 0 0", "line 1: frames"},
      {"1 16 0", "line 1: dirFlags"},
      {"1 0 256", "line 1: buttons"},
      {"1 0x 0", "line 1: dirFlags"},
      {"1 0 0 NOKEY", "line 1: unknown key name \"NOKEY\""},
      {"1 0 0 F13", "line 1: unknown key name"},
      {"1 0 0 VK0", "line 1: unknown key name"},
      {"1 0", "line 1: expected <frames> <dirFlags> <buttons>"},
      {"\n\n1 2 3 # ok\nrun 0 0", "line 4: frames"},
  };
  for (const Case& c : cases) {
    cInputScript s;
    std::string error;
    EXPECT_FALSE(s.Parse(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    // The first case has a valid line before the bad one, and that line is dropped too: a refused
    // script holds nothing.
    EXPECT_TRUE(s.Lines().empty());
  }
}

TEST(InputScript, KeyNames) {
  // Names match in either case and only as a whole, so SPACEBAR is not SPACE. VK takes a decimal
  // or hexadecimal number below 256. The answer for an unknown name is 0, so VK0 cannot name a
  // key.
  struct Case {
    const char* name;
    int vk;
  } cases[] = {
      {"SPACE", 0x20}, {"space", 0x20},  {"F1", 0x70},      {"f12", 0x7B},   {"ESCAPE", 0x1B}, {"Esc", 0x1B},
      {"ENTER", 0x0D}, {"RETURN", 0x0D}, {"SHIFT", 0x10},   {"CTRL", 0x11},  {"z", 'Z'},       {"7", '7'},
      {"LEFT", 0x25},  {"DOWN", 0x28},   {"NUMPAD3", 0x63}, {"VK65", 65},    {"VK0x70", 0x70}, {"F0", 0},
      {"VK256", 0},    {"", 0},          {"NUMPADX", 0},    {"SPACEBAR", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromName(c.name), c.vk) << c.name;
}

TEST_F(InputFrameTest, ScriptReplacesTheDevicesAndHoldsNamedKeys) {
  WriteFile("walk.txt", "1 5 3 SPACE F1\n1 12 0\n1 0 0 ESCAPE\n");
  std::string error;
  ASSERT_TRUE(InputScriptLoad("walk.txt", &error)) << error;
  m_dev.keys = {k4test::VK_RIGHT, 'Z'};  // the real keyboard is not read
  InputReadFrame();
  cInputState& p = Player1Input();
  EXPECT_EQ(p.dirFlags, 5);
  EXPECT_EQ(p.dirCode, 1);
  EXPECT_EQ(p.buttons, 3);
  // Keys named in the script also show in GetAsyncKeyState, so code that asks for a key directly
  // sees them as held.
  EXPECT_NE(GetAsyncKeyState(0x20), 0);
  EXPECT_NE(GetAsyncKeyState(0x70), 0);
  InputReadFrame();
  // The flags keep both opposing bits (4 | 8 = 12); only the direction code resolves them.
  EXPECT_EQ(p.dirFlags, 12);
  EXPECT_EQ(p.dirCode, 5);  // up and down cancel out
  // A named key is held for the frames of its own line only.
  EXPECT_EQ(GetAsyncKeyState(0x20), 0);
  EXPECT_EQ(GetAsyncKeyState(0x70), 0);
  InputReadFrame();  // ESCAPE: the close request, as the key gives it
  MSG m;
  // The queue is emptied completely and the flag stays set once found, so other messages around
  // the close request do not matter.
  bool close = false;
  while (MainQueue().Peek(m)) close |= m.message == WM_CLOSE;
  EXPECT_TRUE(close);
  InputReadFrame();  // over: nothing held
  EXPECT_EQ(p.dirFlags, 0);
  EXPECT_EQ(GetAsyncKeyState(0x1B), 0);

  // A failed load names its cause: the file if it cannot be opened, the line if it cannot be
  // parsed.
  EXPECT_FALSE(InputScriptLoad("missing.txt", &error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
  WriteFile("bad.txt", "1 0 0\n2 x 0\n");
  EXPECT_FALSE(InputScriptLoad("bad.txt", &error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
}

TEST_F(InputFrameTest, KeyConfigFileMissingMappingOffAndMappingOn) {
  // No file: the defaults, the default reader.
  EXPECT_FALSE(InputLoadKeyConfig());
  EXPECT_EQ(g_keyConfig.aEntry[4].nCode, 'Z');
  EXPECT_EQ(g_keyConfig.bMapping, 0);
  // The default reader passes left and right through together (1 | 2 = 3), unlike the mapped
  // reader further down.
  m_dev.keys = {k4test::VK_LEFT, k4test::VK_RIGHT};
  InputReadFrame();
  EXPECT_EQ(Player1Input().dirFlags, 3);

  // A file that moves left to Q but leaves the mapping off is ignored.
  cKeyConfig cfg;
  cfg.SetDefaults();
  cfg.aEntry[0] = {KEYCONFIG_KEYBOARD, 'Q', 0};
  auto bytes = cfg.WriteBytes();
  WriteFile("user_data/KeyConfig.dat", std::string(bytes.begin(), bytes.end()));
  // True means that the file was read, not that its keys are in use: with the mapping off, Q does
  // nothing.
  EXPECT_TRUE(InputLoadKeyConfig());
  m_dev.keys = {'Q'};
  InputReadFrame();
  EXPECT_EQ(Player1Input().dirFlags, 0);

  // The same with the mapping on: Q is left, and left + right give left only.
  cfg.bMapping = 1;
  bytes = cfg.WriteBytes();
  WriteFile("user_data/KeyConfig.dat", std::string(bytes.begin(), bytes.end()));
  // Q is still held from the step before, so only the reloaded mapping can change the result.
  EXPECT_TRUE(InputLoadKeyConfig());
  InputReadFrame();
  EXPECT_EQ(Player1Input().dirFlags, DIR_LEFT);
  m_dev.keys = {'Q', k4test::VK_RIGHT};
  InputReadFrame();
  EXPECT_EQ(Player1Input().dirFlags, DIR_LEFT);

  // A short file: what it holds, the rest zero (no buttons, no joystick, mapping off).
  WriteFile("user_data/KeyConfig.dat", std::string(reinterpret_cast<const char*>(bytes.data()), 20));
  // Twenty bytes hold entry 0 but reach neither entry 3 nor the mapping flag. That flag was 1
  // after the previous load, so reading 0 shows that the rest is cleared, not left over.
  EXPECT_TRUE(InputLoadKeyConfig());
  EXPECT_EQ(g_keyConfig.aEntry[0].nCode, 'Q');
  EXPECT_EQ(g_keyConfig.aEntry[3].nDevice, 0);
  EXPECT_EQ(g_keyConfig.bMapping, 0);
  // With no joystick buttons configured, button i falls back to joystick bit i: 1, 2, 4 and so on.
  for (int i = 0; i < INPUT_BUTTONS; ++i) EXPECT_EQ(Player1Input().joyButtonMask[static_cast<size_t>(i)], 1u << i);
}

TEST_F(InputFrameTest, MenuFilterRepeatsDirectionsAndLatchesTheEdgeButtons) {
  InputInstallHooks();
  m_dev.keys = {k4test::VK_DOWN, 'Z', 'V'};  // button 1 (edge set 3) and button 4 (held, not edge)
  std::vector<uint16_t> dirs, buttons;
  for (int i = 0; i < 3; ++i) {
    InputReadFrame();
    // The mask 3 names the buttons reported only on the frame they go down: bits 1 and 2.
    InputMenuFilter(3);
    dirs.push_back(Player1Input().dirFlags);
    buttons.push_back(Player1Input().buttons);
  }
  // The held direction shows on the first frame and then pauses; three frames are too few to reach
  // its first repeat.
  EXPECT_EQ(dirs, (std::vector<uint16_t>{DIR_DOWN, 0, 0}));
  // Z (bit 1) is in the mask and disappears after one frame, while V (bit 8) is outside it and
  // passes through as long as it is held.
  EXPECT_EQ(buttons, (std::vector<uint16_t>{1 | 8, 8, 8}));
}

TEST_F(InputFrameTest, EnterConfirmsInMenusButNotInPlay) {
  InputInstallHooks();
  // Held for three frames: one press in the menu, never a button in play.
  m_dev.keys = {0x0D};
  std::vector<uint16_t> menu, play;
  for (int i = 0; i < 3; ++i) {
    InputReadFrame();
    // Taken between read and filter, this is what play sees. Enter becomes button 1 only in the
    // filter, so it must not appear here.
    play.push_back(Player1Input().buttons);
    InputMenuFilter(3);
    menu.push_back(Player1Input().buttons);
  }
  EXPECT_EQ(play, (std::vector<uint16_t>{0, 0, 0}));
  EXPECT_EQ(menu, (std::vector<uint16_t>{1, 0, 0}));
}
