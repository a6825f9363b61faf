// The System settings record: every field and list at the current version, the
// layouts and fix-ups of older versions, and damaged files.
#include <gtest/gtest.h>

#include <vector>

#include "base/sjis.h"
#include "data/system_settings.h"
#include "sys_bytes.h"

using k4systest::cBytes;
using namespace k4;

namespace {

// Field table of the file: first data version of each field and its width.
struct cFieldSpec {
  // Compared with <=, so a 0 puts the field in files of every version.
  uint32_t since;
  // Bytes in the file: Fields writes a 1 as a single byte and anything else as an int32.
  int size;
};
// Entry i describes field i + 1, in file order, which is not version order: the last two entries
// date from 670 but stand after the one of 721, so a file of version 700 lacks field 43 and still
// holds 44 and 45. Moving an entry shifts every field after it.
const cFieldSpec kFields[45] = {
    {185, 4}, {0, 4},   {0, 4},   {0, 4},   {205, 4}, {170, 4}, {113, 4}, {184, 4}, {157, 4}, {0, 4},
    {191, 4}, {191, 4}, {0, 4},   {0, 4},   {167, 4}, {167, 4}, {188, 4}, {224, 4}, {167, 4}, {167, 4},
    {188, 4}, {224, 4}, {188, 4}, {192, 4}, {187, 4}, {187, 1}, {187, 1}, {187, 1}, {214, 4}, {261, 4},
    {272, 4}, {287, 4}, {515, 4}, {289, 4}, {525, 4}, {555, 4}, {637, 4}, {669, 4}, {677, 4}, {695, 4},
    {696, 4}, {697, 4}, {721, 4}, {670, 4}, {670, 4}};

// The default body of a file of `version`: field i (1-based) holds value(i);
// files of 221-259 carry `discard` after field 28.
template <class F>
void Fields(cBytes& b, uint32_t version, F value, int32_t discard = 0x5A5A5A5A) {
  const bool extra = version >= 221 && version <= 259;
  // The extra word is included in the leading field count: version 240 has 29 fields of the table
  // and writes 30, while version 150 writes 7 and version 722 writes 45.
  uint32_t n = extra ? 1 : 0;
  for (const auto& f : kFields) n += f.since <= version ? 1 : 0;
  b.u32(n);
  for (int i = 0; i < 45; ++i) {
    if (kFields[i].since > version) continue;
    if (kFields[i].size == 1) b.u8(static_cast<unsigned>(value(i + 1)));
    else b.i32(value(i + 1));
    // The default filler is a large, conspicuous number, so a reader that takes this word for
    // field 29 yields a value no test expects.
    if (i + 1 == 28 && extra) b.i32(discard);
  }
}

// Each u32 here is a count of what follows: one number (the enabled flag), then one text. A list
// of items needs its own count written before the first call.
void MenuItem(cBytes& b, int enabled, const char* utf8) { b.u32(1).i32(enabled).u32(1).sj(utf8); }
// The same shape as a menu item with two numbers and two texts; the first number is fixed at 0 and
// the second is the key's default. An empty text is stored as the bare length 1.
void IniKey(cBytes& b, const char* name, int def, const char* text = "") { b.u32(2).i32(0).i32(def).u32(2).str(name).str(text); }
// Takes UTF-8 and stores CP932; an empty entry still takes its four length bytes, so positions in
// the list are kept.
void Texts(cBytes& b, const std::vector<std::string>& texts) {
  b.u32(static_cast<uint32_t>(texts.size()));
  for (const auto& t : texts) b.sj(t.c_str());
}

// The record keeps its texts in CP932, so expected values written in UTF-8 must be converted
// before they are compared.
std::string Sj(const char* utf8) { return Utf8ToSjis(utf8); }

// A complete file of version 722 with a value of its own in every place.
std::string File722() {
  cBytes b;
  b.u32(722);
  // Field i holds 1000 + i, which shows at once when two fields are swapped. Fields 26 to 28 are
  // one byte wide and could not hold that (1026 would be cut to 2), so they get i * 3: 78, 81 and
  // 84.
  Fields(b, 722, [](int i) { return i >= 26 && i <= 28 ? i * 3 : 1000 + i; });
  b.u32(1).sj("ゲーム");
  b.u32(25);
  // On at the multiples of three, so neighbours differ: entry 3 is on and entry 4 is off.
  for (int i = 0; i < 25; ++i) b.u8(i % 3 == 0);                           // L1
  b.u32(25);
  for (int i = 0; i < 25; ++i) b.u8(i % 2);                                // L2
  // One item with six numbers and one label. The second number is read back as bIcon, the third as
  // nExtraWidth, the fifth as nLowThreshold and the sixth as bLowPercent.
  b.u32(1).u32(6).i32(1).i32(0).i32(7).i32(1).i32(25).i32(1).u32(1).sj("ＨＰ");  // L3
  b.u32(4).i32(3).i32(4).i32(5).i32(6);                                    // L4
  b.u32(4).i32(0).i32(1).i32(0).i32(1);                                    // L5
  // One mode: a block of one number, an empty block, then three genre bytes. The 1, 0, 1 pattern
  // lets the test tell genre 2 from genre 1 and ask for a genre 3 that is not there.
  b.u32(1).u32(1).i32(1).u32(0).u32(3).u8(1).u8(0).u8(1);                  // L6
  Texts(b, {"ワールドＡ", "ステージＢ"});                                  // L7
  Texts(b, {"", "cursor.wav"});                                            // L8
  b.u32(4).i32(0).i32(2).i32(9).i32(1);                                    // L9
  b.u32(4).u8(0).u8(1).u8(2).u8(3);                                        // L10
  b.u32(1);
  MenuItem(b, 0, "はじめる");                                              // L11
  b.u32(2);
  MenuItem(b, 1, "セーブ");
  MenuItem(b, 0, "もどる");                                                // L12
  // An empty list is just its count; the reader must replace the default option menu with nothing
  // rather than keep it.
  b.u32(0);                                                                // L13
  Texts(b, {"手動", "自動"});                                              // L14
  b.u32(1);
  IniKey(b, "FreeStage", 0, "data\\stg4\\a.stg4");                        // L15
  return b;
}

// The sizes are asserted before elements are looked at, so a list that was read short ends the
// test there.
TEST(SystemSettings, ReadsEveryFieldAndListOfTheCurrentVersionAndWritesTheSameBytes) {
  const std::string file = File722();
  cSystemSettings s;
  std::string problem;
  ASSERT_TRUE(s.ReadFromBytes(file, &problem)) << problem;
  EXPECT_EQ(s.szTitle, Sj("ゲーム"));
  EXPECT_EQ(s.bExtraLives, 1001);
  EXPECT_EQ(s.nExtraLifeInterval, 1002);
  EXPECT_EQ(s.nFontFace, 1005);
  EXPECT_EQ(s.nChallengeCount, 1013);
  EXPECT_EQ(s.bFullColor, 1025);
  EXPECT_EQ(s.nTransRed, 78);
  EXPECT_EQ(s.nTransGreen, 81);
  EXPECT_EQ(s.nTransBlue, 84);
  EXPECT_EQ(s.bOldSubStepSpeed, 1029);
  EXPECT_EQ(s.nColorAnimSpeed, 1033);
  EXPECT_EQ(s.bColorAnim, 1034);
  EXPECT_EQ(s.bDiagonalWarpSides, 1043);
  EXPECT_EQ(s.nD3DFullDepth, 1044);
  EXPECT_EQ(s.nDDFullDepth, 1045);
  ASSERT_EQ(s.vCarryOver.size(), 25);
  EXPECT_TRUE(s.CarryOver(3));
  EXPECT_FALSE(s.CarryOver(4));
  EXPECT_TRUE(s.CarryReset(1));
  ASSERT_EQ(s.vStatusItems.size(), 1);
  EXPECT_EQ(s.StatusItem(0).bIcon, 0);
  EXPECT_EQ(s.StatusItem(0).nExtraWidth, 7);
  EXPECT_EQ(s.StatusItem(0).nLowThreshold, 25);
  EXPECT_EQ(s.StatusItem(0).bLowPercent, 1);
  EXPECT_EQ(s.StatusItem(0).szLabel, Sj("ＨＰ"));
  EXPECT_EQ(s.InitialLives(3), 6);
  EXPECT_TRUE(s.InfiniteLives(1));
  EXPECT_FALSE(s.InfiniteLives(2));
  ASSERT_EQ(s.vRankModes.size(), 1);
  EXPECT_EQ(s.RankMode(0).vGenreOn.size(), 3);
  EXPECT_TRUE(s.GenreOn(0, 2));
  EXPECT_FALSE(s.GenreOn(0, 1));
  EXPECT_FALSE(s.GenreOn(0, 3));  // beyond the stored genres: off, not a fault
  EXPECT_EQ(s.vTexts.size(), 2);
  EXPECT_EQ(s.Text(1), Sj("ステージＢ"));
  EXPECT_EQ(s.SystemSound(0), "");
  EXPECT_EQ(s.SystemSound(1), "cursor.wav");
  EXPECT_EQ(s.MenuMusic(2), 9);
  EXPECT_EQ(s.MenuMusicMode(3), 3);
  EXPECT_EQ(s.TitleMenu(0).bEnabled, 0);
  EXPECT_EQ(s.TitleMenu(0).szText, Sj("はじめる"));
  EXPECT_EQ(s.vMapMenu.size(), 2);
  EXPECT_EQ(s.vOptionMenu.size(), 0);
  EXPECT_EQ(s.RankingModeName(1), Sj("自動"));
  ASSERT_EQ(s.vIniKeys.size(), 1);
  EXPECT_EQ(s.IniKey(0).szName, "FreeStage");
  EXPECT_EQ(s.IniKey(0).szDefaultText, "data\\stg4\\a.stg4");

  // Comparing whole files also covers the values not checked one by one above, and shows that
  // writing uses the same version, order and widths as reading.
  EXPECT_EQ(s.WriteToBytes(), file);
}

// These defaults matter beyond new projects: the tests of old versions below expect several of
// them where a file has no value of its own.
TEST(SystemSettings, DefaultsOfANewProject) {
  cSystemSettings s;
  EXPECT_EQ(s.nFontFace, 60);
  EXPECT_STREQ(s.FontFaceName(), Sj("ＭＳ Ｐゴシック").c_str());
  EXPECT_EQ(s.vCarryOver.raw(), (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(s.vInitialLives.raw(), (std::vector<int32_t>{5, 5, 5, 99}));
  EXPECT_TRUE(s.RankingOn(0));
  EXPECT_FALSE(s.RankingOn(3));
  ASSERT_EQ(s.vTexts.size(), STXT_COUNT);
  EXPECT_EQ(s.Text(STXT_NO_SAVE_SLOT), Sj("保存先が不明です！一度は「セーブ」して下さい！"));
  EXPECT_EQ(s.Text(STXT_RANK_F3), Sj("F3キーでランキングへ登録"));
  EXPECT_EQ(s.vTitleMenu.size(), 7);
  EXPECT_EQ(s.OptionMenu(5).szText, "");
  ASSERT_EQ(s.vIniKeys.size(), 10);
  EXPECT_EQ(s.IniKey(0).szName, "Direct3D");
  EXPECT_EQ(s.IniKey(0).nDefault, 2);
  EXPECT_EQ(s.IniKey(9).szName, "English");
  EXPECT_EQ(s.StatusItem(4).szLabel, Sj("人"));
  EXPECT_EQ(FontFaceName(121), std::string("Sydnie"));
  // A face number outside the known ones falls back to face 60, the default of a new project.
  EXPECT_STREQ(FontFaceName(500), FontFaceName(60));
}

// Lists of a file that holds only the lists of its version.
void OldLists(cBytes& b, uint32_t version, const std::vector<std::string>& texts, int mapMenuEntries,
              const std::vector<std::pair<const char*, int>>& keys) {
  // The list blocks must follow the order of the file; a condition on the version leaves a block
  // out completely, without even a zero count.
  b.u32(24);
  for (int i = 0; i < 24; ++i) b.u8(i >= 16 ? 2 : 0);  // L1 before 168: 24 entries
  if (version > 500) { b.u32(25); for (int i = 0; i < 25; ++i) b.u8(1); }
  b.u32(1);  // L3: one status item of that version
  {
    // The comparisons add 0 or 1: three numbers at version 150, four at 240 and 285, six from 587
    // on, as in the file of version 722.
    int n = 3 + (version >= 204) + 2 * (version >= 587);
    b.u32(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) b.i32(1);
    b.u32(1).sj("S");
  }
  b.u32(4).i32(3).i32(3).i32(3).i32(50);
  if (version > 190) b.u32(4).i32(1).i32(1).i32(1).i32(1);
  if (version > 185) { b.u32(1).u32(1).i32(1).u32(0).u32(3).u8(1).u8(1).u8(1); }
  Texts(b, texts);
  Texts(b, std::vector<std::string>(17, ""));
  b.u32(4).i32(0).i32(0).i32(0).i32(0);
  if (version > 201) b.u32(4).u8(1).u8(1).u8(1).u8(1);
  b.u32(1);
  MenuItem(b, 1, "はじめから");
  b.u32(static_cast<uint32_t>(mapMenuEntries));
  // Four names are available, so mapMenuEntries must not exceed 4.
  const char* mapMenu[] = {"セーブ", "もどる", "タイトルへ", "x"};
  for (int i = 0; i < mapMenuEntries; ++i) MenuItem(b, 1, mapMenu[i]);
  b.u32(0);
  // The ranking mode names (L14) are not written, so the key table follows the empty option menu
  // directly.
  b.u32(static_cast<uint32_t>(keys.size()));
  for (auto& [name, def] : keys) IniKey(b, name, def);
}

// Each text carries its original position, so after a fix-up has inserted entries a test can tell
// which old text ended up where.
std::vector<std::string> NumberedTexts(int n) {
  std::vector<std::string> t;
  for (int i = 0; i < n; ++i) {
    std::string text = "t";
    text += std::to_string(i);
    t.push_back(text);
  }
  return t;
}

TEST(SystemSettings, Version285GainsTheDirect3DKeyAtTheHeadOfTheKeyTable) {
  cBytes b;
  b.u32(285);
  // All fields are 0, so a non-zero field after reading must come from a fix-up and not from the
  // file.
  Fields(b, 285, [](int) { return 0; });
  b.u32(1).str("");
  // VSync is stored as 5, and the test expects it to come out as 2; the other four defaults are
  // expected unchanged.
  OldLists(b, 285, NumberedTexts(28), 4, {{"WindowMode", 1}, {"Bpp", 16}, {"VSync", 5}, {"ShowFps", 2}, {"FreeStage", 0}});
  cSystemSettings s;
  std::string problem;
  ASSERT_TRUE(s.ReadFromBytes(b, &problem)) << problem;
  // The five keys of the file keep their relative order, and the new ones are set between and
  // around them. Direct3D gets 1 here, not the 2 of a new project.
  const char* names[10] = {"Direct3D", "WindowMode", "Bpp", "VSync", "D3D_FontCache", "DD_FontCache",
                           "DD_VideoStretch", "ShowFps", "FreeStage", "English"};
  const int defaults[10] = {1, 1, 16, 2, 0, 1, 0, 2, 0, 0};
  ASSERT_EQ(s.vIniKeys.size(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.IniKey(i).szName, names[i]) << i;
    EXPECT_EQ(s.IniKey(i).nDefault, defaults[i]) << i;
  }
  // Fields the file predates get the values older projects had.
  EXPECT_EQ(s.nCharaDrawOption, 0);
  EXPECT_EQ(s.bColorAnim, 1);
  EXPECT_EQ(s.nColorAnimSpeed, 16);
  EXPECT_EQ(s.bMultiTrigger, 1);
  EXPECT_EQ(s.bStrictSummonProtect, 1);
  EXPECT_EQ(s.nDDFullDepth, 2);
  EXPECT_EQ(s.bDiagonalWarpSides, 1);
  // The file has no L2 at all; the list must still have its full 25 entries, all off.
  EXPECT_EQ(s.vCarryReset.raw(), std::vector<uint8_t>(25, 0));
  EXPECT_EQ(s.vRankingModeNames.size(), 4);
  // The status items gained their gauge thresholds.
  ASSERT_EQ(s.vStatusItems.size(), 5);
  // The file brought one status item with no threshold among its numbers; five items come out, and
  // their thresholds are not all alike.
  EXPECT_EQ(s.StatusItem(2).nLowThreshold, 33);
  EXPECT_EQ(s.StatusItem(3).nLowThreshold, 1);
  EXPECT_EQ(s.StatusItem(4).nLowThreshold, 33);
}

TEST(SystemSettings, FilesOf221To259CarryOneWordAfterTheTransparentColour) {
  cBytes b;
  b.u32(240);
  // Field 28 gets 9 and field 29 gets 5, with the filler word between them, so both neighbours of
  // the skipped word are checked.
  Fields(b, 240, [](int i) { return i == 29 ? 5 : i == 28 ? 9 : 0; });
  b.u32(1).str("");
  OldLists(b, 240, NumberedTexts(28), 4, {{"WindowMode", 0}});
  cSystemSettings s;
  std::string problem;
  ASSERT_TRUE(s.ReadFromBytes(b, &problem)) << problem;
  EXPECT_EQ(s.nTransBlue, 9);
  EXPECT_EQ(s.bOldSubStepSpeed, 5);  // the word before it was skipped, not taken
  EXPECT_EQ(s.nScaleReplaceRule, 1);
  // Written back in the current layout: no extra word.
  cSystemSettings again;
  ASSERT_TRUE(again.ReadFromBytes(s.WriteToBytes()));
  EXPECT_EQ(again.bOldSubStepSpeed, 5);
  EXPECT_EQ(again.nTransBlue, 9);
}

TEST(SystemSettings, Version150GetsEveryLaterFixUp) {
  // Texts of version 150: 23 entries; the auto-save texts (169) and the failure
  // menu texts (193) did not exist yet.
  std::vector<std::string> texts = NumberedTexts(23);
  cBytes b;
  b.u32(150);
  // Field 7 is the one set to 1, which shows that a stored value survives the fix-ups; everything
  // else non-zero below was filled in.
  Fields(b, 150, [](int i) { return i == 7 ? 1 : 0; });
  b.u32(1).str("");
  OldLists(b, 150, texts, 3, {{"WindowMode", 0}, {"Bpp", 0}, {"VSync", 2}, {"ShowFps", 1}, {"FreeStage", 0}});
  cSystemSettings s;
  std::string problem;
  ASSERT_TRUE(s.ReadFromBytes(b, &problem)) << problem;

  EXPECT_EQ(s.bKeepDebugFlows, 1);  // in the file since 113
  EXPECT_EQ(s.bTitleMenuPicture, 0);
  EXPECT_EQ(s.bMapShowBestScore, 1);
  EXPECT_EQ(s.bExtraLives, 1);
  EXPECT_EQ(s.nTransGreen, 177);
  EXPECT_EQ(s.bStoryFailureMenu, 0);
  EXPECT_EQ(s.bCommandLineCommitVariables, 1);
  EXPECT_EQ(s.bOldSubStepSpeed, 1);
  EXPECT_EQ(s.bStoryRetryWhenCleared, 0);

  // L1: a value joined at index 16; 14 and 9 switched on later.
  ASSERT_EQ(s.vCarryOver.size(), 25);
  // The file held 0 at 0 to 15 and 2 at 16 to 23. The inserted entry takes index 16 with value 1,
  // which moves the old 16 to 23 up to 17 to 24.
  EXPECT_EQ(s.vCarryOver[15], 0);
  EXPECT_EQ(s.vCarryOver[16], 1);
  EXPECT_EQ(s.vCarryOver[17], 2);
  EXPECT_EQ(s.vCarryOver[24], 2);
  EXPECT_EQ(s.vCarryOver[14], 1);
  EXPECT_EQ(s.vCarryOver[9], 1);

  // The map menu gained the auto-save entry as its second entry.
  ASSERT_EQ(s.vMapMenu.size(), 4);
  EXPECT_EQ(s.MapMenu(0).szText, Sj("セーブ"));
  EXPECT_EQ(s.MapMenu(1).szText, Sj("オートセーブ"));
  EXPECT_EQ(s.MapMenu(2).szText, Sj("もどる"));
  EXPECT_EQ(s.MapMenu(3).szText, Sj("タイトルへ"));

  // The texts: auto-save texts after the save dialog, failure menu before the genre hint.
  ASSERT_EQ(s.vTexts.size(), 28);
  // Texts 8 and 9 are replaced where they stand, so t12 and t13 keep their positions.
  EXPECT_EQ(s.Text(8), Sj("残りHP"));
  EXPECT_EQ(s.Text(9), Sj("残りSP"));
  EXPECT_EQ(s.Text(12), "t12");
  EXPECT_EQ(s.Text(13), "t13");
  EXPECT_EQ(s.Text(STXT_AUTOSAVE_ON), Sj("オートセーブＯＮ"));
  EXPECT_EQ(s.Text(STXT_AUTOSAVE_OFF), Sj("オートセーブＯＦＦ"));
  EXPECT_EQ(s.Text(STXT_NO_SAVE_SLOT), Sj("保存先が不明です！一度は「セーブ」して下さい！"));
  EXPECT_EQ(s.Text(STXT_TOTITLE_YES), "t14");
  EXPECT_EQ(s.Text(STXT_PAUSE_RETRY), "t18");
  EXPECT_EQ(s.Text(STXT_FAIL_RETRY), Sj("リトライ"));
  EXPECT_EQ(s.Text(STXT_FAIL_TOMAP), Sj("マップへ戻る"));
  EXPECT_EQ(s.Text(STXT_GENRE_HINT), "t19");
  EXPECT_EQ(s.Text(STXT_RANK_F3), "t22");

  // Lists the file predates.
  EXPECT_EQ(s.vInfiniteLives.raw(), (std::vector<int32_t>{0, 0, 0, 1}));
  EXPECT_EQ(s.vMenuMusicMode.raw(), (std::vector<uint8_t>{0, 0, 0, 0}));
  for (int m = 0; m < 3; ++m) {
    EXPECT_TRUE(s.GenreOn(m, 2)) << m;
    EXPECT_FALSE(s.GenreOn(m, 3)) << m;
    EXPECT_FALSE(s.GenreOn(m, 4)) << m;
  }
  EXPECT_EQ(s.IniKey(0).szName, "Direct3D");
  EXPECT_EQ(s.vIniKeys.size(), 10);
}

TEST(SystemSettings, MenuMusicBeyondTheMusicDatabaseIsNone) {
  cSystemSettings s;
  // With a database of 6 the valid numbers are 0 to 5: 5 is the last to survive, while 6 and -1
  // both become 0.
  s.vMenuMusic = {0, 5, -1, 6};
  s.ClampMenuMusic(6);
  EXPECT_EQ(s.vMenuMusic.raw(), (std::vector<int32_t>{0, 5, 0, 0}));
}

TEST(SystemSettings, DamagedFilesAreReportedWithoutACrashOrAHugeAllocation) {
  const std::string good = File722();
  struct cCase {
    const char* what;
    std::string bytes;
  };
  std::vector<cCase> cases;
  {
    cBytes b;  // more fields than any version registered
    b.u32(722).u32(60);
    for (int i = 0; i < 60; ++i) b.i32(1);
    b.u32(0);
    cases.push_back({"field count 60", b});
  }
  {
    std::string s = good;  // the status item count says 4 billion
    // Offset of the L1 count: version, field count, 42 four-byte and 3 single-byte fields, the
    // title's block count and length, its bytes and the NUL. With six bytes of title this is 194.
    // It must be recomputed when a field or an earlier block is added to File722.
    const size_t l1 = 4 + 4 + 42 * 4 + 3 + 4 + 4 + std::string(Sj("ゲーム")).size() + 1;
    // Skips L1 and L2, each a count and 25 bytes: 194 + 58 = 252, the item count of L3.
    const size_t l3 = l1 + 4 + 25 + 4 + 25;
    s[l3] = s[l3 + 1] = s[l3 + 2] = s[l3 + 3] = '\xFF';
    cases.push_back({"status item count 0xFFFFFFFF", s});
  }
  // The cuts fall inside the version word, two bytes into the first field, in the middle, and just
  // before the NUL that ends the last text.
  for (size_t cut : {size_t{3}, size_t{10}, good.size() / 2, good.size() - 1})
    cases.push_back({"cut short", good.substr(0, cut)});
  for (const auto& c : cases) {
    // A fresh record for each case, so nothing left from one damaged file can hide the result of
    // the next.
    cSystemSettings s;
    std::string problem;
    EXPECT_FALSE(s.ReadFromBytes(c.bytes, &problem)) << c.what;
    EXPECT_FALSE(problem.empty()) << c.what;
    // Five is the size of the default list; a larger one would mean the stored count had been used
    // before it was checked against the data.
    EXPECT_LE(s.vStatusItems.size(), 5) << c.what;
  }
}

}  // namespace
