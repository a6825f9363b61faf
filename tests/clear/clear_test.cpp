// The stage clear: run totals and extra lives, the clear phase's timing and
// registration rules, and the scene chosen afterwards, on small stages in memory
// and stage files in a temporary project.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/host.h"
#include "base/shell.h"
#include "base/winmsg.h"
#include "data/option_settings.h"
#include "data/save_files.h"
#include "base/sjis.h"
#include "modes/challenge.h"
#include "stage/clear.h"
#include "stage/stage_hud.h"
#include "stage/stage_load.h"
#include "stage/stage_fixture.h"

using namespace k4;
using namespace k4test;

namespace {

// Runs the stage clear on small stages by starting a stage, requesting its clear and stepping
// frames until the phase moves on from PHASE_CLEAR. The fixture replaces the clear services with
// hooks that count waits and registrations and answer ranking queries with a preset place. Results
// are read back from the stage and from globals such as g_gameRecord, g_SceneManager and
// g_stageData, so each case sets the values it depends on after Start and before the call under
// test. Tests about following parts also write stage files into the temporary project, because the
// scene choice depends on which files exist.
const std::vector<std::string> kRoom = {
    "..........",
    "..H.......",
    "##########",
};

constexpr int VK_F3 = 0x72;

class StageClear : public StageTest {
 protected:
  // The services are assigned a fresh value after InstallStageClear, so whatever it put in
  // g_clearServices is dropped and only the hooks set here remain.
  void SetUp() override {
    StageTest::SetUp();
    InstallStageClear();
    g_clearServices = cClearServices{};
    // Returns at once instead of running frames, so RequestClear finishes within the call. It
    // looks in the message list at that moment, which shows that the notice is added before the
    // wait and not after it.
    g_clearServices.extraLifeWait = [this](cStage& s) {
      ++waits;
      // The notice is shown and halts the game while the stage waits.
      bool notice = false;
      for (auto& m : s.hud.messageList) notice = notice || m->kind == NOTICE_EXTRA_LIFE;
      noticesDuringWaits += notice ? 1 : 0;
    };
    // Reads reach when it is called, so a test can choose the ranking place after SetUp. The same
    // place is returned for every genre and score.
    g_clearServices.rankInsertPosition = [this](int, const std::string&, int, int) { return reach; };
    g_clearServices.registerRanking = [this](cStage&) { ++registrations; };
    g_optionSettings = cOptionSettings{};
    g_shell.szProjectDir = m_dir.string() + "/";
    std::filesystem::create_directories(m_dir / "user_data" / "challenge");
  }
  // The hooks capture this, so they must be gone from the global before the fixture is destroyed.
  // F3 is released here too, because a failed ASSERT can leave a test while the key is still held.
  void TearDown() override {
    g_clearServices = cClearServices{};
    SetKeyState(VK_F3, false);
    StageTest::TearDown();
  }
  // Counts over everything gathered in sounds so far, so callers clear the list just before the
  // action they want to measure.
  int Count(int sound) const { return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound)); }
  // Runs clear-phase frames with the buttons held until the phase changes; the frames run.
  int FramesInClear(uint16_t buttons = 0, int limit = 400) {
    int n = 0;
    while (stage->phase == PHASE_CLEAR && n < limit) {
      Frame(0, buttons);
      ++n;
    }
    return n;
  }
  // A stage file of the temporary project with a hero, named by its stage name.
  void WriteStage(const std::string& relative, const std::string& name) {
    cStageData d = MakeStage(kRoom);
    d.szName = name;
    std::filesystem::create_directories((m_dir / relative).parent_path());
    ASSERT_TRUE(d.SaveToFile((m_dir / relative).c_str()));
  }

  // GoogleTest builds a new fixture for each test, but not for each row of a table, so loops over
  // cases reset the counters themselves. A reach of -1 is the value a genre keeps when it has no
  // place.
  int waits = 0, noticesDuringWaits = 0, registrations = 0, reach = -1;
};

TEST(StageClearValues, ExtraLivesNextPartFilesTimesAndBannerStrips) {
  // A life is earned for each multiple of the interval that is passed or reached: 950 to 1210 by
  // 100 gives 12 - 9 = 3, for 1000, 1100 and 1200. Reaching 100 exactly counts, an interval of 0
  // gives none, and a falling score gives 0 and not a negative number.
  struct { int before, after, e, lives; } lives[] = {
      {950, 1210, 100, 3}, {0, 99, 100, 0}, {99, 100, 100, 1}, {0, 1000, 0, 0}, {500, 400, 100, 0}};
  for (auto& c : lives) EXPECT_EQ(ExtraLivesEarned(c.before, c.after, c.e), c.lives) << c.before << "->" << c.after;

  // The stage prefix keeps its final dot, which gives way to "-2" before the extension is added. A
  // non-empty third argument names the file outright, and the part number is then ignored.
  EXPECT_EQ(NextPartFile("data\\stg4\\c01.", 2, ""), "data\\stg4\\c01-2.stg4");
  EXPECT_EQ(NextPartFile("data\\stg4\\c01.", 7, "data\\stg4\\other"), "data\\stg4\\other.stg4");

  // Times are in hundredths of a second: 123456 is 1234.56 seconds, or 20 minutes and 34.56
  // seconds. Minutes do not wrap at 99 but grow to a third digit.
  struct { int v; const char* text; } times[] = {
      {123456, "20:34.56"}, {0, "00:00.00"}, {6000, "01:00.00"}, {599999, "99:59.99"}, {600000, "100:00.00"}};
  for (auto& t : times) EXPECT_EQ(ClearTimeText(t.v), t.text);

  // The halves slide together by 96 − b and meet at 96.
  EXPECT_EQ(ClearBannerStripOffset(0, 0), -96);
  // Odd strips come from the opposite side to even ones, so strip 1 starts at +96 where strip 0
  // starts at -96. Strip 2 at 92 has 96 - 92 = 4 left to go, hence -4.
  EXPECT_EQ(ClearBannerStripOffset(1, 0), 96);
  EXPECT_EQ(ClearBannerStripOffset(2, 92), -4);
  EXPECT_EQ(ClearBannerStripOffset(3, 96), 0);
}

TEST_F(StageClear, TotalsAndExtraLives) {
  // With 950 + 260 = 1210 and an interval of 100, three multiples are passed. The 98-lives row
  // shows that the cap limits the lives but not the number of notices, sounds and waits.
  struct {
    int total, stageScore, interval, extraOn, lives;
    int livesAfter, extraSounds;
  } cases[] = {
      {950, 260, 100, 1, 3, 6, 3},                        // three notices of 30 frames
      {950, 260, 100, 1, 98, 99, 3},                      // at most 99, each still announced
      {950, 260, 100, 1, LIVES_INFINITE, LIVES_INFINITE, 0},  // infinite lives get none
      {950, 260, 0, 1, 3, 3, 0},                          // no interval
      {950, 260, 100, 0, 3, 3, 0},                        // extra lives off
      {0, 99, 100, 1, 3, 3, 0},
  };
  for (auto& c : cases) {
    cStage& s = Start(MakeStage(kRoom));
    g_systemSettings.bExtraLives = c.extraOn;
    g_systemSettings.nExtraLifeInterval = c.interval;
    cGameRecord& g = g_gameRecord;
    g.nTotalScore = c.total;
    g.nStageScore = c.stageScore;
    g.nLives = c.lives;
    g.nSumClearTime = 100;
    // Cleared after Start, so that the counts below cover the clear request alone.
    sounds.clear();
    waits = noticesDuringWaits = 0;
    s.playTime = 345;
    // Does all the booking, notices and waits before it returns, so the checks need no frame. The
    // play time of 345 is added to the 100 already summed, giving 445.
    s.RequestClear();
    EXPECT_EQ(s.phase, PHASE_CLEAR);
    EXPECT_EQ(g.nTotalScore, c.total + c.stageScore);
    EXPECT_EQ(g.nSumClearTime, 445);
    EXPECT_EQ(g.nSumTimeLeft, 0) << "no time limit: nothing booked";
    EXPECT_EQ(g.nSumHp, s.Hero().hp);
    EXPECT_EQ(g.nLives, c.livesAfter) << c.total << "+" << c.stageScore;
    EXPECT_EQ(Count(SE_EXTRA_LIFE), c.extraSounds);
    EXPECT_EQ(waits, c.extraSounds);
    EXPECT_EQ(noticesDuringWaits, c.extraSounds);
    EXPECT_TRUE(s.hud.messageList.empty()) << "the notices are removed after their waits";
    // Must be an ASSERT, since front() on an empty vector is undefined.
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.front(), SE_CLEAR);
  }
}

// The sum 2147483000 + 1000 would pass the largest 32-bit signed value by 353, so the total stops
// at 2147483647. The full limit of 120 is booked as time left because no frame runs between the
// start and the clear.
TEST_F(StageClear, TimeLeftIsBookedWithALimitAndSumsNeverWrap) {
  cStageData d = MakeStage(kRoom);
  d.bTimeLimit = 1;
  d.nTimeLimit = 120;
  cStage& s = Start(d);
  g_gameRecord.nTotalScore = 2147483000;
  g_gameRecord.nStageScore = 1000;
  s.RequestClear();
  EXPECT_EQ(g_gameRecord.nSumTimeLeft, 120);
  EXPECT_EQ(g_gameRecord.nTotalScore, 2147483647);
}

// Everything that could register is switched on: ranking mode 2, a reached place, F3 held and the
// confirm button held. The stage has a new record, yet it leaves without registering.
TEST_F(StageClear, AutoAdvanceLeavesAfterTheBannerOrAtOnceAndNeverRegisters) {
  struct { int banner; int frames; } cases[] = {{1, 51}, {0, 2}};
  for (auto& c : cases) {
    cStageData d = MakeStage(kRoom);
    d.bAutoAdvance = 1;
    d.bClearBanner = c.banner;
    // One entry per ranking genre, all set to 1, so each genre is ranked and a new record can
    // arise.
    d.vOptions = cGuardedVector<int32_t>(5, 1);
    cStage& s = Start(d);
    g_SceneManager.bRankingOn = 1;
    g_optionSettings.nRankingMode = 2;
    reach = 0;
    registrations = 0;
    SetKeyState(VK_F3, true);
    s.RequestClear();
    EXPECT_EQ(s.newRecord, 1);
    EXPECT_EQ(FramesInClear(1), c.frames) << "banner " << c.banner;
    EXPECT_EQ(s.phase, PHASE_LEAVE);
    EXPECT_EQ(registrations, 0);
    EXPECT_EQ(s.registered, 0);
    SetKeyState(VK_F3, false);
  }
}

// In modes 2 and 3 the confirming press registers and plays no decide sound. In modes 0 and 1 only
// F3 registers, and the confirming press plays the sound whether or not F3 was used.
TEST_F(StageClear, RegistrationByModeOnConfirmOrWithF3) {
  struct {
    int mode;
    bool f3;
    int registered;
    int decideSound;
  } cases[] = {
      {2, false, 1, 0},  // automatic: confirming registers
      {3, false, 1, 0},
      {0, false, 0, 1},  // manual: confirming alone leaves it unregistered
      {0, true, 1, 1},   // manual with F3 held on the result screen
      {1, true, 1, 1},
  };
  for (auto& c : cases) {
    cStageData d = MakeStage(kRoom);
    d.vOptions = cGuardedVector<int32_t>(5, 1);
    cStage& s = Start(d);
    g_SceneManager.bRankingOn = 1;
    g_optionSettings.nRankingMode = c.mode;
    reach = 3;
    registrations = 0;
    s.RequestClear();
    // The result screen: c reaches 200 at once without the banner.
    Frame();
    // These frames run with no button, which also makes the later confirm a fresh press.
    Frame();
    ASSERT_EQ(s.phase, PHASE_CLEAR);
    if (c.f3) {
      SetKeyState(VK_F3, true);
      // One frame with F3 down registers at once, before any confirm. The count checked after the
      // confirm is still 1, so a result is not registered twice.
      Frame();
      SetKeyState(VK_F3, false);
      EXPECT_EQ(registrations, 1) << "mode " << c.mode;
    }
    sounds.clear();
    Frame(0, 1);  // confirm
    EXPECT_EQ(s.phase, PHASE_LEAVE);
    EXPECT_EQ(registrations, c.registered) << "mode " << c.mode << (c.f3 ? " with F3" : "");
    EXPECT_EQ(s.registered, c.registered);
    EXPECT_EQ(Count(SE_DECIDE), c.decideSound);
  }
}

TEST_F(StageClear, ConfirmNeedsAFreshPressAfterTheResultsShow) {
  cStageData d = MakeStage(kRoom);
  d.bClearBanner = 1;
  cStage& s = Start(d);
  s.RequestClear();
  // Held from the clear on: never a fresh press.
  EXPECT_EQ(FramesInClear(1, 100), 100);
  // A frame with the button up is what turns the next one into a fresh press. The 100 held frames
  // before it outlast the banner, so the results were already showing.
  Frame(0, 0);
  Frame(0, 1);
  EXPECT_EQ(s.phase, PHASE_LEAVE);
}

// Each row picks the mode by nTitleChoice and then varies the next part. A nextPart of 0 ends the
// world even when the part 2 file exists, and a command line start replays part 1 although a next
// part is there.
TEST_F(StageClear, NextSceneByTitleChoiceAndNextPart) {
  WriteStage("data/stg4/c01-1.stg4_001", "part 1");
  struct {
    const char* name;
    int titleChoice, nextPart;
    bool secondPart, commandLine, multiPart;
    int scene, partAfter;
  } cases[] = {
      {"challenge, next part exists", 2, 2, true, false, true, SCENE_STAGE, 2},
      {"challenge, no next part", 2, 2, false, false, true, SCENE_CHALLENGE, 1},
      {"challenge, world clear", 2, 0, true, false, true, SCENE_CHALLENGE, 1},
      {"story, next part exists", 0, 2, true, false, true, SCENE_STAGE, 2},
      {"story, cleared", 1, 2, false, false, true, SCENE_WORLDMAP, 1},
      {"free from the command line", 3, 2, true, true, true, SCENE_STAGE, 1},
      {"free, single part", 3, 2, true, false, false, SCENE_STAGE, 1},
      {"free, multi-part without a next part", 3, 2, false, false, true, SCENE_TITLE, 1},
      {"free, multi-part with a next part", 3, 2, true, false, true, SCENE_STAGE, 2},
      {"replay", 4, 2, true, false, true, SCENE_STAGE, 1},
  };
  for (auto& c : cases) {
    // Files outlive a row, so part 2 is removed first; otherwise a row without a next part would
    // find the one written for an earlier row.
    std::filesystem::remove(m_dir / "data/stg4/c01-2.stg4_001");
    if (c.secondPart) WriteStage("data/stg4/c01-2.stg4_001", "part 2");
    cStage& s = Start(MakeStage(kRoom));
    s.bStartedFromCommandLine = c.commandLine;
    g_SceneManager.nTitleChoice = c.titleChoice;
    cGameRecord& g = g_gameRecord;
    // The path alone decides bMultiPart: the "-1" before the extension marks a stage with parts,
    // and "single" has none.
    if (c.multiPart) SetStagePath(g, "data\\stg4\\c01-1.stg4_001");
    else SetStagePath(g, "data\\stg4\\single.stg4_001");
    ASSERT_EQ(g.bMultiPart, c.multiPart ? 1 : 0);
    g.nStageNo = 1;
    g.nPartNo = 1;
    // Set to 1 so that the command line row can show it being reset.
    g.bEntryOverride = 1;
    g.vChallenges = cGuardedVector<cChallengeResult>(3);
    g.nChallengeOpen = 1;
    g.nTotalScore = 500;
    g.nBestTotal = 0;
    g.vStoryResults.clear();
    s.nextPart = c.nextPart;
    // A marker name: it changes to "part 2" only if the next part is really loaded into
    // g_stageData.
    g_stageData.szName = "playing";
    EXPECT_EQ(NextSceneAfterClear(s), c.scene) << c.name;
    EXPECT_EQ(g.nPartNo, c.partAfter) << c.name;
    if (c.scene == SCENE_STAGE && c.partAfter == 2) {
      EXPECT_EQ(g_stageData.szName, "part 2") << c.name;
    }
    if (c.commandLine) {
      EXPECT_EQ(g.bEntryOverride, 0) << c.name;
    }
    if (c.scene == SCENE_CHALLENGE) {
      // Stage numbers start at 1 and the list at 0, so stage 1 is entry 0. Clearing it raises the
      // open count from 1 to 2.
      EXPECT_EQ(g.vChallenges[0].bCleared, 1) << c.name;
      EXPECT_EQ(g.vChallenges[0].nBestScore, 500);
      EXPECT_EQ(g.nBestTotal, 500);
      EXPECT_EQ(g.nChallengeOpen, 2);
      // Where a backslash is not a path separator, it can end up inside the file name itself, so
      // both spellings are accepted.
      EXPECT_TRUE(std::filesystem::exists(m_dir / "user_data/challenge/Challenge.dat") ||
                  std::filesystem::exists(m_dir / "user_data\\challenge\\Challenge.dat"));
    }
    if (c.scene == SCENE_WORLDMAP) {
      ASSERT_EQ(g.vStoryResults.size(), 1);
      // The result is stored under the prefix shared by all parts, without "-1" and the revision
      // but with the dot. The clear flag, unlike the challenge list, is indexed by the stage
      // number itself.
      EXPECT_EQ(g.vStoryResults[0].szStagePath, "data\\stg4\\c01.");
      EXPECT_EQ(g.vClearFlags[1], 1);
    }
  }
}

TEST_F(StageClear, RankingIsWorkedOutOnlyWhenNoPartFollows) {
  WriteStage("data/stg4/c01-1.stg4_001", "part 1");
  for (bool follows : {true, false}) {
    std::filesystem::remove(m_dir / "data/stg4/c01-2.stg4_001");
    if (follows) WriteStage("data/stg4/c01-2.stg4_001", "part 2");
    cStageData d = MakeStage(kRoom);
    d.vOptions = cGuardedVector<int32_t>{1, 1, 0, 1, 1};  // the stage does not rank its clear time
    cStage& s = Start(d);
    g_SceneManager.nPlayMode = 1;
    g_SceneManager.nTitleChoice = 2;
    g_SceneManager.bRankingOn = 1;
    SetStagePath(g_gameRecord, "data\\stg4\\c01-1.stg4_001");
    // Must be set before the clear request, which looks for the following part while it works out
    // the ranking.
    s.nextPart = 2;
    reach = 4;
    s.RequestClear();
    // The condition groups as (follows || i == 2) ? -1 : 4. Genre 2 stays at -1 even in the last
    // part because its option is 0.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(s.rankingResult[i], follows || i == 2 ? -1 : 4) << "genre " << i << (follows ? " (a part follows)" : "");
    EXPECT_EQ(s.newRecord, follows ? 0 : 1);
  }
}

// A result of 0 continues on the map, 1 begins the next loop and 2 ends at the title. The loop
// case wipes the flags, including the one for stage 5 just cleared, while the other two keep it.
TEST_F(StageClear, StoryVariantAfterClearStartsTheNextLoopOrGoesToTheTitle) {
  struct { int after, scene, loops; } cases[] = {{0, SCENE_WORLDMAP, 0}, {1, SCENE_WORLDMAP, 1}, {2, SCENE_TITLE, 0}};
  for (auto& c : cases) {
    cStage& s = Start(MakeStage(kRoom));
    g_SceneManager.nTitleChoice = 0;
    // Captures the row by reference, so it is installed anew for each row.
    g_clearServices.playedVariantAfterClear = [&] { return c.after; };
    cGameRecord& g = g_gameRecord;
    g.bMultiPart = 0;
    g.nLoopCount = 0;
    g.nStageNo = 5;
    g.vClearFlags[3] = 1;
    g.nMapX = 30;
    s.nextPart = 0;
    EXPECT_EQ(NextSceneAfterClear(s), c.scene);
    EXPECT_EQ(g.nLoopCount, c.loops);
    if (c.after == 1) {
      EXPECT_EQ(g.vClearFlags[3], 0);
      EXPECT_EQ(g.vClearFlags[5], 0);
      EXPECT_EQ(g.vClearFlags[0], 1) << "the start stays open";
      EXPECT_NE(g.nMapX, 30);
    } else {
      EXPECT_EQ(g.vClearFlags[5], 1);
    }
  }
}

}  // namespace

namespace {

// Keeps the texts of the message boxes.
class BoxHost : public cHost {
 public:
  // Answers OK at once, so no box can block the test.
  int MessageBox(const char* text, const char*, uint32_t) override {
    texts.push_back(text);
    return IDOK;
  }
  std::vector<std::string> texts;
};

TEST_F(StageClear, StageStartRefusesDamagedAndMissingFiles) {
  BoxHost boxes;
  SetHost(&boxes);
  // From data version 174 a stage file ends with 123456789; a damaged one closes the program.
  WriteStage("data/stg4/c01-1.stg4_001", "part 1");
  const auto file = m_dir / "data/stg4/c01-1.stg4_001";
  // Only the last byte, inside the end mark, is altered; the stage contents before it stay intact.
  // The temporary stream closes at the end of its statement, so the load sees the complete file.
  std::string bytes = ReadAll(file);
  ASSERT_GE(bytes.size(), 8u);
  bytes[bytes.size() - 1] ^= 0x55;
  std::ofstream(file, std::ios::binary) << bytes;
  EXPECT_FALSE(LoadStageForPlay("data\\stg4\\c01-1.stg4", true));
  EXPECT_NE(Report().find(SJ("が破損しています！")), std::string::npos);
  EXPECT_TRUE(Closed());

  // No revision at all: refused without a message; the challenge list sounds the buzzer and says so.
  EXPECT_FALSE(LoadStageForPlay("data\\stg4\\c07-1.stg4", true));
  EXPECT_FALSE(Closed());
  boxes.texts.clear();
  // The index counts from 0, so 6 asks for stage c07.
  EXPECT_FALSE(StartChallenge(6));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], SJ("ステージファイル data\\stg4\\c07-1.stg4 が読み込めません！"));
  // The buzzer is posted as a window message, so it is looked for in the main queue and not in the
  // fixture's list of sounds.
  bool buzzer = false;
  MSG m;
  while (MainQueue().Peek(m)) buzzer = buzzer || (m.message == WM_GAME_PLAYSE && m.wParam == 3);
  EXPECT_TRUE(buzzer);
  SetHost(nullptr);
}

}  // namespace
