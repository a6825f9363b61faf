// Databases, timelines and the project layout.
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/host.h"
#include "base/shell.h"
#include "base/winmsg.h"
#include "bytes.h"
#include "data/database.h"
#include "data/path.h"
#include "data/project.h"

using k4test::cBytes;
using namespace k4;

namespace {

// Tests the database reader and writer, the animation timelines, and the lookup and creation of
// project files. The database tests build files as byte strings, read them into a cDatabases, and
// then either write them back or look at single entries. The project tests work on real files in a
// temporary folder that g_shell names as the project, with g_nHeadlessAnswer giving the reply to
// the question about copying data. Version, project folder and answer are globals, so the fixtures
// set them up or put them back around each test.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected files start with 722, so the current version has to be 722 for the written
    // bytes to match.
    g_dwDataVersion = 722;
    // Stripping carriage returns would change the strings on reading, so it is off whatever an
    // earlier test left.
    g_bStripCR = 0;
  }
};

TEST_F(DatabaseTest, EveryKindWritesBackTheSameBytes) {
  struct Case { eDatabase kind; cBytes file; };
  const Case cases[] = {
      {eDatabase::AnimeSet, cBytes().u32(722).u32(1).u32(3).i32(1).i32(2).i32(3).u32(1).str("set")
                                .u32(1).u32(3).i16(4).u8(1).i16(0).u32(1).str("a").u32(1).u32(3).i32(5).i32(2).i32(0).u32(0)},
      {eDatabase::Anime, cBytes().u32(722).u32(1).u32(3).i16(4).u8(1).i16(0).u32(1).str("a").u32(0)},
      {eDatabase::CharaExc, cBytes().u32(722).u32(1).u32(3).i32(1).i32(2).i32(3).u32(2).str("n").str("f.bmp")},
      {eDatabase::SwordType, cBytes().u32(722).u32(1).u32(1).i32(1).u32(3).str("n").str("a").str("b")
                                 .u32(1).u32(10).i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(7).i32(8).i32(9).i32(10).u32(0)},
      {eDatabase::Effect, cBytes().u32(722).u32(1).u32(4).i32(1).i32(2).i32(3).i32(4).u32(2).str("n").str("e.bmp").u32(1).u32(2).i32(3).i32(4).u32(0)},
      {eDatabase::CharaEffect, cBytes().u32(722).u32(2).u32(2).i32(0).raw(std::string(cBytes().i32(5).i32(0).i32(32).i32(2).i32(2))).u32(1).str("")
                                   .u32(2).i32(4).raw(std::string(cBytes().i32(5).i32(0).i32(32).i32(2).i32(2))).u32(1).str("wave")},
      {eDatabase::ScrEffect, cBytes().u32(722).u32(1).u32(2).i32(0).raw(std::string(cBytes().i32(1).i32(2).i32(3).i32(4).i32(5))).u32(1).str("")},
      {eDatabase::Picture, cBytes().u32(722).u32(1).u32(1).i32(7).u32(2).str("p").str("bmp\\picture\\p.bmp")},
      {eDatabase::Sound, cBytes().u32(722).u32(0)},
      {eDatabase::Bgm, cBytes().u32(722).u32(1).u32(1).i32(0).u32(2).str("b").str("bgm\\b.ogg")},
  };
  for (const Case& c : cases) {
    // A new set for each kind, so that no table filled by an earlier case can take part in the
    // write.
    cDatabases db;
    std::string problem;
    ASSERT_TRUE(ReadDatabaseBytes(c.kind, c.file, db, &problem)) << DatabaseFileName(c.kind) << ": " << problem;
    // Comparing whole files also checks the counts, the string lengths with their NUL, and the
    // order of the parts.
    EXPECT_EQ(WriteDatabaseBytes(c.kind, db), std::string(c.file)) << DatabaseFileName(c.kind);
  }
}

TEST_F(DatabaseTest, OldVersionsAndEntryZero) {
  cDatabases db;
  // Sword type of version 137: one number fewer per frame (third and fourth from 138), first field reset below 153.
  ASSERT_TRUE(ReadDatabaseBytes(eDatabase::SwordType,
                                cBytes().u32(137).u32(1).u32(0).u32(3).str("n").str("").str("").u32(1)
                                    .u32(8).i32(1).i32(2).i32(5).i32(6).i32(7).i32(8).i32(9).i32(10).u32(0),
                                db));
  const auto& f = db.vSwordTypes[0].vFrames[0];
  // The file's frame holds eight numbers: 1 and 2 go to the first two places and 5 to 10 to the
  // last six. Places three and four become 0; without that gap the later values would slide
  // forward by two.
  EXPECT_EQ((std::vector<int>(f.nF, f.nF + 10)), (std::vector<int>{1, 2, 0, 0, 5, 6, 7, 8, 9, 10}));
  // Chara effects up to 510 get the later parameter's default; entry 0 gets kind 0.
  ASSERT_TRUE(ReadDatabaseBytes(eDatabase::CharaEffect,
                                cBytes().u32(510).u32(3)
                                    .u32(2).i32(3).raw(std::string(cBytes().i32(5).i32(0).i32(32).i32(4).i32(0))).u32(1).str("")
                                    .u32(2).i32(4).raw(std::string(cBytes().i32(5).i32(0).i32(32).i32(2).i32(0))).u32(1).str("")
                                    .u32(2).i32(10).raw(std::string(cBytes().i32(5).i32(32).i32(0).i32(0).i32(0))).u32(1).str(""),
                                db));
  ASSERT_TRUE(ReadDatabaseBytes(eDatabase::ScrEffect,
                                cBytes().u32(300).u32(1).u32(2).i32(7).raw(std::string(cBytes().i32(5).i32(0).i32(480).i32(4).i32(0))).u32(1).str(""),
                                db));
  // Has to run after the reads, since it works on the tables they filled. The checks below look at
  // the result of both steps.
  BuildDatabaseTables(db);
  // The file gives this entry kind 3.
  EXPECT_EQ(db.vCharaEffects[0].nKind, 0);
  // Which parameter gets a default depends on the kind: here, for kind 4, the fifth goes from 0 to
  // 2, and for kind 10 in the next entry it is the fourth.
  EXPECT_EQ(db.vCharaEffects[1].nParam[4], 2);
  EXPECT_EQ(db.vCharaEffects[2].nParam[3], 2);
  EXPECT_EQ(db.vScrEffects[0].nKind, 0) << "entry 0 of the screen effects too";
  // The file has 0 here too, but for this screen effect the default is 10.
  EXPECT_EQ(db.vScrEffects[0].nParam[4], 10);
}

TEST_F(DatabaseTest, AnimationTimelines) {
  cAnimeData a;
  a.vFrames.resize(3);
  a.vFrames.raw()[0] = {};
  a.vFrames.raw()[0].nPattern = 1, a.vFrames.raw()[0].nDuration = 2;
  a.vFrames.raw()[1].nPattern = 2, a.vFrames.raw()[1].nDuration = 1, a.vFrames.raw()[1].bLoopMark = 1;
  a.vFrames.raw()[2].nPattern = 3, a.vFrames.raw()[2].nDuration = 3;
  auto t = BuildAnimeTimeline(a, false);
  // Three frames give four steps, because a closing step says what happens at the end.
  ASSERT_EQ(t.size(), 4);
  // One unit of duration lasts 6 frames, so 2, 1 and 3 become 12, 6 and 18. The last number is 0
  // before the loop mark on frame 1 and 1 from that frame on, which is where the loop goes back
  // to.
  EXPECT_EQ(t[0], (cTimelineStep{1, 12, 0}));
  EXPECT_EQ(t[1], (cTimelineStep{2, 6, 1}));
  EXPECT_EQ(t[2], (cTimelineStep{3, 18, 1}));
  EXPECT_EQ(t[3].nPattern, TIMELINE_LOOP);
  auto none = BuildAnimeTimeline(a, true);
  EXPECT_EQ(none[0].nFrames, 0) << "animation 0 never advances";
  // With the flag set, the closing step stops where the other timeline loops.
  EXPECT_EQ(none[3], (cTimelineStep{TIMELINE_STOP, 0, 1}));
}

TEST_F(DatabaseTest, EmptyTableAndShortFile) {
  cDatabases db;
  ASSERT_TRUE(ReadDatabaseBytes(eDatabase::Picture, cBytes().u32(722).u32(0), db));
  EXPECT_EQ(db.vPictures.size(), 0);
  // A bad index can fall back to entry 0 when there is one; an empty table has none, so the access
  // throws.
  EXPECT_THROW(db.vPictures[0], cGuardError) << "a reference into an empty table fails through checked access";
  std::string problem;
  // The header promises a million entries, but the bytes end inside the first.
  EXPECT_FALSE(ReadDatabaseBytes(eDatabase::Bgm, cBytes().u32(722).u32(1000000).u32(1).i32(0), db, &problem));
  EXPECT_FALSE(problem.empty());
  // The entry that was begun may stay, but the table must not grow to the promised count.
  EXPECT_LE(db.vBgms.size(), 1);
}

// --- project layout -----------------------------------------------------------------

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    dir = std::filesystem::temp_directory_path() / ("k4_project_test_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    g_shell.szProjectDir = dir.string() + "/";
  }
  void TearDown() override {
    g_shell.szProjectDir.clear();
    // Back to "no", so that a yes given in one test cannot make a later one copy files.
    g_nHeadlessAnswer = IDNO;
    std::filesystem::remove_all(dir);
  }
  // Makes the parent folders as well. What is in the file doesn't matter to the tests that use it,
  // just that it exists.
  void Touch(const std::string& rel) {
    std::filesystem::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel) << "x";
  }
  std::filesystem::path dir;
};

TEST_F(ProjectTest, StageNamesResolveToTheHighestRevision) {
  Touch("data/stg4/stage.stg4_001");
  Touch("data/stg4/stage.stg4_010");
  // The revision and the extension asked for do not count: "_001" and ".xyz" both lead to "_010",
  // the highest on disk. Letter case is ignored too.
  for (const char* name : {"data\\stg4\\stage.stg4", "data\\stg4\\stage.stg4_001", "data\\stg4\\stage.xyz", "DATA\\STG4\\stage.stg4"})
    EXPECT_EQ(ResolvePath(ResolveStageFile(name)), (dir / "data/stg4/stage.stg4_010").string()) << name;
  EXPECT_EQ(ResolveStageFile("data\\stg4\\stage"), "") << "no extension";
  EXPECT_EQ(ResolveStageFile("data\\stg4\\other.stg4"), "");
  // The number is padded to two digits, so 3 becomes "03".
  EXPECT_EQ(ChallengeStageName(3), "data\\stg4\\c03-1.stg4");
  EXPECT_EQ(StorySaveName("2"), "user_data\\story\\Story2.dat");
}

TEST_F(ProjectTest, PathsResolveAgainstTheRealFolder) {
  Touch("Data/BMP/\xE8\xA1\xA8.bmp");  // "表.bmp" in UTF-8 on disk
  // Written on Windows: backslashes, other letter case, CP932 ("表" = 95 5C, whose
  // second byte is a backslash).
  EXPECT_EQ(ResolvePath("data\\bmp\\\x95\\.BMP"), (dir / "Data/BMP/\xE8\xA1\xA8.bmp").string());
  // "data" takes the spelling found on disk, "Data", while "new" and "file.dat" match nothing and
  // stay as given.
  EXPECT_EQ(ResolvePath("data\\new\\file.dat"), (dir / "Data/new/file.dat").string()) << "missing parts are kept";
}

TEST_F(ProjectTest, DataFolderFromDefault) {
  // Neither folder: no question, 0.
  g_nHeadlessAnswer = IDYES;
  // The answer is already yes, so the 0 comes from the missing "default" folder and not from a
  // refusal.
  EXPECT_EQ(EnsureDataFolder(), 0);
  Touch("default/database/Anime.dat");
  g_nHeadlessAnswer = IDNO;
  // Now there is something to copy, and it is the "no" that gives 0 and leaves "data" uncreated.
  EXPECT_EQ(EnsureDataFolder(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
  g_nHeadlessAnswer = IDYES;
  EXPECT_EQ(EnsureDataFolder(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "data/database/Anime.dat"));
  // With "data" present nothing is copied, even when it is empty.
  std::filesystem::remove_all(dir / "data");
  std::filesystem::create_directories(dir / "data");
  // The result 1 means that "data" is there, not that something was copied.
  EXPECT_EQ(EnsureDataFolder(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "data/database"));
  CreateProjectFolders();
  for (const char* f : kProjectFolders) EXPECT_TRUE(IsDirectory(ResolvePath(f))) << f;
}

TEST_F(ProjectTest, LoadingStopsAtAMissingDatabase) {
  // With the folder present but empty, loading fails on the databases themselves and must leave
  // bLoaded false.
  std::filesystem::create_directories(dir / "data");
  EXPECT_FALSE(LoadProjectData());
  EXPECT_FALSE(g_db.bLoaded);
}

}  // namespace
