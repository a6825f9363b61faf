// Stage file, flows and commands, common palette: byte fixtures spelled out here.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/guarded.h"
#include "base/log.h"
#include "bytes.h"
#include "data/common_palette.h"
#include "data/stage.h"
#include "data/flow_records.h"

using k4test::cBytes;
using namespace k4;

namespace {

// (width, first version, value) of one body field.
struct F {
  // Width in bytes: 1, 2 and 4 are written as integers; Put() writes any other width as an 8-byte
  // float, so a mistyped width shows up as eight bytes.
  int w;
  // Body() writes the field only when the file version is at least this number; 0 means it exists
  // in every version.
  uint32_t since;
  // A double holds every int32 exactly, so one member serves both the integer and the float
  // fields.
  double v;
};

// The value goes through an integer cast before it is written, so a one-byte field needs a value
// that is not negative: converting a negative double to unsigned is undefined.
void Put(cBytes& b, const F& f) {
  switch (f.w) {
    case 1: b.u8(static_cast<unsigned>(f.v)); break;
    case 2: b.i16(static_cast<int>(f.v)); break;
    case 4: b.i32(static_cast<int32_t>(f.v)); break;
    default: b.f64(f.v); break;  // 8: float64
  }
}

// Default body: the fields that exist at `version`, then the strings.
void Body(cBytes& b, uint32_t version, const std::vector<F>& fields, const std::vector<std::string>& strings) {
  uint32_t n = 0;
  // The count covers only the fields this version has. It must use the same test as the loop that
  // writes them, or the count and the bytes that follow would disagree.
  for (auto& f : fields) n += version >= f.since;
  b.u32(n);
  for (auto& f : fields)
    if (version >= f.since) Put(b, f);
  b.u32(static_cast<uint32_t>(strings.size()));
  for (auto& s : strings) b.str(s);
}

// These 18 fields have since 0, so a block body has the same bytes in every version. The graphic
// is at index 4 and the kind at index 5, counted from 0.
std::vector<F> BlockFields(int graphic = 3, int kind = 1) {
  return {{1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, double(graphic)}, {1, 0, double(kind)}, {2, 0, 0},
          {1, 0, 1}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0},         {1, 0, 1},             {1, 0, 0}, {1, 0, 0},
          {4, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}};
}

// The "none" block of palette entry 0.
std::vector<F> NoneBlock() {
  // Indices here count from 0, unlike the override lists of CharaFields() and StageHeader(), which
  // number fields from 1.
  auto f = BlockFields(0, 0);
  f[7].v = 0;      // layer
  f[11].v = 1;     // property
  f[12].v = 255;   // pass force
  return f;
}

// Palette entry 0 ("none") has an empty name: its reset empties the strings.
void Block(cBytes& b, uint32_t v, const std::vector<F>& fields, int x, int y, std::vector<unsigned> flags,
           const std::string& name = "blk") {
  Body(b, v, fields, {name});
  // After the body come the cell position, a counted list of one-byte flags and a count of
  // conditions, which is zero here.
  b.i16(x).i16(y).u32(static_cast<uint32_t>(flags.size()));
  for (unsigned f : flags) b.u8(f);
  b.u32(0);  // conditions
}

// Chara fields: widths and first versions in file order, values v.
std::vector<F> CharaFields(std::vector<std::pair<int, double>> overrides = {}) {
  // Field n has its width at w[n - 1]. The table must stay in file order, because one wrong width
  // shifts every field after it.
  const int w[53] = {1, 2, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 2, 1, 2, 2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1,
                     1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 4, 2, 1, 4, 1, 2, 4, 1, 4, 1, 1, 2, 1, 1};
  std::vector<F> f;
  for (int i = 0; i < 53; ++i) {
    uint32_t since = 0;
    int n = i + 1;
    if (n == 20 || n == 23) since = 196;
    if (n == 33) since = 285;
    if (n == 36) since = 210;
    if (n == 42) since = 201;
    if (n == 46) since = 168;
    f.push_back({w[i], since, 0});
  }
  // Overrides are applied whatever the version; Body() later leaves out those whose field is too
  // new. The number must lie in 1 to 53, as nothing checks it here.
  for (auto& [n, v] : overrides) f[n - 1].v = v;
  return f;
}

std::vector<F> NoneChara() {
  // These are the values palette entry 0 holds after its reset, such as 10 for field 39 (nMaxHP)
  // and 3 for field 17 (nZ). With other values the file would not write back byte for byte.
  return CharaFields({{14, 1}, {21, 1}, {26, 1}, {28, 1}, {31, 1}, {35, 1}, {49, 1}, {17, 3}, {39, 10}, {41, 10}});
}

void Chara(cBytes& b, uint32_t v, const std::vector<F>& fields, std::vector<unsigned> flags, int flows = 0,
           const std::string& name = "chr") {
  Body(b, v, fields, {name});
  b.i16(1).i16(2).i32(0).u32(static_cast<uint32_t>(flags.size()));
  for (unsigned f : flags) b.u8(f);
  b.u32(0).u32(static_cast<uint32_t>(flows));
  for (int i = 0; i < flows; ++i) {
    // Each flow is a body of eight one-byte fields, all zero, then its strings and three empty
    // lists, the last of which is its commands.
    b.u32(8).fill(8, 0);
    if (v >= 676) b.u32(1).str("");  // the flow name exists from 676
    else b.u32(0);
    b.u32(0).u32(0).u32(0);
  }
}

std::vector<F> ItemFields(bool none) {
  std::vector<F> f = {{1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {1, 0, none ? 2.0 : 0},
                      {2, 0, 0}, {1, 0, none ? 6.0 : 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, none ? 1.0 : 0},
                      {1, 0, 0}, {1, 0, 1}, {2, 0, 0}};
  return f;
}

void Item(cBytes& b, uint32_t v, bool none) {
  // Only the "none" item has an empty name and the values 2, 6 and 1 in fields 8, 10 and 14.
  // PaletteEntryZeroIsNone expects the same 2 and 6 after a reset.
  Body(b, v, ItemFields(none), {none ? "" : "itm"});
  b.i16(0).i16(0).u32(13).fill(13, 0).u32(0).u32(0);
}

// Header fields of the stage record; overrides by field number.
std::vector<F> StageHeader(std::vector<std::pair<int, double>> overrides) {
  std::vector<F> f;
  for (int n = 1; n <= 98; ++n) {
    int w = 4;
    // The header is made of four-byte integers except for field 21 and fields 88 to 92, which are
    // float64.
    if (n == 21 || (n >= 88 && n <= 92)) w = 8;
    uint32_t since = 0;
    if (n == 25) since = 166;
    if (n == 26) since = 199;
    if (n == 30) since = 183;
    if (n == 31) since = 184;
    if (n == 33) since = 225;
    if ((n >= 36 && n <= 39) || n == 48 || n == 49 || n == 52 || n == 56 || (n >= 60 && n <= 63) || n == 70 || n == 71) since = 200;
    if (n == 42 || n == 43 || n == 50 || n == 51 || n == 66 || n == 67 || n == 72 || n == 73) since = 155;
    f.push_back({w, since, 0});
  }
  // A consistent, already normalised header: 40 x 30 cells, hit level 1.
  for (auto& [n, v] : std::vector<std::pair<int, double>>{{1, 40}, {4, 30}, {10, 39}, {12, 29}, {13, 60}, {21, 0.5}, {22, 1},
                                                          {87, 1}, {88, 1}, {89, 1}, {90, 6}, {91, 0.5}, {92, 6}, {93, 8}})
    f[n - 1].v = v;
  // Overrides come after the defaults, so they win. They do not recompute derived values: a new
  // width in field 1 leaves field 10 at 39, which is 40 - 1.
  for (auto& [n, v] : overrides) f[n - 1].v = v;
  return f;
}

// Builds a whole stage in reading order: version, header, options, five ranges, three palettes,
// placed blocks, charas and items, backgrounds, bitmaps, trailer. Each section relies on the one
// before having the right length, so a new field must be added at its exact place.
cBytes StageFile(uint32_t v, std::vector<std::pair<int, double>> header = {}, bool trailer = true) {
  cBytes b;
  b.u32(v);
  Body(b, v, StageHeader(header), {"stage"});
  b.u32(5).i32(1).i32(2).i32(3).i32(4).i32(5);
  for (int r = 0; r < 5; ++r) {
    // Fields 2 to 4 start at version 125. An older range has five fields instead of eight: the
    // first switch and the four numbers.
    std::vector<F> range = {{4, 0, 1}, {4, 125, 1}, {4, 125, 0}, {4, 125, 0}, {4, 0, 2}, {4, 0, 2}, {4, 0, 0}, {4, 0, 0}};
    Body(b, v, range, {});
  }
  b.u32(2);
  // Entry 0 must already be in its reset form, with an empty name, because reading replaces
  // whatever stands there and the byte comparison would then fail.
  Block(b, v, NoneBlock(), 0, 0, std::vector<unsigned>(11, 0), "");
  Block(b, v, BlockFields(), 0, 0, std::vector<unsigned>(11, 0));
  b.u32(2);
  Chara(b, v, NoneChara(), std::vector<unsigned>(37, 0), 0, "");
  Chara(b, v, CharaFields({{39, 50}}), std::vector<unsigned>(37, 0));
  b.u32(2);
  Item(b, v, true);
  Item(b, v, false);
  // A placed record is preceded by one more u32 after the list count, which palette entries do not
  // have. An empty list, like the items below, is its zero count alone.
  b.u32(1).u32(0);
  // Graphic 7 differs from the 3 of the palette entry, so a test can tell the placed block from
  // the palette block.
  Block(b, v, BlockFields(7), 5, 6, std::vector<unsigned>(11, 0));
  b.u32(1).u32(0);
  Chara(b, v, CharaFields({{1, 2}, {2, 1}}), std::vector<unsigned>(37, 0), 1);
  b.u32(0);  // items
  b.u32(1);
  Body(b, v, {{4, 62, 1}, {4, 0, 2}, {4, 0, 3}, {4, 0, 4}, {8, 61, 0.25}, {8, 61, 0.5}, {4, 61, 7}, {4, 61, 8}, {8, 62, 1}, {8, 62, 2}},
       {"back.bmp"});
  b.u32(1);
  Body(b, v, {}, {"own.bmp"});
  if (trailer) b.u32(123456789);
  return b;
}

// The reader's switches are globals shared by the whole process. They are set again before each
// test, so a test that turns one on does not change the result of the next.
class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_dwDataVersion = 722;
    g_bStripCR = 0;
    g_bKeepDebugFlows = 0;
    g_bKeepFlowNames = 0;
  }
};

TEST_F(StageTest, CurrentVersionReadsAndWritesTheSameBytes) {
  std::string file = StageFile(722);
  cStageData s;
  std::string problem;
  // ASSERT ends the test on a failed read, so the checks below never index into empty lists.
  ASSERT_TRUE(s.ReadFromBytes(file, &problem)) << problem;
  EXPECT_EQ(s.Layout().fields.size(), 98u);
  EXPECT_EQ(s.nWidth, 40);
  EXPECT_EQ(s.dGravity, 0.5);
  EXPECT_EQ(s.vOptions.size(), 5);
  EXPECT_EQ(s.rActiveB.nLeft, 2);
  ASSERT_EQ(s.vBlocks.size(), 1);
  EXPECT_EQ(s.vBlocks[0].nGraphic, 7);
  EXPECT_EQ(s.vBlocks[0].nX, 5);
  ASSERT_EQ(s.vCharas.size(), 1);
  EXPECT_EQ(s.vCharas[0].vFlows.size(), 1);
  EXPECT_EQ(s.vCharaPalette[1].nMaxHP, 50);
  EXPECT_EQ(s.vBacks[0].dB06, 0.5);
  EXPECT_EQ(s.vBitmaps[0].szFile, "own.bmp");
  // The strongest check of the test: a field read with the wrong width, order or version, or
  // altered on the way, changes the bytes even if no line above looks at it.
  EXPECT_EQ(s.WriteToBytes(), file);
}

TEST_F(StageTest, Version150GetsEveryFixUpAndNoTrailer) {
  // Hero kind-0 walking box 20 x 28, chara 18 x 26; no trailer before 173.
  cBytes file = StageFile(150, {{40, 20}, {41, 28}, {64, 18}, {65, 26}}, false);
  cStageData s;
  std::string problem;
  ASSERT_TRUE(s.ReadFromBytes(file, &problem)) << problem;
  // The fixture puts 20, 28, 18 and 26 only in fields 40, 41, 64 and 65. The fly sizes are
  // therefore filled in from the walking sizes, as a 150 file has no fields that start at 155.
  EXPECT_EQ(s.nHeroBoxW0Fly, 20);
  EXPECT_EQ(s.nHeroBoxH0Fly, 28);
  EXPECT_EQ(s.nCharaBoxW0Fly, 18);
  EXPECT_EQ(s.nCharaBoxH0Fly, 26);
  EXPECT_EQ(s.nBgmOption, 1);
  EXPECT_EQ(s.bShowStatus, 1);
  EXPECT_EQ(s.bAutoAdvance, 0);
  EXPECT_EQ(s.bKeepBgm, 0);
  EXPECT_EQ(s.bStartBanner2, 0);
  EXPECT_EQ((std::vector<int>{s.nHeroCellWWalk, s.nHeroCellHWalk, s.nHeroCellWFly, s.nHeroCellHFly}), (std::vector<int>{16, 24, 16, 16}));
  EXPECT_EQ((std::vector<int>{s.nCharaCellWWalk, s.nCharaCellHWalk, s.nCharaCellWFly, s.nCharaCellHFly}), (std::vector<int>{16, 30, 16, 30}));
  EXPECT_EQ(s.bHeroCellBottomWalk, 1);
  EXPECT_EQ(s.bHeroCellBottomFly, 0);
  EXPECT_EQ(s.bCharaCellBottomFly, 1);
  EXPECT_EQ(s.nHeroBoxColor, 5);
  EXPECT_EQ(s.vOptions.size(), 5);
  // The file stores 4 and 5 in these two options, so the zeros come from the fix-up for old
  // versions and not from the data.
  EXPECT_EQ(s.vOptions[3], 0);
  EXPECT_EQ(s.vOptions[4], 0);
  // Range records before 125 have only the left switch.
  EXPECT_EQ(s.rCharaDelete.bLeft, 1);
  EXPECT_EQ(s.rCharaDelete.nLeft, 2);
  // Re-read of what this build writes: the current layout with the trailer.
  std::string again = s.WriteToBytes();
  EXPECT_EQ(again.substr(again.size() - 4), std::string(cBytes().u32(123456789)));
  // The rewritten stage carries the current version, so reading it must not apply the old fix-ups
  // a second time. Equal bytes show that the first pass left a stable result.
  cStageData t;
  ASSERT_TRUE(t.ReadFromBytes(again));
  EXPECT_EQ(t.WriteToBytes(), again);
}

TEST_F(StageTest, IntegrityCheckLooksAtTheTrailerFrom174) {
  // The process id and the test name keep the directories of tests that run at the same time
  // apart.
  auto dir = std::filesystem::temp_directory_path() / ("k4_stage_trailer_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const std::string& bytes) {
    std::string p = (dir / name).string();
    // The stream is a temporary, destroyed at the end of this statement. The file is flushed and
    // closed before its path is handed to a reader.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  };
  std::string v173 = write("a.stg4_001", StageFile(173, {}, false));
  std::string good = write("b.stg4_001", StageFile(174));
  std::string bad174 = StageFile(174, {}, false);
  // The trailer has the right length and is off by one from 123456789, so only its value can make
  // the check fail.
  bad174 += std::string(cBytes().u32(123456788));
  std::string bad = write("c.stg4_001", bad174);
  EXPECT_TRUE(CheckStageIntegrity(v173.c_str()));
  cStageData s;
  EXPECT_EQ(s.LoadFromFile(v173.c_str()), 1) << "a 173 file without its trailer loads";
  EXPECT_TRUE(CheckStageIntegrity(good.c_str()));
  EXPECT_FALSE(CheckStageIntegrity(bad.c_str()));
  // A file that does not exist passes this check; it is LoadStage() that reports it as a failure.
  EXPECT_TRUE(CheckStageIntegrity((dir / "missing.stg4_001").c_str()));
  std::filesystem::remove_all(dir);
}

TEST_F(StageTest, NormalisationClampsDerivesAndExtends) {
  cStageData s;
  s.nWidth = 30, s.nHeight = 20;
  s.nXFirst = 25, s.nXLast = 40, s.nYFirst = 10, s.nYLast = 99;
  s.dGravity = 8.0;
  struct Case { int level, n; double limit; };
  // Level 15 stands apart: 5 sub-steps with a limit of 60 is 12 per sub-step, where the other rows
  // give 6. Level 0 becomes one sub-step, so the divisions never meet zero, and the huge level is
  // capped at kMaxSubSteps.
  for (Case c : {Case{4, 4, 24}, Case{10, 10, 60}, Case{15, 5, 60}, Case{20, 20, 120}, Case{0, 1, 6}, Case{557924673, kMaxSubSteps, 6.0 * kMaxSubSteps}}) {
    s.nHitLevel = c.level;
    s.Normalise();
    EXPECT_EQ(s.nSubSteps, c.n) << c.level;
    EXPECT_EQ(s.dSpeedLimit, c.limit) << c.level;
    EXPECT_EQ(s.dSpeedLimitStep, c.limit / c.n) << c.level;
    EXPECT_EQ(s.nSubSteps8, 8 * c.n) << c.level;
    // Gravity is divided by the square of the sub-steps, since both the speed and the time of a
    // sub-step shrink: level 4 gives 8 / 16 = 0.5. Multiplying in double keeps a large count from
    // overflowing int.
    EXPECT_EQ(s.dGravityStep, 8.0 / (double(c.n) * c.n)) << c.level;
  }
  // The last cell is cut to size - 1, so 40 becomes 29 and 99 becomes 19. The first cell is then
  // pulled back to leave a window of 20 by 15 cells: 10 to 29 and 5 to 19.
  EXPECT_EQ(s.nXFirst, 10);
  EXPECT_EQ(s.nXLast, 29);
  EXPECT_EQ(s.nYFirst, 5);
  EXPECT_EQ(s.nYLast, 19);
  s.vBlockPalette.resize(1);
  cStageData r;
  ASSERT_TRUE(r.ReadFromBytes(s.WriteToBytes()));
  EXPECT_EQ(r.vBlockPalette.size(), 2) << "a one-entry palette is saved with two";
  // Sizes at the int32 limits clamp without overflowing.
  s.nWidth = INT32_MIN, s.nHeight = INT32_MIN;
  s.Normalise();
  // The usual size - 1 would be signed overflow at this value, so the limit itself is the expected
  // result.
  EXPECT_EQ(s.nXFirst, INT32_MIN);
  EXPECT_EQ(s.nYLast, INT32_MIN);
}

TEST_F(StageTest, PaletteEntryZeroIsNone) {
  cStageData s;
  // Entry 0 is spoiled in memory first. The round trip covers writing and reading together, so the
  // test does not tell which of them puts the "none" values back.
  s.vBlockPalette.raw()[0].nGraphic = 9;
  s.vCharaPalette.raw()[0].nMaxHP = 99;
  s.vCharaPalette.raw()[0].vInherit.raw()[3] = 1;
  s.vItemPalette.raw()[0].nGraphicKind = 7;
  cStageData r;
  ASSERT_TRUE(r.ReadFromBytes(s.WriteToBytes()));
  EXPECT_EQ(r.vBlockPalette[0].nGraphic, 0);
  EXPECT_EQ(r.vBlockPalette[0].nPassForce, 255);
  EXPECT_EQ(r.vCharaPalette[0].nMaxHP, 10);
  EXPECT_EQ(r.vCharaPalette[0].nZ, 3);
  EXPECT_EQ(r.vCharaPalette[0].vInherit[3], 0);
  EXPECT_EQ(r.vItemPalette[0].nGraphicKind, 2);
  EXPECT_EQ(r.vItemPalette[0].nZ, 6);
}

TEST_F(StageTest, Chara167GainsItsInheritFlags) {
  // 34 flags numbered 10..43 so every move is visible.
  std::vector<unsigned> flags;
  for (unsigned i = 0; i < 34; ++i) flags.push_back(10 + i);
  cBytes b;
  b.u32(167);
  // Field 42 starts at version 201, so the 1 given here never reaches the 167 record; only fields
  // 13 and 14 do.
  Chara(b, 167, CharaFields({{14, 3}, {13, 119}, {42, 1}}), flags);
  cCharaData c;
  std::string problem;
  ASSERT_TRUE(c.ReadFromBytes(b, &problem)) << problem;
  // Inserted in version order: 1 at 27 (<=167), 0 at 24 (<=200), 0 at 21 (<210).
  std::vector<unsigned> expect = flags;
  // The order matters, as each later insertion lies further forward and pushes back the ones
  // before. The file's own flag at index 27 goes to 28, 29 and then 30, and 34 flags become 37.
  expect.insert(expect.begin() + 27, 1);
  expect.insert(expect.begin() + 24, 0);
  expect.insert(expect.begin() + 21, 0);
  ASSERT_EQ(c.vInherit.size(), 37);
  EXPECT_EQ(std::vector<unsigned>(c.vInherit.begin(), c.vInherit.end()), expect);
  EXPECT_EQ(c.vInherit[29], 1) << "the flag inserted at 27 ends at 29 after the later insertions";
  EXPECT_EQ(c.nDefence, 0);
  EXPECT_EQ(c.nS33, 1);
  EXPECT_EQ(c.nGraphic, 119) << "kind-3 graphic + 1 stops at 119";
  // Version 205: only the flag at 21; hit-box kind above 1 moves up.
  cBytes d;
  d.u32(205);
  // With kind 3 in field 14, the graphic goes from 5 to 6, where the 167 record was already at its
  // top value of 119. The 36 flags gain one and become 37.
  Chara(d, 205, CharaFields({{42, 2}, {14, 3}, {13, 5}}), std::vector<unsigned>(36, 0));
  cCharaData e;
  ASSERT_TRUE(e.ReadFromBytes(d));
  EXPECT_EQ(e.vInherit.size(), 37);
  EXPECT_EQ(e.nHitBoxKind, 3);
  EXPECT_EQ(e.nGraphic, 6);
}

TEST_F(StageTest, InheritanceCopiesFlaggedGroupsAndDropsBadLinks) {
  cStageData s;
  cCommonPalette common;
  common.vCharas.resize(3);
  common.vCharas.raw()[2].nMaxHP = 77;   // group 24: fields 39-41
  common.vCharas.raw()[2].nForce = 4;    // group 8 (not flagged)
  s.vCharas.resize(2);
  // References into the list stay valid only because it was given its size beforehand; a resize
  // after this point could move the charas.
  auto& a = s.vCharas.raw()[0];
  // Table 1 is the common palette, whose entry 2 holds the 77. Table 2, used below, is the palette
  // of the stage itself.
  a.nTemplateTable = 1, a.nTemplateIndex = 2;
  a.vInherit.raw()[24] = 1;
  auto& b = s.vCharas.raw()[1];
  b.nTemplateTable = 2, b.nTemplateIndex = 5;  // beyond the stage palette
  b.vInherit.raw()[24] = 1;
  b.nMaxHP = 3;
  ApplyInheritance(s, common);
  EXPECT_EQ(a.nMaxHP, 77);
  // The template holds force 4, but flag 8 is clear, so the chara keeps its own 0. Only flagged
  // groups are copied.
  EXPECT_EQ(a.nForce, 0);
  EXPECT_EQ(b.nTemplateTable, 0);
  EXPECT_EQ(b.nMaxHP, 3) << "nothing copied through a bad link";
}

TEST_F(StageTest, CommonPaletteClearsLinksAndHasTwoEntries) {
  cCommonPalette p;
  ASSERT_TRUE(p.ReadFromBytes(cBytes().u32(722).u32(0).u32(0).u32(0).u32(0).u32(0)));
  EXPECT_EQ(p.vBlocks.size(), 2);
  EXPECT_EQ(p.vCharas.size(), 2);
  EXPECT_EQ(p.vItems.size(), 2);
  cBytes f;
  // The charas are the fourth of the five lists after the version. The record arrives with all 37
  // inherit flags set, and none may survive, as a palette entry has no template of its own.
  f.u32(722).u32(0).u32(0).u32(0).u32(1);
  Chara(f, 722, CharaFields(), std::vector<unsigned>(37, 1));
  f.u32(0);
  cCommonPalette q;
  ASSERT_TRUE(q.ReadFromBytes(f));
  for (auto& c : q.vCharas)
    for (auto flag : c.vInherit) EXPECT_EQ(flag, 0);
}

// --- flows and commands ---------------------------------------------------------

cBytes Cond(uint32_t v, std::vector<std::pair<int, double>> values) {
  std::vector<F> f = {{1, 0, 0}, {4, 0, 0}, {4, 110, 0}, {4, 110, 0}, {1, 110, 0}, {1, 110, 0}, {1, 110, 0}, {1, 110, 0}, {2, 110, 0},
                      {1, 110, 0}, {1, 110, 0}, {1, 110, 0}, {1, 110, 0}, {2, 110, 0}, {1, 0, 0}, {1, 110, 0}, {1, 0, 0}};
  // Fields are numbered from 1: 1 is the kind, 5 the subject, 6 the item, 12 the operand's item
  // and 15 the operator.
  for (auto& [n, val] : values) f[n - 1].v = val;
  cBytes b;
  b.u32(v);
  Body(b, v, f, {});
  return b;
}

TEST_F(StageTest, ConditionFixUps) {
  struct Case {
    uint32_t version;
    std::vector<std::pair<int, double>> in;
    int kind, subject, item, opItem, op;
  };
  // Each row gives a version, the fields that are set, and the five values expected. The last two
  // rows have the same input, so the version alone decides whether subject 1 is cleared (656) or
  // kept (722).
  const Case cases[] = {
      {159, {{1, 5}}, 7, 0, 0, 0, 0},                                       // kind 5+ moves up by 2
      {160, {{1, 6}, {6, 2}, {15, 0}}, 6, 0, 2, 0, 1},                      // operator toggled
      {167, {{1, 4}, {7, 0}, {5, 0}, {6, 10}, {10, 2}, {11, 0}, {12, 5}}, 4, 0, 12, 6, 0},  // 10 -> 11 -> 12; 5 -> 6
      {167, {{1, 4}, {5, 2}, {6, 10}}, 4, 2, 10, 0, 0},                      // system statuses stay
      {209, {{1, 5}, {5, 0}, {6, 6}}, 5, 0, 7, 0, 0},
      {656, {{1, 7}, {5, 1}}, 7, 0, 0, 0, 0},
      {722, {{1, 7}, {5, 1}}, 7, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    cFlowCond r;
    ASSERT_TRUE(r.ReadFromBytes(Cond(c.version, c.in))) << c.version;
    EXPECT_EQ(r.nKind, c.kind) << c.version;
    EXPECT_EQ(r.nSubject, c.subject) << c.version;
    EXPECT_EQ(r.nItem, c.item) << c.version;
    EXPECT_EQ(r.nOpItem, c.opItem) << c.version;
    EXPECT_EQ(r.nOperator, c.op) << c.version;
  }
}

// A flow body at version v with a name (from 676), then its lists.
void Flow(cBytes& b, uint32_t v, unsigned debug, unsigned trigger, const std::string& name, int commands,
          const std::function<void(cBytes&)>& command) {
  // The third byte is the debug mark and the sixth the trigger.
  b.u32(8).bytes({1, 2, debug, 0, 0, trigger, 0, 0});
  if (v >= 676) b.u32(1).str(name);
  else b.u32(0);
  b.u32(0).u32(0).u32(static_cast<uint32_t>(commands));
  // The callback may be null only when the count is zero; calling an empty std::function throws.
  for (int i = 0; i < commands; ++i) command(b);
}

void PlainCommand(cBytes& b, unsigned kind, std::vector<int32_t> params) {
  b.u32(8).bytes({0, kind}).i16(0).i16(0).u8(0).i16(0).u8(0).i16(0);
  b.u32(1).str("");
  // Two zero flags mean no movement and no shot record. Then come the number of nested flows and
  // the counted parameters.
  b.u32(0).u32(0).u32(0).u32(static_cast<uint32_t>(params.size()));
  for (int32_t p : params) b.i32(p);
}

TEST_F(StageTest, FlowsNestThroughCommandsAndLoseDebugFlowsAndNames) {
  cBytes b;
  b.u32(722);
  // A flow whose command nests a debug flow and a normal flow with one command.
  Flow(b, 722, 0, 3, "outer", 1, [](cBytes& c) {
    c.u32(8).bytes({0, 16}).i16(0).i16(0).u8(0).i16(0).u8(0).i16(0).u32(1).str("");
    c.u32(0).u32(0).u32(2);
    Flow(c, 722, 1, 0, "debug", 0, nullptr);
    Flow(c, 722, 0, 0, "inner", 1, [](cBytes& d) { PlainCommand(d, 9, {1}); });
    // The parameters follow the nested flows, so they are read correctly only if the dropped debug
    // flow was still consumed to its end.
    c.u32(3).i32(0).i32(1).i32(2);
  });
  cFlow f;
  ASSERT_TRUE(f.ReadFromBytes(b));
  EXPECT_EQ(f.szName, "") << "the player empties flow names";
  ASSERT_EQ(f.vCommands.size(), 1);
  ASSERT_EQ(f.vCommands[0].vFlows.size(), 1) << "the debug flow is dropped";
  EXPECT_EQ(f.vCommands[0].vFlows[0].vCommands[0].nKind, 9);
  // With both switches on, nothing is dropped or emptied on reading, which is what makes the byte
  // comparison below possible.
  g_bKeepDebugFlows = 1;
  g_bKeepFlowNames = 1;
  cFlow kept;
  ASSERT_TRUE(kept.ReadFromBytes(b));
  EXPECT_EQ(kept.szName, "outer");
  EXPECT_EQ(kept.vCommands[0].vFlows.size(), 2);
  EXPECT_EQ(kept.WriteToBytes(), std::string(b)) << "kept whole, the flow writes back byte for byte";
}

TEST_F(StageTest, OldFlowsAndCommands) {
  // Before 676 there is no name string; trigger fix-ups in version order.
  struct Case { uint32_t v; unsigned trigger, expect; };
  // Trigger 5 becomes 7 up to version 163 and stays 5 from 164. At 131, trigger 11 moves by three
  // in all, so more than one step applies to it.
  for (Case c : {Case{131, 11, 14}, Case{131, 5, 7}, Case{163, 5, 7}, Case{164, 5, 5}}) {
    cBytes b;
    b.u32(c.v);
    Flow(b, c.v, 0, c.trigger, "", 0, nullptr);
    cFlow f;
    ASSERT_TRUE(f.ReadFromBytes(b)) << c.v;
    EXPECT_EQ(f.nTrigger, c.expect) << c.v;
    if (c.v < 163) {
      EXPECT_EQ(f.nGroup, 0) << c.v;
    }
  }
  struct Cmd { uint32_t v; unsigned kind; std::vector<int32_t> in, out; };
  // Missing parameters are added at the end with defaults: kind 31 grows from 3 to 14, with a 1 in
  // the seventh place. For kind 3 only the value 2 changes, and only in the old version.
  const Cmd cmds[] = {
      {165, 35, {4}, {4, 1}},
      {193, 31, {1, 2, 3}, {1, 2, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {300, 3, {2}, {3}},
      {300, 3, {1}, {1}},
      {722, 3, {2}, {2}},
  };
  for (const Cmd& c : cmds) {
    cBytes b;
    b.u32(c.v);
    PlainCommand(b, c.kind, c.in);
    cCommand r;
    ASSERT_TRUE(r.ReadFromBytes(b)) << c.v;
    EXPECT_EQ(std::vector<int32_t>(r.vParams.begin(), r.vParams.end()), c.out) << c.v << " kind " << c.kind;
  }
}

TEST_F(StageTest, CommandSubRecordsFollowTheirFlags) {
  cCommand c;
  // A sub-record is written because its pointer is set, and a flag in the bytes tells the reader
  // to create it again. A command without the flags ends with null pointers, as the last part
  // shows.
  c.pMove = std::make_shared<cEdMove>();
  c.pShot = std::make_shared<cEdShot>();
  EXPECT_EQ(c.pShot->Layout().fields.size(), 60u);
  std::string bytes = c.WriteToBytes();
  cCommand r;
  ASSERT_TRUE(r.ReadFromBytes(bytes));
  ASSERT_TRUE(r.pMove && r.pShot);
  EXPECT_EQ(r.pMove->nSpeedBase, 10);
  EXPECT_EQ(r.pMove->dBraking, 1.0);
  // An old movement record: fields from 158, 159 and 162 are missing and set.
  cBytes m;
  m.u32(157);
  std::vector<F> fields = {{1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {1, 158, 1}, {1, 0, 1}, {1, 0, 1}, {2, 0, 0},
                           {2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 1},
                           {1, 0, 0}, {1, 0, 1}, {1, 0, 0}, {1, 162, 0}, {1, 0, 0}, {2, 0, 25}, {2, 0, 0}, {2, 0, 0},
                           {2, 0, 0}, {1, 159, 0}, {2, 0, 0}, {2, 0, 0}, {1, 0, 0}, {2, 0, 0}, {8, 0, 1.0}, {1, 162, 0}};
  // At 157 the body has 28 of its 32 fields; fields 5, 20, 26 and 32 are left out.
  Body(m, 157, fields, {});
  cEdMove mv;
  ASSERT_TRUE(mv.ReadFromBytes(m));
  EXPECT_EQ(mv.bMirrorAngle, 0);
  // The 25 is field 22, which lies after the missing fields 5 and 20. It arrives here only if the
  // reader passes over those without consuming bytes.
  EXPECT_EQ(mv.nSpeedBase, 25);
  cBytes none;
  none.u32(722);
  PlainCommand(none, 2, {});
  cCommand n;
  ASSERT_TRUE(n.ReadFromBytes(none));
  EXPECT_FALSE(n.pMove);
  EXPECT_FALSE(n.pShot);
}

TEST_F(StageTest, CorruptStagesEndCleanly) {
  std::string file = StageFile(722);
  // Every cut ends as a short read; a huge count in the placed blocks is capped.
  for (size_t cut = 4; cut < file.size(); cut += 97) {
    cStageData s;
    EXPECT_FALSE(s.ReadFromBytes(file.substr(0, cut))) << cut;
  }
  cStageData s;
  cBytes huge;
  huge.u32(722);
  Body(huge, 722, StageHeader({}), {"s"});
  // This word stands right after the header, where StageFile() writes the number of options. No
  // data follows, so the list must not grow to the size the count claims.
  huge.u32(0xFFFFFFFF);
  EXPECT_FALSE(s.ReadFromBytes(huge));
  EXPECT_LE(s.vOptions.size(), 5);
}

}  // namespace

namespace {

TEST_F(StageTest, LoadStageAppliesTemplatesAndKeepsTheOldStageOnFailure) {
  auto dir = std::filesystem::temp_directory_path() / ("k4_load_stage_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  cStageData s;
  s.nWidth = 33;
  s.vCharas.resize(1);
  s.vCharas.raw()[0].nTemplateTable = 2;
  s.vCharas.raw()[0].nTemplateIndex = 1;
  s.vCharas.raw()[0].vInherit.raw()[8] = 1;   // force
  s.vCharaPalette.raw()[1].nForce = 6;
  std::string good = (dir / "s.stg4_000").string();
  std::ofstream(good, std::ios::binary) << s.WriteToBytes();
  std::string cut = (dir / "t.stg4_000").string();
  std::string bytes = s.WriteToBytes();
  // Half a file followed by the correct trailer value: the check of the last four bytes is
  // satisfied, so the failure has to come from reading the records.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2) << std::string(cBytes().u32(123456789));
  cStageData loaded;
  ASSERT_TRUE(LoadStage(good.c_str(), loaded));
  EXPECT_EQ(loaded.nWidth, 33);
  // The placed chara was saved without a force of its own, so the 6 shows that loading also copied
  // the flagged group from the stage palette.
  EXPECT_EQ(loaded.vCharas[0].nForce, 6);
  EXPECT_FALSE(LoadStage(cut.c_str(), loaded)) << "a truncated file is an error";
  EXPECT_FALSE(LoadStage((dir / "none.stg4_000").c_str(), loaded));
  // Two failed loads went into the same object, so LoadStage() must not leave a half-read stage in
  // its target.
  EXPECT_EQ(loaded.nWidth, 33) << "the loaded stage is kept";
  EXPECT_EQ(loaded.vCharas.size(), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Flows nest through commands to any depth a file holds, up to a limit that
// keeps a crafted file from exhausting the stack.
void Nest(cBytes& b, int depth) {
  // Depth 0 writes a flow without commands, so the callback is not called and the recursion ends.
  // Nest(b, 100) thus gives 101 flows, one inside the other.
  Flow(b, 722, 0, 0, "", depth > 0 ? 1 : 0, [depth](cBytes& c) {
    c.u32(8).bytes({0, 16}).i16(0).i16(0).u8(0).i16(0).u8(0).i16(0).u32(1).str("");
    c.u32(0).u32(0).u32(1);
    Nest(c, depth - 1);
    c.u32(0);
  });
}

TEST_F(StageTest, DeepNestingReadsUpToTheLimit) {
  cBytes ok;
  ok.u32(722);
  Nest(ok, 100);
  cFlow f;
  EXPECT_TRUE(f.ReadFromBytes(ok));
  cBytes deep;
  deep.u32(722);
  Nest(deep, 5000);
  cFlow g;
  std::string problem;
  EXPECT_FALSE(g.ReadFromBytes(deep, &problem));
  // The message is checked too, because a short read would also return false. It has to be the
  // depth limit that stopped the read.
  EXPECT_NE(problem.find("nested"), std::string::npos) << problem;
}

}  // namespace

namespace {

// What a read gives: success, the problem noted, and the record written back.
struct cReadResult {
  bool ok = false;
  // Set when a guard error was thrown; bytes then stays empty, as the write did not finish.
  bool threw = false;
  std::string problem;
  std::string bytes;
  // The defaulted comparison covers every member, so one added later is compared without further
  // work.
  bool operator==(const cReadResult&) const = default;
};

// Reads a fresh record through its own reader (0) or through its tables (1), then writes it back.
// The write happens even after a failed read, so what was filled in before the failure is compared
// as well. The switch is global and is put back to 0.
template <class T>
cReadResult ReadWith(int tables, std::string_view bytes) {
  g_bTableReader = tables;
  cReadResult out;
  T r;
  try {
    out.ok = r.ReadFromBytes(bytes, &out.problem);
    out.bytes = r.WriteToBytes();
  } catch (const cGuardError&) {
    out.threw = true;
  }
  g_bTableReader = 0;
  return out;
}

// A stage with every kind of nested record: flows with conditions and key
// conditions, commands with movement and shot sub-records and nested flows,
// a debug flow, items with effects.
std::string NestedStage() {
  cStageData s;
  s.vBlocks.resize(2);
  s.vBlocks.raw()[1].szName = "block";
  s.vBlocks.raw()[1].vConds.resize(1);
  s.vCharas.resize(2);
  for (auto& c : s.vCharas.raw()) {
    // The carriage return gives g_bStripCR something to act on; without it both settings would
    // read the same.
    c.szName = "chara\r";
    c.vFlows.resize(3);
    c.vFlows.raw()[2].bDebug = 1;
    for (auto& f : c.vFlows.raw()) {
      f.szName = "flow";
      f.vConds.resize(1);
      f.vKeys.resize(1);
      f.vKeys.raw()[0].vKeys.resize(3);
      f.vCommands.resize(3);
      auto& cmds = f.vCommands.raw();
      cmds[0].pMove = std::make_shared<cEdMove>();
      cmds[1].pShot = std::make_shared<cEdShot>();
      cmds[1].vParams.resize(4);
      cmds[2].szText = "text";
      cmds[2].vFlows.resize(1);
      cmds[2].vFlows.raw()[0].vCommands.resize(1);
    }
  }
  s.vItems.resize(1);
  s.vItems.raw()[0].vEffects.resize(2);
  return s.WriteToBytes();
}

// Every record class with a reader of its own reads as its tables do: whole
// files of this and of old versions, every cut of them, and corrupted counts
// and bytes. Same result, same problem, same bytes written back.
TEST_F(StageTest, OwnReadersAndTablesAgree) {
  // With names emptied, a difference in how the two readers treat flow names would not show in the
  // bytes written back.
  g_bKeepFlowNames = 1;
  const std::string files[] = {NestedStage(), StageFile(722), StageFile(150), StageFile(210)};
  for (const std::string& file : files) {
    auto check = [&](const std::string& bytes, const char* what, size_t at, int strips = 1) {
      for (int strip = 0; strip <= strips; ++strip) {
        g_bStripCR = strip;
        cReadResult own = ReadWith<cStageData>(0, bytes);
        cReadResult tables = ReadWith<cStageData>(1, bytes);
        // Inside a lambda a failed ASSERT leaves only the lambda, so the loops below go on with
        // the next case, which sets g_bStripCR anew.
        ASSERT_EQ(own, tables) << what << " at " << at << " of " << file.size() << ", problem: " << own.problem
                               << " / " << tables.problem;
      }
      g_bStripCR = 0;
    };
    check(file, "whole", 0);
    for (size_t cut = 0; cut < file.size(); ++cut) check(file.substr(0, cut), "cut", cut);
    // Starts after the version word and moves one byte at a time, as counts follow strings and
    // narrow fields and may begin at any offset. That is also why the word is copied with memcpy.
    for (size_t at = 4; at + 4 <= file.size(); ++at) {
      uint32_t word;
      std::memcpy(&word, file.data() + at, 4);
      // A count of 2 becomes 3, 1, 4294967295 and 130: slightly too many, slightly too few,
      // absurdly many, and one bit flipped. The arithmetic is unsigned, so it wraps at both ends.
      for (uint32_t changed : {word + 1, word - 1, 0xFFFFFFFFu, word ^ 0x80u}) {
        std::string bad = file;
        std::memcpy(bad.data() + at, &changed, 4);
        check(bad, "changed word", at, 0);
      }
    }
  }
}

}  // namespace
