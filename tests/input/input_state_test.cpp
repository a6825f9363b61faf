// The input record: readers, menu filters, rings and run histories.
#include <gtest/gtest.h>

#include <vector>

#include "fake_devices.h"
#include "input/input_state.h"
#include "data/key_config.h"

using namespace k4;
using k4test::cFakeDevices;

namespace {

// Runs the menu filters over a sequence of raw frames; returns the filtered values.
std::vector<uint16_t> MenuDirections(const std::vector<uint16_t>& raw) {
  cInputState s;
  std::vector<uint16_t> out;
  for (uint16_t d : raw) {
    s.dirFlags = d;
    s.MenuRepeat();
    out.push_back(s.dirFlags);
  }
  return out;
}

}  // namespace

TEST(MenuRepeat, HeldRightPassesAtFrames1_19_25_31) {
  std::vector<uint16_t> raw(40, DIR_RIGHT);
  const auto got = MenuDirections(raw);
  std::vector<int> passed;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] & DIR_RIGHT) passed.push_back(static_cast<int>(i) + 1);
  EXPECT_EQ(passed, (std::vector<int>{1, 19, 25, 31, 37}));
}

TEST(MenuRepeat, AxesCountSeparatelyAndAChangeRestarts) {
  // Right held from frame 1; up joins at frame 10 (its own first press), right keeps its rhythm.
  std::vector<uint16_t> raw(20, DIR_RIGHT);
  for (size_t i = 9; i < raw.size(); ++i) raw[i] |= DIR_UP;
  const auto got = MenuDirections(raw);
  EXPECT_EQ(got[0], DIR_RIGHT);
  EXPECT_EQ(got[9], DIR_UP);                  // frame 10: up is new, right is held
  EXPECT_EQ(got[18], DIR_RIGHT);              // frame 19: right repeats, up held 9 frames
  // Right to left is a change: left passes at once.
  const auto turn = MenuDirections({DIR_RIGHT, DIR_RIGHT, DIR_LEFT, DIR_LEFT});
  EXPECT_EQ(turn, (std::vector<uint16_t>{DIR_RIGHT, 0, DIR_LEFT, 0}));
}

TEST(OneShotButtons, ZWhileXHeldIsNotSeenUntilBothAreReleased) {
  constexpr uint16_t Z = 1, X = 2;
  struct Step {
    uint16_t raw, expected;
  } steps[] = {
      {X, X},      // X pressed: counts once
      {X, 0},      // held
      {X | Z, 0},  // Z pressed while X held: ignored
      {Z, 0},      // X released, Z still held: still ignored
      {0, 0},      // all released
      {Z, Z},      // a new press of Z counts
      {X | Z, 0},
  };
  cInputState s;
  int frame = 0;
  for (const Step& st : steps) {
    s.buttons = st.raw;
    s.OneShotButtons(0);
    EXPECT_EQ(s.buttons, st.expected) << "frame " << frame;
    ++frame;
  }
}

TEST(OneShotButtons, OnlyMaskedButtonsAreFiltered) {
  cInputState s;
  s.buttons = 1 | 8;  // button 1 (masked) and button 4 (not in mask 3)
  s.OneShotButtons(3);
  EXPECT_EQ(s.buttons, 1 | 8);
  s.buttons = 1 | 8;
  s.OneShotButtons(3);
  EXPECT_EQ(s.buttons, 8);  // button 4 stays held, button 1 is latched
  s.buttons = 8;
  s.OneShotButtons(3);  // no masked button: the latch clears
  EXPECT_EQ(s.buttonLatch, 0);
  // Two masked buttons in one frame: only the first counts.
  s.buttons = 2 | 1;
  s.OneShotButtons(0);
  EXPECT_EQ(s.buttons, 1);
}

TEST(DefaultReader, FailedPollIsFollowedBy120FramesWithoutPolling) {
  cFakeDevices dev;
  cInputState s;
  ReadDefaultInput(s, dev);  // frame 1: fails
  EXPECT_EQ(dev.polls, 1);
  EXPECT_EQ(s.joyOk, 0);
  dev.joyPresent = true;  // plugged in meanwhile: still not polled until the wait is over
  for (int i = 0; i < 120; ++i) ReadDefaultInput(s, dev);
  EXPECT_EQ(dev.polls, 1);
  ReadDefaultInput(s, dev);  // the 121st frame after the failure
  EXPECT_EQ(dev.polls, 2);
  EXPECT_EQ(s.joyOk, 1);
  ReadDefaultInput(s, dev);  // answered: polled every frame
  EXPECT_EQ(dev.polls, 3);
}

TEST(DefaultReader, LeftAndRightOnTheKeyboard) {
  cFakeDevices dev;
  dev.keys = {k4test::VK_LEFT, k4test::VK_RIGHT};
  cInputState s;
  ReadDefaultInput(s, dev);
  s.UpdateHistories();
  EXPECT_EQ(s.dirFlags, 3);
  EXPECT_EQ(s.dirCode, 5);
  EXPECT_EQ(s.CurrentDirPattern(), 9);
  for (int p = 1; p <= 8; ++p) EXPECT_EQ(s.dirHistory[static_cast<size_t>(p)][0].pressed, 0) << "pattern " << p;
  // The direction code the replay player derives from the flags agrees.
  EXPECT_EQ(DirCodeFromFlags(s.dirFlags), s.dirCode);
}

TEST(MappedReader, LeftAndRightGiveLeftOnly) {
  cFakeDevices dev;
  dev.keys = {k4test::VK_LEFT, k4test::VK_RIGHT, k4test::VK_UP, k4test::VK_DOWN};
  cKeyConfig cfg;
  cfg.SetDefaults();
  cfg.bMapping = 1;
  std::array<cJoyPoll, MAX_JOYSTICKS> polls{};
  cInputState s;
  ReadMappedInput(s, cfg, dev, polls);
  EXPECT_EQ(s.dirFlags, DIR_LEFT | DIR_UP);
  EXPECT_EQ(s.dirCode, 1);
  dev.keys = {k4test::VK_LEFT, k4test::VK_RIGHT};
  ReadMappedInput(s, cfg, dev, polls);
  EXPECT_EQ(s.dirFlags, DIR_LEFT);
  EXPECT_EQ(s.dirCode, 4);
}

TEST(DefaultReader, JoystickThresholdsAndPriorityOverTheKeyboard) {
  struct Case {
    uint32_t x, y;
    uint16_t dir;
    int code;
  } cases[] = {
      {10000, 32767, DIR_LEFT, 4},  {10001, 32767, 0, 5},         {55534, 32767, 0, 5},
      {55535, 32767, DIR_RIGHT, 6}, {32767, 0, DIR_UP, 2},         {32767, 65535, DIR_DOWN, 8},
      {0, 0, DIR_LEFT | DIR_UP, 1}, {65535, 65535, DIR_RIGHT | DIR_DOWN, 9},
  };
  for (const Case& c : cases) {
    cFakeDevices dev;
    dev.joyPresent = true;
    dev.joy.dwXpos = c.x;
    dev.joy.dwYpos = c.y;
    cInputState s;
    ReadDefaultInput(s, dev);
    EXPECT_EQ(s.dirFlags, c.dir) << c.x << "," << c.y;
    EXPECT_EQ(s.dirCode, c.code) << c.x << "," << c.y;
  }
  // A joystick direction hides the keyboard's; a joystick button hides the keyboard's buttons.
  cFakeDevices dev;
  dev.joyPresent = true;
  dev.joy.dwXpos = 0;
  dev.joy.dwButtons = 4;  // device button 3
  dev.keys = {k4test::VK_DOWN, 'Z'};
  cInputState s;
  s.joyButtonMask[1] = 4;      // button 2 = device button 3
  s.joyButtonMask[2] = 0x100;  // button 3 moved elsewhere
  ReadDefaultInput(s, dev);
  EXPECT_EQ(s.dirFlags, DIR_LEFT);
  EXPECT_EQ(s.buttons, 2);
  // Neutral joystick without buttons: the keyboard fills both.
  dev.joy = JOYINFOEX{};
  ReadDefaultInput(s, dev);
  EXPECT_EQ(s.dirFlags, DIR_DOWN);
  EXPECT_EQ(s.dirCode, 8);
  EXPECT_EQ(s.buttons, 1);
}

TEST(MappedReader, JoystickEntriesAxesButtonsAndUnpolledDevices) {
  cFakeDevices dev;
  dev.joyPresent = true;
  dev.joy.dwXpos = 65535;
  dev.joy.dwButtons = 0x10;
  cKeyConfig cfg;
  cfg.SetDefaults();
  cfg.bMapping = 1;
  cfg.aEntry[1] = {0, JOY_AXIS_RIGHT, 0};  // right on joystick 0's X axis
  cfg.aEntry[4] = {0, 0x10, 0};            // button 1 = device button 5
  cfg.aEntry[5] = {0, JOY_AXIS_RIGHT, 0};  // axis codes do not work for buttons
  cfg.aEntry[6] = {3, 0x10, 0};            // joystick 3 is not polled (1 joystick)
  std::array<cJoyPoll, MAX_JOYSTICKS> polls{};
  cInputState s;
  ReadMappedInput(s, cfg, dev, polls);
  EXPECT_EQ(s.dirFlags, DIR_RIGHT);
  EXPECT_EQ(s.buttons, 1);
  EXPECT_EQ(dev.polls, 1);
  // Only count − 4 buttons are read.
  cfg.nCount = 5;
  dev.keys = {'X'};
  cfg.aEntry[5] = {8, 'X', 0};
  ReadMappedInput(s, cfg, dev, polls);
  EXPECT_EQ(s.buttons, 1);
  // An unplugged joystick counts as released and waits before the next poll.
  dev.joyPresent = false;
  ReadMappedInput(s, cfg, dev, polls);
  EXPECT_EQ(s.dirFlags, 0);
  EXPECT_EQ(polls[0].retry, 120);
  const int before = dev.polls;
  ReadMappedInput(s, cfg, dev, polls);
  EXPECT_EQ(dev.polls, before);
}

TEST(DirCode, FromFlags) {
  const int expected[16] = {5, 4, 6, 5, 2, 1, 3, 2, 8, 7, 9, 8, 5, 4, 6, 5};
  for (int f = 0; f < 16; ++f) EXPECT_EQ(DirCodeFromFlags(static_cast<uint16_t>(f)), expected[f]) << f;
}

TEST(Rings, ValueFramesAgoWalksBackOverWholeRuns) {
  cInputState s;
  // 3 frames of 0, 5 of right, 2 of left, then 1 of 0.
  const std::vector<std::pair<uint16_t, int>> runs = {{0, 3}, {DIR_RIGHT, 5}, {DIR_LEFT, 2}, {0, 1}};
  for (auto [v, n] : runs)
    for (int i = 0; i < n; ++i) {
      s.dirFlags = v;
      s.buttons = static_cast<uint16_t>(v * 16);
      s.UpdateHistories();
    }
  const int expect[] = {0, DIR_LEFT, DIR_LEFT, DIR_RIGHT, DIR_RIGHT, DIR_RIGHT, DIR_RIGHT, DIR_RIGHT, 0, 0, 0};
  for (int k = 0; k < 11; ++k) {
    EXPECT_EQ(s.ValueFramesAgo(RING_DIR, k), expect[k]) << k;
    EXPECT_EQ(s.ValueFramesAgo(RING_BUTTONS, k), expect[k] * 16) << k;
  }
  EXPECT_EQ(s.ValueFramesAgo(RING_DIR, 1000), 0);  // before the first frame
  EXPECT_EQ(s.ValueFramesAgo(RING_DIR, -1), 0);
  EXPECT_EQ(s.ValueFramesAgo(2, 0), 0);
}

TEST(Rings, OlderThan32RunsIsForgotten) {
  cInputState s;
  for (int i = 0; i < 40; ++i) {
    s.dirFlags = static_cast<uint16_t>(1 + (i % 2));  // alternates every frame
    s.UpdateRings();
  }
  EXPECT_EQ(s.ValueFramesAgo(RING_DIR, 31), 1);  // the oldest run still held
  EXPECT_EQ(s.ValueFramesAgo(RING_DIR, 32), 0);  // overwritten
}

TEST(RunHistories, KeepThirtyTwoRunsNewestFirst) {
  cInputState s;
  for (int i = 0; i < 82; ++i) {
    s.buttons = (i / 2) % 2 ? 1 : 0;  // button 1 in runs of two frames: 41 runs
    s.UpdateRunHistories();
  }
  const cInputHistory& b1 = s.buttonHistory[1];
  EXPECT_EQ(b1[0].pressed, 0);  // the last two frames: released
  EXPECT_EQ(b1[0].frames, 2);
  EXPECT_EQ(b1[1].pressed, 1);
  for (const INPUTRUN& r : b1) EXPECT_EQ(r.frames, 2);  // the oldest runs were dropped
  const cInputHistory& none = s.buttonHistory[0];
  EXPECT_EQ(none[0].pressed, 1);
  // A history with fewer runs than its size is filled with empty runs.
  cInputState t;
  t.dirFlags = DIR_RIGHT;
  for (int i = 0; i < 100; ++i) t.UpdateRunHistories();
  EXPECT_EQ(t.dirHistory[2][0].frames, 100);
  EXPECT_EQ(t.dirHistory[2][1].frames, 0);
  EXPECT_EQ(t.CurrentDirPattern(), 2);
  t.ClearHistories();
  EXPECT_EQ(t.CurrentDirPattern(), 0);
}
