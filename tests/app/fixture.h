// Puts the shell's global state back between tests and gives each test a
// fresh folder with a report log in it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/clock.h"
#include "base/config.h"
#include "base/fade.h"
#include "base/frame_hooks.h"
#include "base/frame_timer.h"
#include "base/host.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"

namespace k4test {

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("k4app_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    k4::ResetShell();
    k4::ResetLog();
    k4::ResetConfig();
    k4::ResetFrameHooks();
    k4::ResetFrameTimers();
    k4::ResetFades();
    k4::ResetSceneManager();
    k4::SetHost(nullptr);
    k4::SetClock(&m_clock);
    k4::g_shell.bWindowAlive = 1;
    k4::ReportCreate((m_dir / "Report_Game.txt").c_str());
  }
  void TearDown() override {
    k4::ResetSceneManager();
    k4::SetClock(nullptr);
    k4::ResetLog();
    k4::ResetShell();
    std::filesystem::remove_all(m_dir);
  }
  std::string Report() const { return ReadFile(m_dir / "Report_Game.txt"); }
  // Takes every waiting message of the main queue and says whether one was `message`.
  bool DrainFor(uint32_t message) {
    bool found = false;
    k4::MSG m;
    while (k4::MainQueue().Peek(m))
      if (m.message == message) found = true;
    return found;
  }

  std::filesystem::path m_dir;
  k4::cFakeClock m_clock;
};

}  // namespace k4test
