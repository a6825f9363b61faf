// kestrel4-data: dump then build gives back the same bytes for every file kind;
// check finds damaged files; hand-written JSON builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/sjis.h"
#include "data/common_palette.h"
#include "data/database.h"
#include "data/stage.h"
#include "data/replay_file.h"
#include "data/boot_settings.h"
#include "data/game_record.h"
#include "data/key_config.h"
#include "data/option_settings.h"
#include "data/ranking.h"
#include "data/system_settings.h"
#include "data/window_placement.h"
#include "data/world_map_data.h"

using namespace k4;
namespace fs = std::filesystem;

namespace {

// Fixture that drives the kestrel4-data program from outside: test bytes go into a scratch folder,
// the tool runs on them through the shell, and its exit code, its printed text and the files it
// wrote are what the tests judge. Run and Write supply the pieces that RoundTrip joins into dump,
// build and check.
class DataTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without K4_BIN_DIR the tool is looked up under the current directory, in tools/.
    const char* bin = std::getenv("K4_BIN_DIR");
    tool = fs::path(bin ? bin : ".") / "tools" / "kestrel4-data";
    // A skip in SetUp keeps the test body from running, but TearDown still runs, with dir not yet
    // set.
    if (!fs::exists(tool)) GTEST_SKIP() << "kestrel4-data not built at " << tool;
    dir = fs::temp_directory_path() / ("k4_data_tool_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The error_code form keeps a failed removal, or the empty path after a skip, from throwing
    // out of TearDown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  int Run(const std::string& args, std::string* output = nullptr) {
    const fs::path out = dir / "tool_output.txt";
    // Both output streams land in one file, so a test finds a message whichever stream the tool
    // printed it on. Each run overwrites the file, so output holds the text of the latest run
    // alone.
    int rc = std::system((tool.string() + " " + args + " >" + out.string() + " 2>&1").c_str());
    if (output) *output = Read(out);
    // An abnormal end gives -1, which matches none of the exit codes 0, 1 and 2 that the tests
    // expect.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    // The stream is a temporary: it is closed, and its bytes flushed, at the end of this
    // statement, before the tool opens the file.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // dump, build, compare.
  void RoundTrip(const std::string& name, const std::string& bytes) {
    // An ASSERT below leaves RoundTrip alone, not the calling test, so the remaining kinds are
    // still tried; the trace tells which file failed.
    SCOPED_TRACE(name);
    fs::path file = Write(name, bytes);
    fs::path json = dir / (name + ".json");
    // A name of its own keeps the input intact for the comparison and for the check at the end.
    fs::path rebuilt = dir / ("rebuilt_" + name);
    std::string out;
    ASSERT_EQ(Run("dump " + file.string() + " -o " + json.string(), &out), 0) << out;
    ASSERT_EQ(Run("build " + json.string() + " -o " + rebuilt.string(), &out), 0) << out;
    // Comparing inside EXPECT_TRUE keeps two long binary strings out of the failure text.
    EXPECT_TRUE(Read(rebuilt) == bytes) << "rebuilt file differs";
    ASSERT_EQ(Run("check " + file.string(), &out), 0) << out;
  }
  fs::path tool, dir;
};

// The bytes of a record as the player holds it: written, read back once (the
// reader's clean-ups applied), written again.
template <class R>
std::string Held(R& record) {
  R held;
  // EXPECT, because ASSERT returns without a value and so cannot be used in a function that
  // returns a string.
  EXPECT_TRUE(held.ReadFromBytes(record.WriteToBytes()));
  return held.WriteToBytes();
}

TEST_F(DataTool, DumpThenBuildGivesTheSameBytesForEveryKind) {
  cSystemSettings system;
  system.szTitle = Utf8ToSjis("テスト\r\nゲーム");  // the tool keeps the CR
  // The explicit length makes the string exactly these three bytes.
  system.vTexts[3] = std::string("\x81\x20\xFF", 3);  // not Shift-JIS: kept as bytes
  system.vSystemSounds[2] = "se\\jump.wav";
  RoundTrip("System.dat", system.WriteToBytes());

  cWorldMap map;
  cMapPoint point;
  point.nX = 3;
  point.vVariants.resize(2);
  point.vVariants[1].szTitle = Utf8ToSjis("最初のステージ");
  map.vPoints.push_back(point);
  RoundTrip("WorldMap.dat", map.WriteToBytes());

  cOptionSettings option;
  option.szRankingName = Utf8ToSjis("ＡＢＣ");
  RoundTrip("Option.dat", option.WriteToBytes());
  RoundTrip("Boot.dat", cBootSettings().WriteToBytes());
  cWindowPlacement window;
  // A negative number, so the sign has to survive the way through JSON.
  window.nLeft = -100;
  RoundTrip("Window.dat", window.WriteToBytes());

  cGameRecord game;
  game.vCarried[0].chara.nMaxHP = 30;
  game.vStoryResults.resize(1);
  game.vStoryResults[0].szStagePath = "data\\stg4\\a.";
  RoundTrip("Story07.dat", game.WriteToBytes());
  RoundTrip("Challenge.dat", cGameRecord().WriteToBytes());

  cRanking ranking;
  ranking.vGenres[0].vEntries[0] = cRankEntry();
  ranking.vGenres[0].vEntries[0].bUsed = 1;
  ranking.vGenres[0].vEntries[0].nValue = 1200;
  ranking.vGenres[0].vEntries[0].szName = "abc";
  RoundTrip("c01.rkg", ranking.WriteToBytes());

  cStageData stage;
  stage.nWidth = 40;
  stage.nHeight = 15;
  stage.dGravity = 0.1;  // not exact in binary: the dump must keep every bit
  stage.vCharas.resize(2);
  stage.vCharas[1].nX = 5;
  // The flow hangs on the second chara while the first keeps its defaults, so a nested list and an
  // empty one are both covered.
  stage.vCharas[1].vFlows.resize(1);
  RoundTrip("stage.stg4_001", Held(stage));

  cReplayFile replay;
  replay.stage = stage;
  // The largest 32-bit unsigned value; handled as a signed 32-bit number it would turn into -1.
  replay.log.dwSeed = 0xFFFFFFFFu;
  replay.log.vDirValues = {0, 2};
  replay.log.vDirRuns = {1, 99};
  RoundTrip("stage_00.rpl4_722", Held(replay));

  cCommonPalette palette;
  palette.vItems.resize(3);
  RoundTrip("CommonPalette.cplt4", Held(palette));

  // Takes each database up to Count with its default contents; a kind added to the enum before
  // Count is covered without a change here.
  for (int k = 0; k < static_cast<int>(eDatabase::Count); ++k) {
    cDatabases db;
    std::string bytes = WriteDatabaseBytes(static_cast<eDatabase>(k), db);
    RoundTrip(DatabaseFileName(static_cast<eDatabase>(k)), bytes);
  }
  {
    // The loop above used untouched databases, so one is repeated here with entries and a Japanese
    // name.
    cDatabases db;
    db.vAnimes.resize(2);
    db.vAnimes[1].szName = Utf8ToSjis("歩き");
    RoundTrip("Anime.dat", WriteDatabaseBytes(eDatabase::Anime, db));
  }

  cKeyConfig keys;
  keys.SetDefaults();
  keys.aEntry[4] = {0, 2, 7};
  auto raw = keys.WriteBytes();
  RoundTrip("KeyConfig.dat", std::string(raw.begin(), raw.end()));
}

TEST_F(DataTool, CheckReportsDamagedFiles) {
  struct cCase {
    const char* name;
    std::string bytes;
    const char* expect;  // part of the message
  };
  cStageData stage;
  std::string badTrailer = stage.WriteToBytes();
  // The length stays the same and just the last byte changes, so the fault lies in the trailer and
  // not in a missing piece.
  badTrailer[badTrailer.size() - 1] = 0;
  cSystemSettings system;
  std::string shortSystem = system.WriteToBytes();
  shortSystem.resize(shortSystem.size() / 2);
  cStageData badTemplate;
  // This record and the option below are written whole; what check has to find is a value, not
  // broken bytes.
  badTemplate.vBlocks.resize(1);
  badTemplate.vBlocks[0].nTemplateTable = 2;
  badTemplate.vBlocks[0].nTemplateIndex = 9;
  cOptionSettings option;
  option.nRankingMode = 7;
  cKeyConfig keys;
  keys.SetDefaults();
  auto keyBytes = keys.WriteBytes();
  const cCase cases[] = {
      {"bad.stg4_001", badTrailer, "trailer"},
      {"System.dat", shortSystem, "left in the file"},
      {"tpl.stg4_001", badTemplate.WriteToBytes(), "template index 9"},
      {"Option.dat", option.WriteToBytes(), "ranking mode 7"},
      {"KeyConfig.dat", std::string(keyBytes.begin(), keyBytes.begin() + 60), "60 bytes"},
      {"Boot.dat", cBootSettings().WriteToBytes() + "xyz", "3 bytes after"},
  };
  for (const auto& c : cases) {
    fs::path p = Write(c.name, c.bytes);
    std::string out;
    // A damaged file gives exit code 1, while a build from faulty JSON, tested below, gives 2.
    // EXPECT lets the remaining cases run after a failure.
    EXPECT_EQ(Run("check " + p.string(), &out), 1) << c.name << "\n" << out;
    EXPECT_NE(out.find(c.expect), std::string::npos) << c.name << "\n" << out;
  }
}

TEST_F(DataTool, BuildsHandWrittenJsonAndExplainsMistakes) {
  const std::string doc = R"({
  // comments are allowed
  "kind": "option",
  "record": {"nSeVolume": 3, "szRankingName": "ＺＺ"}
})";
  fs::path json = Write("opt.json", doc);
  fs::path out = dir / "Option.dat";
  std::string text;
  ASSERT_EQ(Run("build " + json.string() + " -o " + out.string(), &text), 0) << text;
  cOptionSettings o;
  // The result is read back with the record's own reader, so the test looks at values and does not
  // depend on the byte layout.
  ASSERT_TRUE(o.ReadFromBytes(Read(out)));
  EXPECT_EQ(o.nSeVolume, 3);
  EXPECT_EQ(o.bMusicOn, 1);  // not given: the default
  EXPECT_EQ(o.szRankingName, Utf8ToSjis("ＺＺ"));

  struct cCase {
    const char* doc;
    const char* expect;
  };
  // Mistakes inside a record must be reported with the full path of the member, list indexes
  // included, as in record.vGenres[0].vEntries[0].szName; there the snowman has no Shift-JIS code.
  const cCase mistakes[] = {
      {R"({"kind": "option", "record": {"nSeVolme": 3}})", "record.nSeVolme: not a member of cOptionSettings"},
      {R"({"kind": "boot", "record": {"nDrawingMode": "one"}})", "record.nDrawingMode: an integer is expected"},
      {R"({"kind": "system", "record": {"nTransRed": 300}})", "record.nTransRed: 300 does not fit"},
      {R"({"kind": "ranking", "record": {"vGenres": [{"vEntries": [{"szName": "☃"}]}]}})",
       "record.vGenres[0].vEntries[0].szName"},
      {R"({"kind": "nonsense", "record": {}})", "no known kind"},
      {R"({"kind": "option", "record": {)", "not valid JSON"},
  };
  for (const auto& m : mistakes) {
    fs::path j = Write("bad.json", m.doc);
    std::string msg;
    EXPECT_EQ(Run("build " + j.string() + " -o " + (dir / "x.dat").string(), &msg), 2) << m.doc;
    EXPECT_NE(msg.find(m.expect), std::string::npos) << m.doc << "\n" << msg;
  }
  // The failed builds all named this one output, so a single look after the loop shows that none
  // of them left a file.
  EXPECT_FALSE(fs::exists(dir / "x.dat"));
}

// A "ステージ開始前" flow runs only its commands of kind 16 or more with wait mode 1;
// the others build but never run, and the tool says so (build and check) without failing.
TEST_F(DataTool, NotesCommandsOfBeforeStartFlowsThatNeverRun) {
  struct cCase {
    const char* command;
    const char* expect;  // nullptr: no note
  };
  // Kind 36 with wait mode 1 meets both conditions and stays silent, as does kind 29. Kind 3 has
  // the right wait mode but is below 16, so its note must name the kind.
  const cCase cases[] = {
      {R"({"nKind": 36, "szText": "S1 = 1"})", "its nWaitMode is 0, not 1"},  // wait mode left out
      {R"({"nKind": 36, "nWaitMode": 1, "szText": "S1 = 1"})", nullptr},
      {R"({"nKind": 29, "nWaitMode": 1, "vParams": [3, 0, 1]})", nullptr},
      {R"({"nKind": 3, "nWaitMode": 1})", "its kind 3 is below 16"},
  };
  for (const cCase& c : cases) {
    SCOPED_TRACE(c.command);
    // The first flow, with trigger 0, is a control: its command also leaves out the wait mode but
    // must draw no note. The command under test sits in the second flow, hence vFlows[1] in the
    // expected path.
    const std::string doc = std::string(R"({"kind": "stage", "record": {"nWidth": 4, "nHeight": 4, "vCharas": [{"vFlows": [)") +
                            R"({"nTrigger": 0, "vCommands": [{"nKind": 36, "szText": "S2 = 1"}]},)" +
                            R"({"nTrigger": 18, "vCommands": [)" + c.command + "]}]}]}}";
    fs::path json = Write("start.json", doc), out = dir / "start.stg4_001";
    std::string built, checked;
    ASSERT_EQ(Run("build " + json.string() + " -o " + out.string(), &built), 0) << built;
    ASSERT_EQ(Run("check " + out.string(), &checked), 0) << checked;
    for (const std::string* text : {&built, &checked}) {
      if (!c.expect) {
        // Searching for the bare "note:" also catches a note wrongly given for the control flow.
        EXPECT_EQ(text->find("note:"), std::string::npos) << *text;
        // Leaves before the find below, which must not be given a null pointer.
        continue;
      }
      EXPECT_NE(text->find("record.vCharas[0].vFlows[1].vCommands[0]: never runs"), std::string::npos) << *text;
      EXPECT_NE(text->find(c.expect), std::string::npos) << *text;
    }
  }
}

}  // namespace
