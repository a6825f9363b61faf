// Threads, the close sequence and the requests between the game thread and
// the main thread.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/game.h"
#include "base/frame_hooks.h"
#include "app/init_steps.h"
#include "base/config.h"
#include "base/sjis.h"
#include "base/thread.h"
#include "fixture.h"
#include "ui/dialog.h"

using namespace k4;
using namespace std::chrono_literals;

namespace {

class ShellThreadTest : public k4test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetClock(nullptr);  // real time: threads sleep for real
    MarkMainThread();
  }
  void TearDown() override {
    thPause.Exit();
    thGame.Exit();
    g_pfnStageQuit = nullptr;
    ShellTest::TearDown();
  }
};

// A thread loop that ends on its quit request, as every loop of the game does.
uint32_t PollingLoop(void*) {
  for (;;) {
    MSG m;
    if (cThread::PeekThreadMessage(m) && m.message == WM_QUIT) return 1;
    std::this_thread::sleep_for(1ms);
  }
}

TEST_F(ShellThreadTest, ExitEndsACooperativeThreadQuickly) {
  cThread t;
  ASSERT_TRUE(t.Start(PollingLoop));
  EXPECT_FALSE(t.HasEnded());
  t.Exit();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_FALSE(t.LastExitAbandoned());
  EXPECT_LT(t.LastExitPolls(), 200);
}

TEST_F(ShellThreadTest, ExitGivesUpAfterTwoHundredPollsAndNeverHangs) {
  std::atomic<bool> release{false};
  cThread t;
  ASSERT_TRUE(t.Start([&](void*) {
    while (!release) std::this_thread::sleep_for(1ms);  // deaf to quit requests
    return 0u;
  }));
  const auto start = std::chrono::steady_clock::now();
  t.Exit();
  EXPECT_TRUE(t.LastExitAbandoned());
  EXPECT_EQ(t.LastExitPolls(), 200);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  release = true;
  std::this_thread::sleep_for(20ms);  // let the abandoned thread finish before `release` goes away
}

// A thread that waits for a helper of its own (the ranking display on the game
// thread): a close that asks the waiting thread to quit, even before the helper
// has started, ends the helper too, so neither is abandoned.
TEST_F(ShellThreadTest, AHelperEndsWithTheThreadThatWaitsForIt) {
  for (int delayMs : {0, 30}) {
    cThread helper;
    cThread waiter;
    ASSERT_TRUE(waiter.Start([&](void*) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      const std::function<bool()> callerQuit = cThread::CurrentQuitProbe();
      if (!helper.Start([&](void*) {
            while (!callerQuit() && !cThread::CurrentQuitRequested()) std::this_thread::sleep_for(1ms);
            return 0u;
          }))
        return 1u;
      helper.Wait();
      return 0u;
    }));
    if (delayMs == 0) std::this_thread::sleep_for(20ms);  // the helper runs before the close
    waiter.Exit();
    EXPECT_FALSE(waiter.LastExitAbandoned()) << "helper started " << delayMs << " ms after the waiter";
    helper.Exit();
  }
}

// The close sequence ends a thread that another thread is waiting for (the
// ranking display): both get to close it, and it is closed once.
TEST_F(ShellThreadTest, WaitAndExitFromTwoThreadsCloseItOnce) {
  for (int round = 0; round < 200; ++round) {
    cThread t;
    ASSERT_TRUE(t.Start(PollingLoop));
    std::thread waiter([&] { t.Wait(); });
    t.Exit();
    waiter.join();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_TRUE(t.HasEnded());
  }
}

TEST_F(ShellThreadTest, SuspendHoldsAThreadAtItsNextPoll) {
  std::atomic<int> polls{0};
  cThread t;
  ASSERT_TRUE(t.Start([&](void*) {
    for (;;) {
      MSG m;
      if (cThread::PeekThreadMessage(m) && m.message == WM_QUIT) return 1u;
      ++polls;
      std::this_thread::sleep_for(1ms);
    }
  }));
  // A loaded machine may start the thread late: wait (bounded) until it polls,
  // and after the resume until it polls again, instead of for fixed times.
  auto waitFor = [&](auto done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(1ms);
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return polls > 0; }));
  EXPECT_TRUE(t.Suspend());
  std::this_thread::sleep_for(5ms);
  const int held = polls;
  std::this_thread::sleep_for(20ms);
  EXPECT_LE(polls - held, 1);
  EXPECT_TRUE(t.Resume());
  EXPECT_TRUE(waitFor([&] { return polls > held + 1; }));
  t.Exit();  // Exit resumes first, so a suspended thread ends too
}

TEST_F(ShellThreadTest, CloseWhilePauseLoopRunsIsDeferredToTheStage) {
  int stageQuits = 0;
  g_pfnStageQuit = [&] { ++stageQuits; };
  ASSERT_TRUE(thPause.Start(PollingLoop));
  ASSERT_TRUE(thGame.Start(PollingLoop));

  WindowProc(WM_CLOSE, 0, 0);
  EXPECT_EQ(stageQuits, 1);
  EXPECT_TRUE(g_shell.bWindowAlive);  // the window is not destroyed yet
  EXPECT_FALSE(DrainFor(WM_QUIT));
  thPause.Wait();  // the pause loop ends on its quit request
  EXPECT_TRUE(thGame.IsRunning());

  // The game thread asks again once the pause loop is gone: now it closes.
  WindowProc(WM_CLOSE, 0, 0);
  EXPECT_FALSE(g_shell.bWindowAlive);
  EXPECT_FALSE(thGame.IsRunning());
  EXPECT_TRUE(DrainFor(WM_QUIT));
}

TEST_F(ShellThreadTest, EscapeAlwaysRequestsClose) {
  WindowProc(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(DrainFor(WM_CLOSE));
  EXPECT_NE(GetAsyncKeyState(VK_ESCAPE), 0);
  WindowProc(WM_KEYUP, VK_ESCAPE, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
  WindowProc(WM_KEYDOWN, 'Z', 0);
  EXPECT_FALSE(DrainFor(WM_CLOSE));
  EXPECT_NE(GetAsyncKeyState('Z') & 0x8000, 0);
}

TEST_F(ShellThreadTest, ServicesRunOnTheMainThreadForTheGameThread) {
  std::thread::id servedOn;
  SetServiceHandler(WM_GAME_PLAYSE, [&](uintptr_t w, intptr_t) {
    servedOn = std::this_thread::get_id();
    return static_cast<intptr_t>(w * 2);
  });
  std::atomic<intptr_t> result{-1};
  g_shell.bMainLoopRunning = 1;
  std::thread game([&] { result = SendMessage(WM_GAME_PLAYSE, 21, 0); });
  // Main thread: serve until the answer is back.
  for (int i = 0; i < 2000 && result == -1; ++i) {
    ServePendingSends();
    std::this_thread::sleep_for(1ms);
  }
  game.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(servedOn, std::this_thread::get_id());
}

TEST_F(ShellThreadTest, RequestsAreDroppedOnceTheMainThreadStopsServing) {
  g_shell.bMainLoopRunning = 0;
  std::atomic<intptr_t> result{-1};
  std::thread game([&] { result = SendMessage(WM_GAME_BGM, 1, 0); });
  game.join();
  EXPECT_EQ(result, 0);
}

TEST_F(ShellThreadTest, WholeRunClosesAfterTheRequestedFrames) {
  const char* bin = std::getenv("K4_BIN_DIR");
  std::filesystem::copy(std::filesystem::path(bin ? bin : ".") / "minimal_project", m_dir,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(m_dir);
  g_shell.szProjectDir = m_dir.string() + "/";
  g_run.bHeadless = true;
  g_run.nMaxFrames = 30;
  cEntryServices services;
  const int code = GameMain("", SW_SHOWNORMAL, services);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(code, 0);
  EXPECT_GE(g_SceneManager.nFrameCount, 30);
  const std::string report = Report();
  EXPECT_EQ(report.rfind("App : ver 722\nOS : ", 0), 0u);
  EXPECT_NE(report.find("CPU : "), std::string::npos);
  EXPECT_NE(report.find("HD Free : "), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(m_dir / "user_data" / "rpl4"));
  EXPECT_TRUE(std::filesystem::is_directory(m_dir / "data" / "stg4" / "old_ver"));
}

// "ゲーム中止" in the start dialog ends the program quietly: exit code 0, no
// Boot.dat, no failure reported.
TEST_F(ShellThreadTest, CancelInTheStartDialogEndsQuietly) {
  const char* bin = std::getenv("K4_BIN_DIR");
  std::filesystem::copy(std::filesystem::path(bin ? bin : ".") / "minimal_project", m_dir,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::ofstream(m_dir / "System.ini", std::ios::binary) << "Direct3D=2\r\nWindowMode=1\r\nExit\r\n";
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(m_dir);
  g_shell.szProjectDir = m_dir.string() + "/";
  const cRunOptions run = g_run;
  g_run.bHeadless = false;
  int shown = 0;
  ui::SetModalRunner([&](ui::cDialog& d) {
    ++shown;
    d.Handle(ui::cEvent::Key(ui::eKey::Escape));
    return true;
  });
  cEntryServices services;
  const int code = GameMain("", SW_SHOWNORMAL, services);
  ui::SetModalRunner(nullptr);
  g_run = run;
  std::filesystem::current_path(cwd);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(StartWasCancelled());
  EXPECT_FALSE(std::filesystem::exists(m_dir / "user_data" / "Boot.dat"));
}

TEST_F(ShellThreadTest, MissingFreeStageIsLoggedAndTheTitleOpens) {
  g_config.szFreeStage = (m_dir / "nothing.stg4_001").string();
  EXPECT_TRUE(InitStep_StartFreeStage());
  EXPECT_TRUE(g_config.szFreeStage.empty());
  EXPECT_EQ(g_SceneManager.nScene, SCENE_TITLE);
  const std::string line = StrPrintf(SJ("「%s」の読み込みに失敗しました！"), (m_dir / "nothing.stg4_001").c_str());
  EXPECT_NE(Report().find(line + "\n"), std::string::npos);
}

TEST_F(ShellThreadTest, VolumeLevelsMapToTheOverrideTable) {
  const int expected[11] = {-10000, -3000, -2000, -1300, -800, -500, -300, -150, -80, -30, 0};
  for (int level = 0; level <= 10; ++level) EXPECT_EQ(VolumeLevelToOverride(level), expected[level]);
}

}  // namespace
