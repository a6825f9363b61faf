// Frame timers and fade schedules on a fake clock.
#include "fixture.h"

using namespace k4;

namespace {

class TimingTest : public k4test::ShellTest {};

TEST_F(TimingTest, FadeInIsDoneOnTheTenthCallAndReadyAgainAtOnce) {
  std::vector<std::pair<double, bool>> draws;
  g_frameHooks.fadeDraw = [&](bool, double theta, bool first, const cFadeArgs&) { draws.emplace_back(theta, first); };
  for (int round = 0; round < 2; ++round) {
    draws.clear();
    int calls = 0;
    while (!FadeInStep(nullptr, 0, 255, 0, 0, 0, 10, nullptr, 0)) ASSERT_LT(++calls, 50);
    // The loop body does not count the call that returns true, hence the + 1. The limit of 50
    // stops a fade that never ends.
    EXPECT_EQ(calls + 1, 10) << "round " << round;
    EXPECT_TRUE(draws.front().second);
    EXPECT_EQ(draws.front().first, 0.0);
    EXPECT_EQ(draws.back().first, 90.0);
    // The angle is back at its start as soon as the fade is done, so round two needs no reset.
    EXPECT_EQ(FadeInAngle(), 0.0);
  }
}

TEST_F(TimingTest, FadeOutIsDoneOnTheTenthCallAndReadyAgainAtOnce) {
  for (int round = 0; round < 2; ++round) {
    int calls = 1;
    while (!FadeOutStep(nullptr, 0, 255, 0, 0, 0, 10, nullptr, 0)) ++calls;
    EXPECT_EQ(calls, 10);
    // A fade-out runs from 90 down, so 90 is its ready state.
    EXPECT_EQ(FadeOutAngle(), 90.0);
  }
}

TEST_F(TimingTest, FadeStepsThatDoNotDivideNinetyClampAndResetRestarts) {
  struct {
    int step;
    // Step 7 draws 0 to 84 in 13 calls, and the 14th is clamped from 91 to 90. Step 200 draws 0
    // and then 90.
    int calls;
  } cases[] = {{7, 14}, {45, 3}, {90, 2}, {200, 2}};
  for (const auto& c : cases) {
    int calls = 1;
    while (!FadeInStep(nullptr, 0, 255, 0, 0, 0, c.step, nullptr, 0)) ++calls;
    EXPECT_EQ(calls, c.calls) << "step " << c.step;
  }
  FadeOutStep(nullptr, 0, 255, 0, 0, 0, 10, nullptr, 0);
  FadeOutStep(nullptr, 0, 255, 0, 0, 0, 10, nullptr, 0);
  EXPECT_EQ(FadeOutAngle(), 70.0);
  bool first = false;
  g_frameHooks.fadeDraw = [&](bool, double, bool f, const cFadeArgs&) { first = f; };
  // The last argument of 1 restarts the fade: it draws as a first call and steps from 90 to 80,
  // not from 70 to 60.
  FadeOutStep(nullptr, 0, 255, 0, 0, 0, 10, nullptr, 1);
  EXPECT_TRUE(first);
  EXPECT_EQ(FadeOutAngle(), 80.0);
}

TEST_F(TimingTest, CountEveryIsTrueOnEveryNthCall) {
  // Mode 0 clears the counter, mode 1 counts, and mode 2 asks whether the count stands at zero.
  CountEvery(0, 0);
  EXPECT_TRUE(CountEvery(2, 0));
  std::vector<int> hits;
  for (int i = 1; i <= 12; ++i)
    if (CountEvery(1, 6)) hits.push_back(i);
  EXPECT_EQ(hits, (std::vector<int>{6, 12}));
  CountEvery(1, 6);
  EXPECT_FALSE(CountEvery(2, 0));
  CountEvery(0, 0);
  EXPECT_TRUE(CountEvery(2, 0));
}

TEST_F(TimingTest, FpsCountReportsTheFramesOfTheLastFullSecond) {
  EXPECT_EQ(FpsCount(1), 0);  // remembers the time and counts this frame
  for (int i = 0; i < 59; ++i) {
    m_clock.Advance(16);
    FpsCount(1);
  }
  m_clock.Advance(1000);  // more than 999 ms have passed
  // The 60 counted calls span only 59 * 16 = 944 ms, so no second has closed until this jump.
  EXPECT_EQ(FpsCount(1), 60);
  EXPECT_EQ(FpsCount(0), 60);
  m_clock.Advance(500);
  FpsCount(1);
  EXPECT_EQ(FpsCount(0), 60);
}

TEST_F(TimingTest, FrameWaitSimpleWaitsSixteenMillisecondsAtSixty) {
  EXPECT_TRUE(FrameWaitSimple(60));  // first call: due now
  m_clock.Advance(15);
  EXPECT_FALSE(FrameWaitSimple(60));
  m_clock.Advance(1);
  EXPECT_TRUE(FrameWaitSimple(60));
  // A rate of 0 means no waiting, even directly after a frame.
  EXPECT_TRUE(FrameWaitSimple(0));
  // A frame loop on the fake clock: 1 ms sleeps between tries.
  ResetFrameTimers();
  int frames = 0;
  const uint32_t start = m_clock.nNow;
  while (m_clock.nNow - start < 1600) {
    if (FrameWaitSimple(60))
      ++frames;
    else
      Sleep(1);
  }
  // 1000 / 60 is cut to 16 ms, so frames fall at 0, 16 and on to 1584: 1600 / 16 = 100.
  EXPECT_EQ(frames, 100);
}

TEST_F(TimingTest, FrameWaitScheduledShowsSixtyFramesASecondWithoutDrift) {
  g_config.nDirect3D = 0;
  EXPECT_TRUE(FrameWaitScheduled(60));  // inactive on the software back end
  g_config.nDirect3D = 1;
  EXPECT_TRUE(FrameWaitScheduled(0));
  int frames = 0;
  const uint32_t start = m_clock.nNow;
  while (m_clock.nNow - start < 3000) {
    if (FrameWaitScheduled(60))
      ++frames;
    else
      Sleep(1);
  }
  // 1000/60 is not whole: a 16 ms timer would give 62.5 a second (187 here); the
  // schedule keeps to 60 inside each second, restarting at its 60th frame.
  EXPECT_GE(frames, 180);
  // Three seconds at 60 give 180; the slack of 4 still excludes the 187 of a plain 16 ms timer.
  EXPECT_LE(frames, 184);
}

TEST_F(TimingTest, FrameTimeMeasuresFromFrameStart) {
  FrameStart();
  m_clock.Advance(7);
  EXPECT_EQ(FrameTime(1), 7u);
  m_clock.Advance(5);
  // Mode 0 returns the stored measurement, so it stays 7 although 12 ms have passed.
  EXPECT_EQ(FrameTime(0), 7u);
}

TEST_F(TimingTest, FpsRingAverageChangesOnlyEverySixteenFrames) {
  for (int i = 0; i < 15; ++i) EXPECT_EQ(FpsRingAdd(20), 0);
  EXPECT_EQ(FpsRingAdd(36), 21);  // (15*20 + 36) >> 4
  // The old average stands until sixteen new values are in; then it is 16 * 1 >> 4 = 1.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(FpsRingAdd(1), 21);
  EXPECT_EQ(FpsRingAdd(1), 1);
}

}  // namespace
