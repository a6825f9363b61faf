// Small stages built in memory and a stage scene to run them, with the flow
// runtime replaced by a few test rules (walk and jump on keys).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/config.h"
#include "base/fade.h"
#include "base/frame_hooks.h"
#include "base/frame_timer.h"
#include "base/log.h"
#include "base/msgqueue.h"
#include "base/scene.h"
#include "base/shell.h"
#include "data/stage.h"
#include "input/input_devices.h"
#include "input/replay.h"
#include "data/game_record.h"
#include "data/system_settings.h"
#include "stage/flow_bridge.h"
#include "stage/stage.h"
#include "stage/stage_options.h"
#include "stage/state_log.h"

namespace k4test {

// Builds a stage from rows of text and runs it frame by frame without a real clock or player.
// SetUp resets the engine's global state, then installs a fake clock, a sound recorder and the
// test flows. A test passes MakeStage's data to Start, which must come before Frame or RunUntil
// because both use the stage it creates. Keys given to Frame go into the player 1 input, which the
// flow callback reads back during Update.
inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Map legend: '#' solid, 'X' deadly, 'H' hero, 'E' walking enemy (force 1),
// 'B' block chara, 'F' flying enemy, '.' empty.
inline k4::cStageData MakeStage(const std::vector<std::string>& rows, int hitLevel = 1, double gravity = 1.0) {
  // The first row sets the width for the whole map, so each later row must be at least as long.
  k4::cStageData s;
  s.nHeight = static_cast<int>(rows.size());
  s.nWidth = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  s.nHitLevel = hitLevel;
  s.dGravity = gravity;
  s.nFrameRate = 60;
  // The last cells are inclusive: a map of 20 × 15 gives 19 and 14.
  s.nXLast = s.nWidth - 1;
  s.nYLast = s.nHeight - 1;
  s.nHeroCellWWalk = 16;
  s.nHeroCellHWalk = 24;
  s.nHeroCellWFly = 16;
  s.nHeroCellHFly = 16;
  s.nCharaCellWWalk = 16;
  s.nCharaCellHWalk = 30;
  s.nCharaCellWFly = 16;
  s.nCharaCellHFly = 30;
  for (int y = 0; y < s.nHeight; ++y) {
    for (int x = 0; x < s.nWidth; ++x) {
      char ch = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      if (ch == '#' || ch == 'X') {
        k4::cBlockData b;
        b.nX = static_cast<int16_t>(x);
        b.nY = static_cast<int16_t>(y);
        b.nGraphic = 1;
        b.nProperty = ch == '#' ? 1 : 2;
        b.nPassForce = 255;
        s.vBlocks.push_back(b);
      } else if (ch == 'H' || ch == 'E' || ch == 'B' || ch == 'F') {
        k4::cCharaData c;
        c.nX = static_cast<int16_t>(x);
        c.nY = static_cast<int16_t>(y);
        c.nOperator = ch == 'H' ? 0 : 1;
        c.nForce = ch == 'H' ? 0 : 1;
        c.nMaxHP = 10;
        c.nScale = 1;
        c.nWakeRange = 3;
        c.bBlockChara = ch == 'B';
        c.nFlying = ch == 'F' ? 2 : 0;
        s.vCharas.push_back(c);
      }
    }
  }
  s.Normalise();
  return s;
}

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files. A
    // parameterised test has a slash in its name, which makes a nested folder, hence
    // create_directories.
    m_dir = std::filesystem::temp_directory_path() /
            ("k4stage_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    k4::ResetShell();
    k4::ResetLog();
    k4::ResetConfig();
    k4::ResetFrameHooks();
    k4::ResetFrameTimers();
    k4::ResetFades();
    k4::ResetSceneManager();
    k4::ResetInput();
    k4::ResetReplay();
    k4::ResetGameRecord();
    k4::ResetSystemSettings();
    // The global keeps a pointer to a member of this fixture, so TearDown must clear it before the
    // fixture goes.
    k4::SetClock(&m_clock);
    k4::g_shell.bWindowAlive = 1;
    k4::g_run.bHeadless = true;
    k4::ReportCreate((m_dir / "Report_Game.txt").c_str());
    k4::g_systemSettings.bReplayRecording = 0;
    k4::g_stageOptions = k4::cStageOptions{};
    k4::g_stageOptions.bSeedGiven = true;
    k4::g_stageOptions.nSeed = 1;
    k4::g_stageHooks = k4::cStageHooks{};
    k4::g_stageHooks.playSound = [this](k4::cStage&, int se) { sounds.push_back(se); };
    k4::g_bStageFromCommandLine = false;
    k4::g_flowBridge = k4::cFlowBridge{};
    InstallTestFlows();
    k4::g_SceneManager.nPlayMode = 2;
    k4::g_SceneManager.nTitleChoice = 3;
    k4::g_gameRecord.nLives = 3;
    k4::g_gameRecord.nLivesAtStart = 3;
  }
  void TearDown() override {
    // The stage goes first, while the bridge, hooks and scene manager it ran with are still in
    // place.
    stage.reset();
    k4::g_flowBridge = k4::cFlowBridge{};
    k4::g_stageHooks = k4::cStageHooks{};
    k4::ResetSceneManager();
    k4::SetClock(nullptr);
    k4::ResetLog();
    k4::ResetShell();
    std::filesystem::remove_all(m_dir);
  }

  // The test rules standing in for flows: the hero walks at walkSpeed px/frame
  // on the direction keys and jumps jumpHbl on button 1; extra runs after that.
  void InstallTestFlows() {
    k4::g_flowBridge.stepFlows = [this](k4::cChara& c, int) -> int {
      k4::cStage& s = *k4::g_pCurStage;
      if (c.IsHero()) {
        const k4::cInputState& in = k4::Player1Input();
        // The speed is split by s.dn: at 3 px and a dn of 4, one call adds 0.75. With both keys
        // held the two changes cancel out and the hero ends facing left.
        if (in.dirFlags & k4::DIR_RIGHT) { c.vx += walkSpeed / s.dn; c.direction = 1; }
        if (in.dirFlags & k4::DIR_LEFT) { c.vx -= walkSpeed / s.dn; c.direction = 0; }
        if (in.buttons & 1) {
          k4::cJumpRequest j;
          j.height = jumpHbl;
          j.startSubStep = s.subStepTotal;
          c.JumpRequest(j);
        }
      }
      // Runs before the hp check, so a chara whose hp it brings to 0 is reported dead in the same
      // call.
      if (extra) extra(c);
      return c.hp <= 0;
    };
  }

  // Builds the scene on a stage and goes straight to play.
  k4::cStage& Start(const k4::cStageData& data) {
    k4::g_stageData = data;
    // Assignment alone would build the new stage before destroying the old one, leaving two alive
    // at once.
    stage.reset();
    stage = std::make_unique<k4::cStage>();
    k4::g_SceneManager.nPrevScene = k4::SCENE_TITLE;
    stage->Setup();
    stage->phase = k4::PHASE_PLAY;
    return *stage;
  }
  // One frame of the scene, with the keys held.
  void Frame(uint16_t dirs = 0, uint16_t buttons = 0) {
    k4::cInputState& in = k4::Player1Input();
    in.dirFlags = dirs;
    in.buttons = buttons;
    // Derived from the same flags so that both forms of the direction agree.
    in.dirCode = k4::DirCodeFromFlags(dirs);
    ++k4::g_SceneManager.nFrameCount;
    stage->Update();
  }
  // Runs frames until the predicate holds (at most limit); true when it did.
  bool RunUntil(const std::function<bool()>& pred, int limit, uint16_t dirs = 0, uint16_t buttons = 0) {
    // The predicate is tested before each frame, so one that already holds runs none. A limit of 3
    // allows three frames and four tests, the last one seeing the final frame's result.
    for (int i = 0; i < limit; ++i) {
      if (pred()) return true;
      Frame(dirs, buttons);
    }
    return pred();
  }
  bool Closed() {
    k4::MSG m;
    bool found = false;
    // Reads the queue until it is empty, so the messages are used up and a second call in a row
    // returns false.
    while (k4::MainQueue().Peek(m))
      if (m.message == k4::WM_CLOSE) found = true;
    return found;
  }
  std::string Report() const { return ReadAll(m_dir / "Report_Game.txt"); }

  std::filesystem::path m_dir;
  k4::cFakeClock m_clock;
  std::unique_ptr<k4::cStage> stage;
  std::vector<int> sounds;
  // The callback reads walkSpeed, jumpHbl and extra through the fixture on each call, so a test
  // may change them between frames.
  double walkSpeed = 3.0;
  int jumpHbl = 4;
  std::function<void(k4::cChara&)> extra;
};

}  // namespace k4test
