// Replays: the run-length streams, attempts, the save keys, file names, the file
// written and read back, and playback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/clock.h"
#include "base/config.h"
#include "base/host.h"
#include "base/log.h"
#include "base/sjis.h"
#include "base/winmsg.h"
#include "base/shell.h"
#include "input/input_state.h"
#include "input/input_script.h"
#include "input/replay.h"
#include "data/game_record.h"

using namespace k4;

namespace {

// Gives each test a clean replay recorder, shell, log and game record, and a project directory of
// its own. The directory name holds the process id and the test name, so tests run in parallel
// processes do not write into each other's rpl4 folder. Time comes from a fake clock that the test
// sets by hand, which makes the seeds predictable. Tests record frames into a log, then play it
// back directly or through a file and compare the result with what went in.
class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("k4input_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir / "user_data" / "rpl4");
    ResetShell();
    ResetLog();
    ResetReplay();
    ResetGameRecord();
    g_shell.szProjectDir = m_dir.string() + "/";
    ReportCreate((m_dir / "Report_Game.txt").c_str());
    SetClock(&m_clock);
  }
  void TearDown() override {
    // The clock is a member of the fixture, so the global pointer to it must go before the fixture
    // does.
    SetClock(nullptr);
    ResetReplay();
    ResetLog();
    ResetShell();
    std::filesystem::remove_all(m_dir);
  }
  // Returns the whole report file, so that a failed load can print its reason in the test message.
  std::string Report() const {
    std::ifstream in(m_dir / "Report_Game.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path m_dir;
  cFakeClock m_clock;
};

struct Frame {
  uint16_t dir, buttons;
};

// 100 frames of right with button 1 pressed twice (5 frames each).
std::vector<Frame> RightWithTwoJumps() {
  // Counted from 0, button 1 is down in frames 20 to 24 and 60 to 64. The button stream is
  // therefore 20 up, 5 down, 35 up, 5 down, 35 up, which adds up to 100.
  std::vector<Frame> f(100, Frame{DIR_RIGHT, 0});
  for (int i = 20; i < 25; ++i) f[static_cast<size_t>(i)].buttons = 1;
  for (int i = 60; i < 65; ++i) f[static_cast<size_t>(i)].buttons = 1;
  return f;
}

// Rewinds first, so the same log can be played several times in one test. The log is left at its
// end.
std::vector<Frame> PlayAll(cReplayLog& log) {
  std::vector<Frame> out;
  uint16_t d, b;
  ReplayRewind(log);
  while (ReplayNextFrame(log, d, b)) out.push_back({d, b});
  return out;
}

// Lets EXPECT_EQ compare whole vectors of frames. It has to share the namespace of Frame to be
// found from inside the library templates.
bool operator==(const Frame& a, const Frame& b) { return a.dir == b.dir && a.buttons == b.buttons; }

}  // namespace

TEST_F(ReplayTest, RunLengthStreamsStoreChangesNotFrames) {
  cReplayLog log;
  const auto frames = RightWithTwoJumps();
  for (const Frame& f : frames) ReplayRecordFrame(log, f.dir, f.buttons);
  // The direction never changes, so one run is enough; a second one is tolerated. What matters is
  // that the stream does not grow with the 100 frames.
  EXPECT_GE(log.vDirValues.size(), 1);
  EXPECT_LE(log.vDirValues.size(), 2);
  EXPECT_EQ(log.vButtonValues.size(), 5);
  EXPECT_EQ(log.vButtonRuns.raw(), (std::vector<int32_t>{20, 5, 35, 5, 35}));
  // The flag picks the stream: false for directions, true for buttons. Both must cover the same
  // number of frames, since playback stops when either one runs out.
  EXPECT_EQ(ReplayStreamFrames(log, false), 100);
  EXPECT_EQ(ReplayStreamFrames(log, true), 100);
  EXPECT_EQ(PlayAll(log), frames);
  // Played to the end: the next frame reports the end again.
  uint16_t d = 9, b = 9;
  // PlayAll has left the log at its end. A call there returns false and does not touch the
  // direction passed in, which is why d starts from 9, a value the log does not hold.
  EXPECT_FALSE(ReplayNextFrame(log, d, b));
  EXPECT_EQ(d, 9);
}

TEST_F(ReplayTest, PlaybackReproducesTheInputRecordOfLivePlay) {
  cInputState live, played;
  cReplayLog log;
  // Includes opposite directions held together (3 is left and right, 12 is up and down),
  // diagonals, a neutral frame and one pair of equal frames, so that the histories get runs longer
  // than one frame too.
  const std::vector<Frame> frames = {{3, 0}, {3, 1}, {12, 1}, {5, 0}, {0, 0}, {10, 128}, {10, 128}, {2, 3}};
  for (const Frame& f : frames) {
    live.dirFlags = f.dir;
    live.buttons = f.buttons;
    // A replay stores flags and buttons only. The direction code must be derived the same way here
    // as in playback, for example 5 (left and up) gives 1 and 10 (right and down) gives 9.
    live.dirCode = DirCodeFromFlags(f.dir);
    live.UpdateHistories();
    ReplayRecordFrame(log, live.dirFlags, live.buttons);
  }
  ReplayRewind(log);
  played.dirFlags = 15;  // stale live input is replaced
  int n = 0;
  while (ReplayPlayFrame(log, played)) ++n;
  EXPECT_EQ(n, static_cast<int>(frames.size()));
  EXPECT_EQ(played.dirFlags, 0);  // cleared at the end
  // Equal rings also show that the final call, the one that reports the end, adds no frame: the
  // last recorded frame is not neutral, so a cleared frame after it would have started a new run.
  EXPECT_EQ(played.recentRings, live.recentRings);
  EXPECT_EQ(played.ringHead, live.ringHead);
  for (int p = 0; p < INPUT_DIR_PATTERNS; ++p)
    for (int r = 0; r < INPUT_HISTORY_RUNS; ++r) {
      EXPECT_EQ(played.dirHistory[p][r].pressed, live.dirHistory[p][r].pressed);
      EXPECT_EQ(played.dirHistory[p][r].frames, live.dirHistory[p][r].frames);
    }
  EXPECT_EQ(played.CurrentDirPattern(), live.CurrentDirPattern());
}

TEST_F(ReplayTest, DamagedStreamsPlayOnlyAsFarAsTheyGo) {
  cReplayLog log;
  // Two directions but one length: only the first direction, right for 3 frames, can be played.
  // The button run of -5 counts as one frame, so the button stream ends first and playback gives a
  // single frame.
  log.vDirValues.raw() = {2, 1};
  log.vDirRuns.raw() = {3};      // a value without its length is never played
  log.vButtonValues.raw() = {0};
  log.vButtonRuns.raw() = {-5};  // a run below 1 lasts one frame
  EXPECT_EQ(PlayAll(log), (std::vector<Frame>{{2, 0}}));
  EXPECT_EQ(ReplayStreamFrames(log, false), 3);
  // Now the buttons last 10 frames and the directions still 3, so the shorter stream again sets
  // the length.
  log.vButtonRuns.raw() = {10};
  EXPECT_EQ(PlayAll(log).size(), 3u);
}

TEST_F(ReplayTest, StartAttemptRotatesLogsAndHeaders) {
  cReplayRecorder r;
  cGameRecord progress;
  progress.nLives = 3;
  // Without a fixed seed the attempt takes its seed from the clock.
  m_clock.nNow = 4242;
  EXPECT_EQ(ReplayStartAttempt(r, progress), 4242u);
  ReplayRecordFrame(r.current, DIR_LEFT, 0);
  // The header is a copy made when the attempt starts. Changing progress now must not alter the
  // first attempt's header, which is expected to keep 3 lives after it moves to previousHeader.
  progress.nLives = 2;
  ReplayFixFirstSeed(7);  // --seed applies to the next attempt only
  EXPECT_EQ(ReplayStartAttempt(r, progress), 7u);
  EXPECT_EQ(r.previous.dwSeed, 4242u);
  EXPECT_EQ(r.previous.vDirValues.size(), 1);
  EXPECT_EQ(r.previousHeader.nLives, 3);
  EXPECT_EQ(r.current.dwSeed, 7u);
  EXPECT_TRUE(r.current.vDirValues.empty());
  EXPECT_EQ(r.currentHeader.nLives, 2);
  // The fixed seed 7 was used up by the second attempt, so the third one follows the clock again.
  m_clock.nNow = 5000;
  EXPECT_EQ(ReplayStartAttempt(r, progress), 5000u);
}

TEST_F(ReplayTest, SaveKeys) {
  cReplayRecorder r;
  std::vector<int> sounds, saves;
  cReplaySaveHooks hooks;
  // The hooks record what would be played and saved. Sound 3 is the buzzer and sound 1 confirms a
  // save; save request 0 means the current attempt and 1 the previous one.
  hooks.playSound = [&](int s) { sounds.push_back(s); };
  hooks.requestSave = [&](int which) { saves.push_back(which); };
  ReplayStartAttempt(r, g_gameRecord, 1);

  // F1 in the first frame: nothing recorded yet, the buzzer (at most once per 60
  // checks while the log stays empty, e.g. in a waiting loop).
  for (int check = 0; check < 130; ++check) EXPECT_EQ(ReplaySaveCheck(r, true, false, hooks), REPLAY_SAVE_NONE);
  // 130 checks hold the first buzz and two full waits of 60 checks, which makes three buzzes.
  EXPECT_EQ(sounds, (std::vector<int>{3, 3, 3}));
  // Play goes on with F1 still held: the press that buzzed never turns into a save.
  for (int frame = 0; frame < 10; ++frame) {
    // The log is no longer empty from here on, so only the key that was never released still
    // blocks the save.
    ReplayRecordFrame(r.current, 0, 0);
    EXPECT_EQ(ReplaySaveCheck(r, true, false, hooks), REPLAY_SAVE_NONE);
  }
  EXPECT_TRUE(saves.empty());
  // Released, then pressed: saves the current attempt.
  ReplaySaveCheck(r, false, false, hooks);
  sounds.clear();
  EXPECT_EQ(ReplaySaveCheck(r, true, false, hooks), REPLAY_SAVE_HANDLED);
  EXPECT_EQ(sounds, (std::vector<int>{1}));
  EXPECT_EQ(saves, (std::vector<int>{0}));
  // Still held after the save: no second save.
  EXPECT_EQ(ReplaySaveCheck(r, true, false, hooks), REPLAY_SAVE_NONE);
  EXPECT_EQ(saves.size(), 1u);
  ReplaySaveCheck(r, false, false, hooks);
  // F2 with no previous attempt buzzes; after a new attempt it saves the previous one.
  sounds.clear();
  // The buzzer's wait is shared by both keys. Without these 60 checks the F2 press below could
  // stay silent and the expected sound would be missing.
  for (int i = 0; i < 60; ++i) ReplaySaveCheck(r, false, false, hooks);  // cool-down over
  EXPECT_EQ(ReplaySaveCheck(r, false, true, hooks), REPLAY_SAVE_NONE);
  EXPECT_EQ(sounds, (std::vector<int>{3}));
  ReplaySaveCheck(r, false, false, hooks);
  // Moves the attempt with its ten recorded frames to the previous slot. The new current log is
  // empty, yet F2 must work because it looks at the previous one.
  ReplayStartAttempt(r, g_gameRecord, 2);
  EXPECT_EQ(ReplaySaveCheck(r, false, true, hooks), REPLAY_SAVE_HANDLED);
  EXPECT_EQ(saves, (std::vector<int>{0, 1}));
}

TEST_F(ReplayTest, DefaultNames) {
  // The second argument of ReplayDefaultName answers whether a name is already taken, so the
  // naming can be tested without files.
  auto none = [](const std::string&) { return false; };
  struct Case {
    const char* current;
    const char* expected;
  } cases[] = {
      {"data\\stg4\\stage.stg4_001", "user_data\\rpl4\\stage_00.rpl4_722"},
      {"user_data\\rpl4\\stage_03.rpl4_722", "user_data\\rpl4\\stage_03_00.rpl4_722"},
      {"data/stg4.old/noext", "user_data\\rpl4\\noext_00.rpl4_722"},
      {"a.b.c", "user_data\\rpl4\\a.b_00.rpl4_722"},
      {"100%s%n.stg4_001", "user_data\\rpl4\\100%s%n_00.rpl4_722"},
  };
  // The name is what follows the last slash of either kind, cut at its last dot. A dot in a folder
  // name does not count, percent signs are kept as plain characters, and a replay of a replay gets
  // a second number: stage_03 becomes stage_03_00.
  for (const Case& c : cases) EXPECT_EQ(ReplayDefaultName(c.current, none), c.expected) << c.current;
  // 00 … 08, then 10: the second digit only goes to 8.
  int calls = 0;
  // Says "taken" to the first nine questions, which are 00 to 08; the tenth candidate is 10.
  auto firstNine = [&](const std::string&) { return ++calls <= 9; };
  EXPECT_EQ(ReplayDefaultName("stage.stg4_001", firstNine), "user_data\\rpl4\\stage_10.rpl4_722");
  // With all 9 × 9 = 81 names taken the search still ends, and returns the last candidate instead
  // of an empty name.
  auto all = [](const std::string&) { return true; };
  EXPECT_EQ(ReplayDefaultName("stage.stg4_001", all), "user_data\\rpl4\\stage_88.rpl4_722");
}

TEST_F(ReplayTest, TwoSavesFromTheSameStageProposeTheNextFreeNames) {
  ReplaySetCurrentPath("data\\stg4\\stage.stg4_001");
  cStageData stage;
  stage.nWidth = 20;
  stage.nHeight = 15;
  g_pfnReplayStageToSave = [&] { return &stage; };
  ReplayStartAttempt(g_replay, g_gameRecord, 99);
  for (const Frame& f : RightWithTwoJumps()) ReplayRecordFrame(g_replay.current, f.dir, f.buttons);
  std::vector<std::string> proposed;
  // Stands in for the question to the player. The path comes in as the proposal, and returning
  // true accepts it unchanged.
  g_pfnReplaySaveDialog = [&](std::string& path, const char*, const char*) {
    proposed.push_back(path);
    return true;
  };
  EXPECT_EQ(ReplaySaveService(0, 0), 1);
  // Nothing but the file of the first save tells the second one that 00 is taken.
  EXPECT_EQ(ReplaySaveService(0, 0), 1);
  EXPECT_EQ(proposed, (std::vector<std::string>{"user_data\\rpl4\\stage_00.rpl4_722", "user_data\\rpl4\\stage_01.rpl4_722"}));
  EXPECT_TRUE(std::filesystem::exists(m_dir / "user_data/rpl4/stage_00.rpl4_722"));
  EXPECT_TRUE(std::filesystem::exists(m_dir / "user_data/rpl4/stage_01.rpl4_722"));
  EXPECT_EQ(g_shell.bDialogOk, 1);
  EXPECT_EQ(g_shell.bDialogDone, 1);
  // A cancelled dialog writes nothing and play goes on.
  g_pfnReplaySaveDialog = [](std::string&, const char*, const char*) { return false; };
  // bDialogDone is set after a refusal as well and only says that the question is over; bDialogOk
  // carries the outcome.
  EXPECT_EQ(ReplaySaveService(0, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "user_data/rpl4/stage_02.rpl4_722"));
  EXPECT_EQ(g_shell.bDialogOk, 0);
  EXPECT_EQ(g_shell.bDialogDone, 1);
}

// A host that answers the save question and remembers what it was asked.
class QuestionHost : public cHost {
 public:
  int MessageBox(const char* text, const char* caption, uint32_t style) override {
    texts.push_back(SjisToUtf8(text));
    captions.push_back(SjisToUtf8(caption));
    styles.push_back(style);
    m_bFullscreen = false;  // the box is shown out of full screen
    return answer;
  }
  void ToggleFullscreen() override { m_bFullscreen = !m_bFullscreen; }
  bool IsFullscreen() override { return m_bFullscreen; }
  int answer = IDYES;
  bool m_bFullscreen = false;
  std::vector<std::string> texts, captions;
  std::vector<uint32_t> styles;
};

TEST_F(ReplayTest, SaveQuestionShowsTheProposedNameAndAsksBeforeOverwriting) {
  cStageData stage;
  g_pfnReplayStageToSave = [&] { return &stage; };
  ReplaySetCurrentPath("data\\stg4\\stage.stg4_001");
  ReplayStartAttempt(g_replay, g_gameRecord, 5);
  ReplayRecordFrame(g_replay.current, DIR_RIGHT, 0);
  QuestionHost host;
  SetHost(&host);
  ReplayInstallServices();
  struct Case {
    const char* name;
    int answer;
    bool fullscreen;
    const char* asks;      // in the question
    const char* written;   // the file there afterwards, "" none
  } cases[] = {
      {"yes", IDYES, false, "user_data\\rpl4\\stage_00.rpl4_722\nに保存しますか？", "stage_00.rpl4_722"},
      {"no", IDNO, false, "stage_01.rpl4_722", ""},
      {"yes in full screen", IDYES, true, "stage_01.rpl4_722", "stage_01.rpl4_722"},
  };
  // The cases build on each other's files. The first writes 00, so the second proposes 01; as that
  // one is refused, the third proposes 01 once more and writes it.
  for (const Case& c : cases) {
    host.answer = c.answer;
    host.m_bFullscreen = c.fullscreen;
    host.texts.clear();
    EXPECT_EQ(ReplaySaveService(0, 0), c.written[0] ? 1 : 0) << c.name;
    ASSERT_EQ(host.texts.size(), 1u) << c.name;
    EXPECT_NE(host.texts[0].find(c.asks), std::string::npos) << c.name << ": " << host.texts[0];
    EXPECT_EQ(host.captions[0], "リプレイファイルの保存") << c.name;
    // The low four bits of a message box style hold the button set; icon and other flags lie above
    // them.
    EXPECT_EQ(host.styles[0] & 0xF, MB_YESNO) << c.name;
    // Checks both directions: a windowed game must not be toggled into full screen by the question
    // either.
    EXPECT_EQ(host.m_bFullscreen, c.fullscreen) << c.name << ": full screen is back after the question";
    if (c.written[0]) {
      EXPECT_TRUE(std::filesystem::exists(m_dir / "user_data/rpl4" / c.written)) << c.name;
    }
    EXPECT_EQ(g_shell.bDialogDone, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(m_dir / "user_data/rpl4/stage_02.rpl4_722"));

  // All 81 names taken: the last one is proposed as an overwrite; No keeps it as it was.
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j)
      std::ofstream(m_dir / "user_data/rpl4" / ("stage_" + std::to_string(i) + std::to_string(j) + ".rpl4_722")) << "old";
  // The proposal is now an existing file, so the question must change from saving to overwriting.
  host.answer = IDNO;
  host.texts.clear();
  EXPECT_EQ(ReplaySaveService(0, 0), 0);
  ASSERT_EQ(host.texts.size(), 1u);
  EXPECT_NE(host.texts[0].find("stage_88.rpl4_722\nは既にあります。上書きしますか？"), std::string::npos) << host.texts[0];
  // The content is read back because a file of this name exists either way; only "old" shows that
  // it was not rewritten.
  std::ifstream kept(m_dir / "user_data/rpl4/stage_88.rpl4_722");
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "old");
  // The English option asks in English.
  g_config.nEnglish = 1;
  host.texts.clear();
  host.captions.clear();
  ReplaySaveService(0, 0);
  // Put back before the checks, since a failing ASSERT leaves the test at once and would carry the
  // English setting into later tests.
  g_config.nEnglish = 0;
  ASSERT_EQ(host.texts.size(), 1u);
  EXPECT_NE(host.texts[0].find("already exists. Overwrite it?"), std::string::npos) << host.texts[0];
  EXPECT_EQ(host.captions[0], "Save replay file");
  // The host is a local variable, so the global pointer must not outlive this function.
  SetHost(nullptr);
}

TEST_F(ReplayTest, WriteFailureReportsAndAsksToClose) {
  g_shell.bWindowAlive = 1;
  // Empties the message queue and tells whether a close request was in it. Because it drains the
  // queue, the second call reports only what was posted after the first.
  auto closeAsked = [] {
    MSG m;
    bool close = false;
    while (MainQueue().Peek(m)) close |= m.message == WM_CLOSE;
    return close;
  };
  ReplaySetCurrentPath("stage.stg4_001");
  ReplayStartAttempt(g_replay, g_gameRecord, 1);
  ReplayRecordFrame(g_replay.current, 0, 0);
  // No stage running: nothing to play the replay on, so nothing is written.
  EXPECT_EQ(ReplaySaveService(0, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "user_data/rpl4/stage_00.rpl4_722"));
  EXPECT_FALSE(closeAsked());

  cStageData stage;
  g_pfnReplayStageToSave = [&] { return &stage; };
  // The stage is there this time, so the save gets as far as the file and fails on the missing
  // folder. Unlike the refusal above, this failure also posts WM_CLOSE.
  std::filesystem::remove_all(m_dir / "user_data");  // nowhere to write
  EXPECT_EQ(ReplaySaveService(0, 0), 0);
  EXPECT_EQ(g_shell.bDialogOk, 0);
  EXPECT_TRUE(closeAsked());
}

TEST_F(ReplayTest, FileWrittenAndReadBackFieldByField) {
  cStageData stage;
  stage.nWidth = 40;
  stage.nHeight = 30;
  stage.nFrameRate = 50;
  stage.dGravity = 0.75;
  stage.nBgm = 3;
  cReplayLog log;
  log.dwSeed = 0xDEADBEEF;
  for (const Frame& f : RightWithTwoJumps()) ReplayRecordFrame(log, f.dir, f.buttons);
  cReplayHeader header;
  header.nLives = 4;
  header.nTotalScore = 123456;
  header.nStageNo = 7;
  header.szStagePath = "data\\stg4\\stage.stg4_001";
  const std::string path = "user_data\\rpl4\\round.rpl4_722";
  ASSERT_TRUE(ReplayWriteFile(path, stage, log, header));
  // The file holds the normalised stage, so the copy in memory needs the same step before the
  // fields can be compared.
  stage.Normalise();  // as it was written

  const std::string bytes = [&] {
    std::ifstream in(m_dir / "user_data/rpl4/round.rpl4_722", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  ASSERT_GE(bytes.size(), 4u);
  uint32_t version;
  // The version is the first four bytes of the file; memcpy reads them without relying on the
  // alignment of the string's buffer.
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, 722u);

  cReplayFile back;
  std::string problem;
  ASSERT_TRUE(ReplayReadFile(path, back, &problem)) << problem;
  EXPECT_TRUE(back.bHasHeader);
  // Every registered field of the stage and the header, then the streams.
  auto sameFields = [](cRecord& a, cRecord& b) {
    // Setup comes first, since the layout walked below belongs to version 722. Going by the layout
    // instead of naming fields means that a field registered later is compared without a change
    // here.
    a.Setup(722);
    b.Setup(722);
    for (const RECFIELD& f : a.Layout().fields)
      for (int e = 0; e < f.nCount; ++e)
        if (f.type == eFieldType::F64)
          EXPECT_EQ(cRecord::GetReal(a.FieldData(f), e), cRecord::GetReal(b.FieldData(f), e)) << f.szName;
        else
          EXPECT_EQ(cRecord::GetInt(a.FieldData(f), f.type, e), cRecord::GetInt(b.FieldData(f), f.type, e))
              << f.szName;
    for (const RECSTRING& s : a.Layout().strings) EXPECT_EQ(a.StringRef(s), b.StringRef(s)) << s.szName;
  };
  sameFields(stage, back.stage);
  sameFields(header, back.header);
  EXPECT_EQ(back.log.dwSeed, 0xDEADBEEFu);
  EXPECT_EQ(back.log.vDirValues.raw(), log.vDirValues.raw());
  EXPECT_EQ(back.log.vButtonValues.raw(), log.vButtonValues.raw());
  EXPECT_EQ(back.log.vDirRuns.raw(), log.vDirRuns.raw());
  EXPECT_EQ(back.log.vButtonRuns.raw(), log.vButtonRuns.raw());
  EXPECT_EQ(PlayAll(back.log), RightWithTwoJumps());

  // Every shorter prefix of the file is refused with a reason.
  for (size_t n : {size_t{0}, size_t{3}, size_t{4}, bytes.size() / 2, bytes.size() - 1}) {
    // The cuts fall before the version, inside it, right after it, in the middle and one byte
    // before the end. The last shows that even a single missing byte is noticed.
    cReplayFile cut;
    std::string why;
    EXPECT_FALSE(ReplayReadBytes(std::string_view(bytes).substr(0, n), cut, &why)) << n;
    EXPECT_FALSE(why.empty()) << n;
  }
}

TEST_F(ReplayTest, LoadForPlaybackRestoresTheGameRecordOnlyAbove172) {
  cStageData stage;
  stage.nWidth = 21;
  cReplayLog log;
  log.dwSeed = 5;
  ReplayRecordFrame(log, DIR_RIGHT, 1);
  cReplayHeader header;
  header.nLives = 9;
  ASSERT_TRUE(ReplayWriteFile("user_data\\rpl4\\new.rpl4_722", stage, log, header));

  // A version-172 file: the stage and the log as that version wrote them (the
  // stage without its trailer, which came with 173), no header.
  const uint32_t saved = g_dwDataVersion;
  // The version to write is a global, so it is lowered only while the old stage and log are
  // written and then restored for the rest of the test.
  g_dwDataVersion = 172;
  auto old = cRecordFile::ForWriting();
  stage.Write(*old);
  uint32_t last = 0;
  std::memcpy(&last, old->Bytes().data() + old->Bytes().size() - 4, 4);
  // Makes sure the bytes really have the older shape: a stage of a newer version would end in the
  // trailer.
  ASSERT_NE(last, STAGE_TRAILER);
  log.Write(*old);
  g_dwDataVersion = saved;
  {
    std::ofstream out(m_dir / "user_data/rpl4/old.rpl4_172", std::ios::binary);
    out << old->Bytes();
  }

  int stagesLoaded = 0;
  int width = 0;
  g_pfnReplayStageLoaded = [&](cStageData&& s) {
    ++stagesLoaded;
    width = s.nWidth;
  };
  // Differs from the 9 lives in the new file's header, so the checks can tell a restored record
  // from an untouched one.
  g_gameRecord.nLives = 2;
  ASSERT_TRUE(ReplayLoadForPlayback("user_data\\rpl4\\old.rpl4_172")) << Report();
  EXPECT_EQ(g_gameRecord.nLives, 2);  // not restored
  EXPECT_FALSE(g_replay.bPlaybackHeader);
  EXPECT_EQ(stagesLoaded, 1);
  EXPECT_EQ(width, 21);
  EXPECT_EQ(g_replay.playback.dwSeed, 5u);
  EXPECT_EQ(PlayAll(g_replay.playback), (std::vector<Frame>{{DIR_RIGHT, 1}}));

  ASSERT_TRUE(ReplayLoadForPlayback("user_data\\rpl4\\new.rpl4_722"));
  EXPECT_EQ(g_gameRecord.nLives, 9);
  EXPECT_TRUE(g_replay.bPlaybackHeader);

  // A missing or damaged file fails with a report line.
  EXPECT_FALSE(ReplayLoadForPlayback("user_data\\rpl4\\missing.rpl4_722"));
  {
    std::ofstream out(m_dir / "user_data/rpl4/bad.rpl4_722", std::ios::binary);
    // The first four bytes are a valid version, 0x02D2 = 722 with the low byte first, so it is the
    // two bytes after them that cannot be read as a stage.
    out << std::string("\xD2\x02\x00\x00\xFF\xFF", 6);
  }
  EXPECT_FALSE(ReplayLoadForPlayback("user_data\\rpl4\\bad.rpl4_722"));
  // Still the two good loads: neither the missing nor the damaged file reached the stage callback.
  EXPECT_EQ(stagesLoaded, 2);
}

TEST_F(ReplayTest, ScriptedAttemptSavedAndPlayedBackGivesTheSameFrames) {
  // Live play driven by an input script, recorded, saved, loaded and played:
  // every frame's input record matches.
  cInputScript script;
  std::string error;
  // Each line is a frame count, the direction flags and the buttons, so "40 2 0" holds right for
  // 40 frames. The six lines add up to 110 frames and include left with right (3) and two
  // diagonals (6 and 9).
  ASSERT_TRUE(script.Parse("30 0 0\n40 2 0\n3 2 1\n20 6 1\n2 3 0\n15 9 128\n", &error)) << error;
  cStageData stage;
  stage.nWidth = 20;
  stage.nHeight = 15;
  const uint32_t seed = ReplayStartAttempt(g_replay, g_gameRecord, 1234);
  cInputState live;
  live.ClearHistories();
  // Keeps what the game reads from the input record, not just what is stored. The code, the
  // pattern and the buttons five frames ago are not in the file and must come out of the played
  // frames again.
  struct Seen {
    uint16_t dir, buttons;
    int code, pattern, ago5;
  };
  std::vector<Seen> liveFrames;
  uint16_t d, b;
  std::bitset<256> keys;
  while (script.Next(d, b, keys)) {
    live.dirFlags = d;
    live.buttons = b;
    live.dirCode = DirCodeFromFlags(d);
    live.UpdateHistories();
    ReplayRecordFrame(g_replay.current, live.dirFlags, live.buttons);
    liveFrames.push_back({live.dirFlags, live.buttons, live.dirCode, live.CurrentDirPattern(),
                          live.ValueFramesAgo(RING_BUTTONS, 5)});
  }
  EXPECT_EQ(ReplayStreamFrames(g_replay.current, false), script.TotalFrames());
  ASSERT_TRUE(ReplayWriteFile("user_data\\rpl4\\scripted.rpl4_722", stage, g_replay.current, g_replay.currentHeader));

  ASSERT_TRUE(ReplayLoadForPlayback("user_data\\rpl4\\scripted.rpl4_722"));
  EXPECT_EQ(g_replay.playback.dwSeed, seed);
  cInputState played;
  played.ClearHistories();
  size_t i = 0;
  while (ReplayPlayFrame(g_replay.playback, played)) {
    // Stops before reading past the live frames if playback runs too long; the count after the
    // loop catches one that ends early.
    ASSERT_LT(i, liveFrames.size());
    const Seen& s = liveFrames[i];
    EXPECT_EQ(played.dirFlags, s.dir) << i;
    EXPECT_EQ(played.buttons, s.buttons) << i;
    EXPECT_EQ(played.dirCode, s.code) << i;
    EXPECT_EQ(played.CurrentDirPattern(), s.pattern) << i;
    EXPECT_EQ(played.ValueFramesAgo(RING_BUTTONS, 5), s.ago5) << i;
    ++i;
  }
  EXPECT_EQ(i, liveFrames.size());
}
