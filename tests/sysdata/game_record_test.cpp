// The game record as the save files hold it, its older versions, the ranking
// file and the world map file.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "base/sjis.h"
#include "data/game_record.h"
#include "data/ranking.h"
#include "data/save_files.h"
#include "data/world_map_data.h"
#include "sys_bytes.h"

using k4systest::cBytes;
using namespace k4;

namespace {

// First data version of each of the 32 fields, in file order.
const uint32_t kGameFieldSince[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 182, 182,
                                      0, 0, 166, 194, 190, 191, 191, 0, 0, 169, 0, 0, 678, 678, 678, 679};

// A game record body of `version`: field i (0-based) holds 100 + i; lists as given.
std::string GameRecordBody(uint32_t version, int carried, int storyResults) {
  cBytes b;
  uint32_t n = 0;
  // The count goes in front and covers just the fields that `version` knows: 20 at version 165,
  // all 32 at 722. The loop below must skip the same fields, or everything after them would be
  // read out of step.
  for (uint32_t s : kGameFieldSince) n += s <= version;
  b.u32(n);
  for (int i = 0; i < 32; ++i)
    if (kGameFieldSince[i] <= version) b.i32(100 + i);
  b.u32(2).str("data\\stg4\\abc.").sj("ＡＢ");
  b.i16(2024).i16(3).i16(2).i16(5).i16(9).i16(7).i16(30).i16(500);   // save time
  if (version > 500) {
    b.u32(25);
    // Flag 11 alone is set, so a list read from the file can be told from the all-zero list of a
    // new record and from the all-ones list that older versions get.
    for (int i = 0; i < 25; ++i) b.i32(i == 11);
  }
  b.u32(static_cast<uint32_t>(carried));
  for (int c = 0; c < carried; ++c) {
    // Five integers behind their count, the first read back as nHp (40) and the last as
    // nStageMusic (2), then a count of zero strings.
    b.u32(5).i32(40).i32(30).i32(200).i32(3).i32(2).u32(0);
    // An embedded chara body that stores nothing but its position.
    b.u32(0).u32(0).i16(4).i16(5).i32(0).u32(0).u32(0).u32(0);
  }
  b.u32(static_cast<uint32_t>(storyResults));
  // One integer and one string per result, each group behind its own count. The score is 1000 * (r
  // + 1), so result 1 holds 2000 and the path ending in "s1.".
  for (int r = 0; r < storyResults; ++r) b.u32(1).i32(1000 * (r + 1)).u32(1).str("data\\stg4\\s" + std::to_string(r) + ".");
  // Two results of two integers and no strings: the first is cleared with a best score of 500, the
  // second is all zero.
  b.u32(2).u32(2).i32(1).i32(500).u32(0).u32(2).i32(0).i32(0).u32(0);  // challenge results
  b.u32(3).i32(1).i32(0).i32(1);                                         // clear flags
  b.u32(2).i32(-7).i32(77);                                              // variables
  return b;
}

TEST(GameRecord, ReadsEveryFieldAndListAndWritesTheSameBytes) {
  const std::string file = cBytes().u32(722).raw(GameRecordBody(722, 0, 2));
  cGameRecord g;
  std::string problem;
  ASSERT_TRUE(g.ReadFromBytes(file, &problem)) << problem;
  // Since field i holds 100 + i, an expected value names its place in the file: nSumHp is 114
  // because it is field 14. Two fields read in the wrong order show up as swapped numbers.
  EXPECT_EQ(g.bCarried, 100);
  EXPECT_EQ(g.nMapX, 101);
  EXPECT_EQ(g.nStageNo, 105);
  EXPECT_EQ(g.nSumHp, 114);
  EXPECT_EQ(g.nStageMusicMode, 118);
  EXPECT_EQ(g.nChallengeOpen, 123);
  EXPECT_EQ(g.nSaveSlot, 124);
  EXPECT_EQ(g.bAutoSave, 125);
  EXPECT_EQ(g.nRankGenre, 127);
  EXPECT_EQ(g.nEntryMode, 131);
  EXPECT_EQ(g.szStagePath, "data\\stg4\\abc.");
  // The record keeps text in Shift-JIS as the file does, so the UTF-8 literal is converted before
  // the comparison.
  EXPECT_EQ(g.szLastName, Utf8ToSjis("ＡＢ"));
  EXPECT_EQ(g.stSaveTime.wYear, 2024);
  EXPECT_EQ(g.stSaveTime.wDay, 5);
  EXPECT_EQ(g.stSaveTime.wMinute, 7);
  EXPECT_EQ(g.stSaveTime.wMilliseconds, 500);
  ASSERT_EQ(g.vCarriedFlags.size(), 25);
  EXPECT_EQ(g.vCarriedFlags[11], 1);
  EXPECT_EQ(g.vCarried.size(), 0);
  ASSERT_EQ(g.vStoryResults.size(), 2);
  EXPECT_EQ(g.vStoryResults[1].nBestScore, 2000);
  EXPECT_EQ(g.vStoryResults[1].szStagePath, "data\\stg4\\s1.");
  ASSERT_EQ(g.vChallenges.size(), 2);
  EXPECT_EQ(g.vChallenges[0].bCleared, 1);
  EXPECT_EQ(g.vChallenges[0].nBestScore, 500);
  EXPECT_EQ(g.vClearFlags.raw(), (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(g.vVariables.raw(), (std::vector<int32_t>{-7, 77}));
  // Comparing the whole file also covers the fields, counts and list entries that are not checked
  // by name above.
  EXPECT_EQ(g.WriteToBytes(), file);
}

TEST(GameRecord, CarriedStatusEmbedsACharaRecord) {
  const std::string file = cBytes().u32(722).raw(GameRecordBody(722, 1, 0));
  cGameRecord g;
  std::string problem;
  ASSERT_TRUE(g.ReadFromBytes(file, &problem)) << problem;
  ASSERT_EQ(g.vCarried.size(), 1);
  EXPECT_EQ(g.vCarried[0].nHp, 40);
  EXPECT_EQ(g.vCarried[0].nStageMusic, 2);
  EXPECT_EQ(g.vCarried[0].chara.nX, 4);
  EXPECT_EQ(g.vCarried[0].chara.nY, 5);
  // The clear flags after it are still in step.
  EXPECT_EQ(g.vClearFlags.raw(), (std::vector<int32_t>{1, 0, 1}));
  // The variables are the last list in the file, so their match in the second record shows that
  // the embedded chara record was written with exactly the length the reader expects.
  cGameRecord again;
  ASSERT_TRUE(again.ReadFromBytes(g.WriteToBytes()));
  EXPECT_EQ(again.vCarried[0].chara.nY, 5);
  EXPECT_EQ(again.vVariables.raw(), g.vVariables.raw());
}

TEST(GameRecord, OlderVersionsGetTheirFixUps) {
  struct cCase {
    uint32_t version;
    // Expected values after reading, for fields 18, 25, 14, 20, 21 and 19 in that order. The case
    // versions fall between the fields' first versions: 190, for instance, already stores field 20
    // but not field 21, which starts at 191.
    int musicMode, autoSave, sumHp, back, prevX, facing;
    bool flagsFromFile;
  };
  // Values read from the file are 100 + field index; fix-ups replace the missing ones.
  const cCase cases[] = {
      {165, 1, 0, 0, 0, 0, 0, false},
      {181, 118, 125, 0, 0, 0, 0, false},
      {190, 118, 125, 114, 120, 0, 0, false},
      {193, 118, 125, 114, 120, 121, 0, false},
      {500, 118, 125, 114, 120, 121, 119, false},
      {501, 118, 125, 114, 120, 121, 119, true},
  };
  for (const auto& c : cases) {
    cGameRecord g;
    // 55 is neither a value in the file nor the result of a fix-up, so a missing field that is
    // left untouched fails the test. At version 165 the music mode must turn from 55 into 1 and
    // the other five into 0.
    g.nStageMusicMode = g.bAutoSave = g.nSumHp = g.bBackFromStage = g.nPrevMapX = g.nMapFacing = 55;
    std::string problem;
    ASSERT_TRUE(g.ReadFromBytes(cBytes().u32(c.version).raw(GameRecordBody(c.version, 0, 0)), &problem))
        << c.version << " " << problem;
    EXPECT_EQ(g.nStageMusicMode, c.musicMode) << c.version;
    EXPECT_EQ(g.bAutoSave, c.autoSave) << c.version;
    EXPECT_EQ(g.nSumHp, c.sumHp) << c.version;
    EXPECT_EQ(g.bBackFromStage, c.back) << c.version;
    EXPECT_EQ(g.nPrevMapX, c.prevX) << c.version;
    EXPECT_EQ(g.nMapFacing, c.facing) << c.version;
    ASSERT_EQ(g.vCarriedFlags.size(), 25) << c.version;
    // Up to version 500 the list is not in the file: every value counts as stored.
    EXPECT_EQ(g.vCarriedFlags[0], c.flagsFromFile ? 0 : 1) << c.version;
    // These flags come after the optional list, so trying to read 25 carried flags from a version
    // 500 file would shift them.
    EXPECT_EQ(g.vClearFlags.raw(), (std::vector<int32_t>{1, 0, 1})) << c.version;
  }
}

// The data version the writer puts into files, for one scope.
struct cWriterVersion {
  // The member initialiser runs before the constructor body, so it picks up the old version before
  // the body overwrites it.
  uint32_t saved = g_dwDataVersion;
  explicit cWriterVersion(uint32_t v) { g_dwDataVersion = v; }
  // Runs at the end of each loop pass, and also when a failed ASSERT returns from the test, so the
  // changed version does not leak into later tests.
  ~cWriterVersion() { g_dwDataVersion = saved; }
};

// Every version the reader accepts: a file of that version reads, the writer of
// that version gives back the same bytes, and what it writes reads again with
// the lists after the carried-value flags still in step.
TEST(GameRecord, EveryVersionRoundTrips) {
  // Holds both sides of each version at which a field starts, such as 165 and 166 or 193 and 194,
  // and both sides of the start of the carried flag list, 500 and 501.
  const uint32_t versions[] = {0, 165, 166, 168, 169, 181, 182, 189, 190, 191, 193, 194,
                               209, 499, 500, 501, 677, 678, 679, 721, 722};
  for (uint32_t v : versions) {
    SCOPED_TRACE(v);
    // Has to exist before either WriteToBytes call below, because the writer takes its version
    // from the global.
    cWriterVersion writer(v);
    const std::string file = cBytes().u32(v).raw(GameRecordBody(v, 0, 2));
    cGameRecord g;
    std::string problem;
    ASSERT_TRUE(g.ReadFromBytes(file, &problem)) << problem;
    EXPECT_EQ(g.WriteToBytes(), file);

    // A record made here, written at v and read back.
    cGameRecord made;
    made.nMapX = 4;
    made.nMapY = 3;
    made.nMapFacing = 2;
    made.nTotalScore = 1234;
    made.szLastName = "xyz";
    made.stSaveTime.wYear = 2024;
    made.vCarriedFlags[3] = 1;
    // A new record already has one carried entry, so index 0 can be set directly. The story
    // results and challenges are resized before they are indexed.
    made.vCarried[0].nHp = 17;
    made.vStoryResults.resize(1);
    made.vStoryResults[0].nBestScore = 900;
    made.vStoryResults[0].szStagePath = "data\\stg4\\s.";
    made.vChallenges.resize(2);
    made.vChallenges[1].bCleared = 1;
    made.vClearFlags[5] = 1;
    // The last of the 256 variables, with a negative value: a list cut short or a lost sign would
    // show here.
    made.vVariables[255] = -3;
    cGameRecord back;
    ASSERT_TRUE(back.ReadFromBytes(made.WriteToBytes(), &problem)) << problem;
    EXPECT_TRUE(back.Problems().empty());
    EXPECT_EQ(back.nMapX, 4);
    // Below version 194 the facing is not written, so the 2 set above is lost and the reader's
    // fix-up supplies 0.
    EXPECT_EQ(back.nMapFacing, v >= 194 ? 2 : 0);
    EXPECT_EQ(back.nTotalScore, 1234);
    EXPECT_EQ(back.szLastName, "xyz");
    EXPECT_EQ(back.stSaveTime.wYear, 2024);
    // Up to 500 the flags are not stored: every value counts as stored.
    EXPECT_EQ(back.vCarriedFlags.raw(), v > 500 ? made.vCarriedFlags.raw() : std::vector<int32_t>(25, 1));
    ASSERT_EQ(back.vCarried.size(), 1);
    EXPECT_EQ(back.vCarried[0].nHp, 17);
    ASSERT_EQ(back.vStoryResults.size(), 1);
    EXPECT_EQ(back.vStoryResults[0].nBestScore, 900);
    EXPECT_EQ(back.vStoryResults[0].szStagePath, "data\\stg4\\s.");
    ASSERT_EQ(back.vChallenges.size(), 2);
    EXPECT_EQ(back.vChallenges[1].bCleared, 1);
    EXPECT_EQ(back.vClearFlags.raw(), made.vClearFlags.raw());
    EXPECT_EQ(back.vVariables.raw(), made.vVariables.raw());
  }
}

TEST(GameRecord, NewGameAndClampingToTheProject) {
  cGameRecord g;
  EXPECT_EQ(g.nChallengeOpen, 1);
  EXPECT_EQ(g.nSaveSlot, -1);
  EXPECT_EQ(g.szLastName, "aaa");
  EXPECT_EQ(g.vCarriedFlags.raw(), std::vector<int32_t>(25, 0));
  EXPECT_EQ(g.vCarried.size(), 1);
  ASSERT_EQ(g.vClearFlags.size(), 1000);
  EXPECT_EQ(g.vClearFlags[0], 1);
  EXPECT_EQ(g.vVariables.size(), 256);

  // A hero outside a map that became smaller goes to its start cell; a project
  // with fewer challenges keeps the first results.
  g.nMapX = 30;
  g.nMapY = 4;
  g.nChallengeOpen = 40;
  // Index 29 is the last result a project with 30 challenges keeps, so its score shows that the
  // list is cut at the end.
  g.vChallenges.resize(40);
  g.vChallenges[29].nBestScore = 9;
  // The arguments are the map size 20 x 15, the start cell (9, 7) and the 30 challenges. Each
  // coordinate is judged on its own: x = 30 lies outside 20 and becomes 9, while y = 4 fits into
  // 15 and stays.
  g.ClampToProject(20, 15, 9, 7, 30);
  EXPECT_EQ(g.nMapX, 9);
  EXPECT_EQ(g.nMapY, 4);
  EXPECT_EQ(g.vChallenges.size(), 30);
  EXPECT_EQ(g.vChallenges[29].nBestScore, 9);
  EXPECT_EQ(g.nChallengeOpen, 30);
  g.nMapY = -2;  // a damaged file
  g.ClampToProject(20, 15, 9, 7, 30);
  EXPECT_EQ(g.nMapY, 7);

  // Slots count from 0 but file names from 01, so slot 98 is Story99. Slot 99 would need a third
  // digit and gets an empty path.
  EXPECT_EQ(StorySlotPath(0), "user_data\\story\\Story01.dat");
  EXPECT_EQ(StorySlotPath(98), "user_data\\story\\Story99.dat");
  EXPECT_EQ(StorySlotPath(99), "");
}

std::string RankGenre(int higher, const std::vector<std::pair<int, int>>& entries) {
  cBytes b;
  // A genre is one integer, no strings and the entry count. An entry is two integers and one
  // string, with an empty name when it is unused.
  b.u32(1).i32(higher).u32(0).u32(static_cast<uint32_t>(entries.size()));
  for (auto [used, value] : entries) b.u32(2).i32(used).i32(value).u32(1).str(used ? "abc" : "");
  return b;
}

TEST(Ranking, ReadsGenresAndEntriesAndWritesTheSameBytes) {
  cBytes b;
  b.u32(722).u32(0).u32(0).u32(5);
  // The value differs per genre and genre 2 alone ranks lower values first, so genres read in the
  // wrong order are noticed.
  for (int g = 0; g < 5; ++g) b.raw(RankGenre(g == 2 ? 0 : 1, {{1, 1200 + g}, {0, 0}}));
  const std::string file = b;
  cRanking r;
  std::string problem;
  ASSERT_TRUE(r.ReadFromBytes(file, &problem)) << problem;
  ASSERT_EQ(r.vGenres.size(), 5);
  EXPECT_EQ(r.vGenres[2].bHigherBetter, 0);
  ASSERT_EQ(r.vGenres[4].vEntries.size(), 2);
  EXPECT_EQ(r.vGenres[4].vEntries[0].nValue, 1204);
  EXPECT_EQ(r.vGenres[4].vEntries[0].szName, "abc");
  EXPECT_EQ(r.WriteToBytes(), file);
}

TEST(Ranking, Version180GainsGenres3And4) {
  cBytes b;
  b.u32(180).u32(0).u32(0).u32(3);
  for (int g = 0; g < 3; ++g) b.raw(RankGenre(g == 2 ? 0 : 1, {{1, 10}}));
  cRanking r;
  ASSERT_TRUE(r.ReadFromBytes(b));
  ASSERT_EQ(r.vGenres.size(), 5);
  // Genres that came from the file keep their own entry count, here one; the two added by the
  // reader get the full 20.
  EXPECT_EQ(r.vGenres[0].vEntries.size(), 1);
  EXPECT_EQ(r.vGenres[2].bHigherBetter, 0);
  EXPECT_EQ(r.vGenres[3].bHigherBetter, 1);
  EXPECT_EQ(r.vGenres[4].bHigherBetter, 1);
  EXPECT_EQ(r.vGenres[4].vEntries.size(), 20);
}

TEST(Ranking, DefaultsAndPaths) {
  cRanking r;
  ASSERT_EQ(r.vGenres.size(), 5);
  for (int g = 0; g < 5; ++g) EXPECT_EQ(r.vGenres[g].vEntries.size(), 20);
  // Version 4 bytes, two zero counts 8, genre count 4. A genre has 16 bytes of its own, and an
  // entry 20: two counts, two integers and 4 bytes for the empty name. That makes 16 + 5 * 416 =
  // 2096.
  EXPECT_EQ(r.WriteToBytes().size(), 4u + 8u + 4u + 5u * (16u + 20u * 20u));
  EXPECT_TRUE(r.Problems().empty());
  // The first argument selects the folder: 0 story, 1 challenge, 2 free, and 3 gives an empty
  // path. The stage's own folder is dropped and the final dot becomes ".rkg".
  EXPECT_EQ(RankingPath(1, "data\\stg4\\c01."), "user_data\\challenge\\c01.rkg");
  EXPECT_EQ(RankingPath(2, "abc."), "user_data\\free\\abc.rkg");
  EXPECT_EQ(RankingPath(3, "abc."), "");
  // "表" is 0x95 0x5C in Shift-JIS: its second byte is not a folder separator.
  const std::string hyo = Utf8ToSjis("表");
  EXPECT_EQ(RankingPath(0, "data\\" + hyo + "."), "user_data\\story\\" + hyo + ".rkg");
}

// A world map of 3 x 2 cells (pitch 4) at `version`.
std::string WorldMapFile(uint32_t version, int startX, std::vector<std::pair<int, int>> points) {
  cBytes b;
  // The eight integers begin with width 3, height 2, pitch 4 and pitch shift 2, followed by
  // startX. Pitch and shift have to agree: 1 << 2 = 4.
  b.u32(version).u32(8).i32(3).i32(2).i32(4).i32(2).i32(startX).i32(1).i32(16).i32(0);
  b.u32(2).sj("マップ").str("back.bmp");
  b.u32(2);
  b.u32(3).i32(0).i32(1).i32(0).u32(2).str("").sj("通行不可");
  b.u32(3).i32(0).i32(0).i32(1).u32(2).str("").sj("通行可");
  // Two rows of four cells, 0 1 1 0 and 1 1 0 0. The fourth cell of each row is padding beyond the
  // width of 3.
  b.u32(8).i32(0).i32(1).i32(1).i32(0).i32(1).i32(1).i32(0).i32(0);
  b.u32(static_cast<uint32_t>(points.size()));
  for (auto [x, y] : points) {
    b.u32(2).i32(x).i32(y).u32(1).str("p").u32(1);
    // Version 209 added the eleventh integer, the minimum total score.
    const int n = version >= 209 ? 11 : 10;
    b.u32(static_cast<uint32_t>(n)).i32(0).i32(2).i32(17).i32(1).i32(0).i32(1).i32(0).i32(3).i32(4).i32(6);
    if (n == 11) b.i32(5000);
    b.u32(2).sj("ステージ").str("data\\stg4\\a.stg4");
  }
  b.u32(1).u32(2).i32(0).i32(0).u32(1).sj("デフォルト").u32(0);
  return b;
}

TEST(WorldMap, ReadsTheMapAndWritesTheSameBytes) {
  // Both points and start column 2 lie inside the 3 x 2 map, so the clamping after reading changes
  // nothing and the bytes can match.
  const std::string file = WorldMapFile(722, 2, {{1, 1}, {2, 0}});
  cWorldMap m;
  std::string problem;
  ASSERT_TRUE(m.ReadFromBytes(file, &problem)) << problem;
  EXPECT_EQ(m.nWidth, 3);
  EXPECT_EQ(m.nPitchShift, 2);
  EXPECT_EQ(m.szName, Utf8ToSjis("マップ"));
  EXPECT_EQ(m.szBackgroundFile, "back.bmp");
  ASSERT_EQ(m.vCellKinds.size(), 2);
  EXPECT_EQ(m.vCellKinds[0].bImpassable, 1);
  EXPECT_EQ(m.CellKindAt(1, 0), 1);
  EXPECT_EQ(m.CellKindAt(0, 1), 1);
  // Row 1 starts at 1 << 2 = 4, so this is cell 6 of the table.
  EXPECT_EQ(m.CellKindAt(2, 1), 0);
  // Column 3 is present in the table as padding, but it is outside the width and must give -1
  // instead of the stored 0.
  EXPECT_EQ(m.CellKindAt(3, 0), -1);
  ASSERT_EQ(m.vPoints.size(), 2);
  const cPointVariant& v = m.vPoints[0].vVariants[0];
  EXPECT_EQ(v.nPicture, 2);
  EXPECT_EQ(v.nStageNo, 17);
  EXPECT_EQ(v.nComparison, 6);
  EXPECT_EQ(v.nMinTotalScore, 5000);
  EXPECT_EQ(v.szStageFile, "data\\stg4\\a.stg4");
  ASSERT_EQ(m.vLayers.size(), 1);
  EXPECT_TRUE(m.Problems().empty());
  EXPECT_EQ(m.WriteToBytes(), file);
}

TEST(WorldMap, ClampsAfterReadingAndVersion208HasNoMinimumScore) {
  cWorldMap m;
  // The dropped points are just outside: x = 3 equals the width and y = 2 equals the height.
  ASSERT_TRUE(m.ReadFromBytes(WorldMapFile(208, 7, {{1, 1}, {3, 0}, {0, 2}})));
  EXPECT_EQ(m.nStartX, 2);            // clamped to width - 1
  ASSERT_EQ(m.vPoints.size(), 1);     // the points outside the map are gone
  EXPECT_EQ(m.vPoints[0].nX, 1);
  EXPECT_EQ(m.vPoints[0].vVariants[0].nMinTotalScore, 0);
  EXPECT_EQ(m.vPoints[0].vVariants[0].szTitle, Utf8ToSjis("ステージ"));
}

// The start cell after reading, for sizes a damaged file may hold (the extremes
// of the integer too: no overflow on the way).
TEST(WorldMap, StartCellStaysInsideTheMapForAnySize) {
  struct Case {
    int width, height, startX, startY, wantX, wantY;
  };
  const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  // With width 10, start 12 becomes 9. With the smallest integer as width the answer is 0, and it
  // must be reached without computing width - 1, which would overflow.
  const Case cases[] = {
      {10, 8, 3, 4, 3, 4},   {10, 8, 12, 9, 9, 7}, {10, 8, -5, -1, 0, 0}, {0, 0, 3, 3, 0, 0},
      {-4, -4, 2, 2, 0, 0},  {lo, lo, 5, lo, 0, 0}, {lo, lo, hi, hi, 0, 0}, {hi, hi, hi, lo, hi - 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " from " << c.startX << ", " << c.startY);
    cWorldMap m;
    m.nWidth = c.width;
    m.nHeight = c.height;
    m.nStartX = c.startX;
    m.nStartY = c.startY;
    // Called directly on the fields, so these sizes need no file and no matching cell table.
    m.ClampAfterRead();
    EXPECT_EQ(m.nStartX, c.wantX);
    EXPECT_EQ(m.nStartY, c.wantY);
  }
}

TEST(WorldMap, DefaultMapAndDamagedCellTables) {
  cWorldMap m;
  EXPECT_EQ(m.nStartX, 9);
  EXPECT_EQ(m.nStartY, 7);
  EXPECT_EQ(m.vCellKinds.size(), 10);
  // 15 rows stored 32 cells apart.
  EXPECT_EQ(m.vCells.size(), 15 * 32);
  EXPECT_EQ(m.vLayers[0].szName, Utf8ToSjis("デフォルト"));
  EXPECT_TRUE(m.Problems().empty());
  // A pitch shift that would shift past the integer is never used.
  m.nPitchShift = 40;
  EXPECT_EQ(m.CellIndex(1, 1), -1);
  EXPECT_FALSE(m.Problems().empty());
  m.nPitchShift = 5;
  // Shift 5 fits rows of 32 again, so the table of ten cells is what Problems() has to report
  // here.
  m.vCells.resize(10);
  EXPECT_FALSE(m.Problems().empty());
}

}  // namespace
