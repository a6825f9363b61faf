// Boot.dat, Window.dat, Option.dat and KeyConfig.dat.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/sjis.h"
#include "data/boot_settings.h"
#include "data/key_config.h"
#include "data/option_settings.h"
#include "data/window_placement.h"
#include "sys_bytes.h"

using k4systest::cBytes;
using namespace k4;

namespace {

TEST(PlayerFiles, BootWindowAndOptionReadTheirFieldsAndWriteTheSameBytes) {
  {
    // Version, a count with its integers, then a count with its strings, here none. The window and
    // option files below have the same layout.
    const std::string file = cBytes().u32(722).u32(2).i32(0).i32(1).u32(0);
    cBootSettings b;
    ASSERT_TRUE(b.ReadFromBytes(file));
    EXPECT_EQ(b.nDrawingMode, 0);
    EXPECT_EQ(b.bDoNotAsk, 1);
    EXPECT_EQ(b.WriteToBytes(), file);
  }
  {
    // The negative left edge checks that the sign survives reading and writing.
    const std::string file = cBytes().u32(722).u32(5).i32(-8).i32(30).i32(800).i32(600).i32(1).u32(0);
    cWindowPlacement w;
    ASSERT_TRUE(w.ReadFromBytes(file));
    EXPECT_EQ(w.nLeft, -8);
    EXPECT_EQ(w.nTop, 30);
    EXPECT_EQ(w.nWidth, 800);
    EXPECT_EQ(w.nHeight, 600);
    EXPECT_EQ(w.bMaximized, 1);
    EXPECT_EQ(w.WriteToBytes(), file);
  }
  {
    const std::string file = cBytes().u32(722).u32(4).i32(5).i32(0).i32(10).i32(3).u32(1).sj("ＡＢＣ");
    cOptionSettings o;
    ASSERT_TRUE(o.ReadFromBytes(file));
    EXPECT_EQ(o.nPaletteVariant, 5);
    EXPECT_EQ(o.bMusicOn, 0);
    EXPECT_EQ(o.nSeVolume, 10);
    EXPECT_EQ(o.nRankingMode, 3);
    EXPECT_EQ(o.szRankingName, Utf8ToSjis("ＡＢＣ"));
    EXPECT_EQ(o.WriteToBytes(), file);
  }
}

TEST(PlayerFiles, DefaultsAndAShortOptionFile) {
  cBootSettings b;
  EXPECT_EQ(b.nDrawingMode, 1);
  EXPECT_EQ(b.bDoNotAsk, 0);
  cOptionSettings o;
  EXPECT_EQ(o.bMusicOn, 1);
  EXPECT_EQ(o.nSeVolume, 7);
  EXPECT_EQ(o.szRankingName, "aaa");
  // Two fields and no strings: the rest keeps the defaults.
  const std::string file = cBytes().u32(722).u32(2).i32(12).i32(0).u32(0);
  // The object already holds its defaults, and reading replaces only what the file's counts cover:
  // two integers here, and no name because the string count is zero.
  ASSERT_TRUE(o.ReadFromBytes(file));
  EXPECT_EQ(o.nPaletteVariant, 12);
  EXPECT_EQ(o.bMusicOn, 0);
  EXPECT_EQ(o.nSeVolume, 7);
  EXPECT_EQ(o.szRankingName, "aaa");
  // Written in full.
  EXPECT_EQ(o.WriteToBytes(), std::string(cBytes().u32(722).u32(4).i32(12).i32(0).i32(7).i32(0).u32(1).str("aaa")));
}

TEST(PlayerFiles, SoundVolumeLevels) {
  // The steps are uneven, 7000 between levels 0 and 1 but 30 between 9 and 10, so a linear formula
  // cannot replace these values.
  const int expected[11] = {-10000, -3000, -2000, -1300, -800, -500, -300, -150, -80, -30, 0};
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(SeVolumeToBuffer(i), expected[i]) << i;
  // Levels outside 0 to 10 take the value of the nearest end.
  EXPECT_EQ(SeVolumeToBuffer(-3), -10000);
  EXPECT_EQ(SeVolumeToBuffer(99), 0);
}

std::string KeyConfigFile() {
  cBytes b;
  const int devices[12] = {8, 8, 8, 8, 0, 0, 1, 8, 8, 8, 8, 8};
  const int codes[12] = {37, 39, 38, 40, 1, 2, 256, 'V', 'A', 'S', 'D', 'F'};
  // An entry is 4 + 2 + 2 = 8 bytes, so twelve take 96, and the three integers after them bring
  // the table to 108. The reserved value in entry 3 shows that these bytes are carried through
  // unchanged.
  for (int i = 0; i < 12; ++i) b.i32(devices[i]).i16(codes[i]).i16(i == 3 ? 0x1234 : 0);
  b.i32(12).i32(2).i32(1);
  return b;
}

TEST(PlayerFiles, KeyConfigIsARaw108ByteTable) {
  const std::string file = KeyConfigFile();
  ASSERT_EQ(file.size(), 108u);
  cKeyConfig k;
  EXPECT_EQ(k.ReadBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size()), 108u);
  EXPECT_EQ(k.aEntry[0].nDevice, 8);
  EXPECT_EQ(k.aEntry[0].nCode, 37);
  EXPECT_EQ(k.aEntry[6].nDevice, 1);
  EXPECT_EQ(k.aEntry[6].nCode, 256);
  EXPECT_EQ(k.aEntry[3].nReserved, 0x1234);
  EXPECT_EQ(k.nCount, 12);
  EXPECT_EQ(k.nJoyCount, 2);
  EXPECT_EQ(k.bMapping, 1);
  // The first four entries are not counted as buttons: 12 - 4 = 8.
  EXPECT_EQ(k.ButtonCount(), 8);
  EXPECT_TRUE(k.Problems().empty());
  auto out = k.WriteBytes();
  EXPECT_EQ(std::string(out.begin(), out.end()), file);
}

TEST(PlayerFiles, KeyConfigShortMissingAndDamaged) {
  namespace fs = std::filesystem;
  // The process id and test name keep test processes running at the same time out of each other's
  // folder.
  const fs::path dir = fs::temp_directory_path() / ("k4_keyconfig_test_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(dir);
  const std::string path = (dir / "KeyConfig.dat").string();
  const std::string file = KeyConfigFile();

  // Short: read as far as it goes, the rest of the table zero.
  { std::ofstream(path, std::ios::binary) << file.substr(0, 50); }
  // 50 bytes are six whole entries and the two low bytes of entry 6's device. Stored in
  // little-endian order, those already give 1, while its code lies past the end and stays 0. A
  // short file still counts as loaded.
  ASSERT_TRUE(LoadKeyConfig(path.c_str()));
  EXPECT_EQ(g_keyConfig.aEntry[5].nDevice, 0);
  EXPECT_EQ(g_keyConfig.aEntry[5].nCode, 2);
  EXPECT_EQ(g_keyConfig.aEntry[6].nDevice, 1);  // two of its four bytes were in the file
  EXPECT_EQ(g_keyConfig.aEntry[6].nCode, 0);
  EXPECT_EQ(g_keyConfig.nCount, 0);
  EXPECT_EQ(g_keyConfig.bMapping, 0);

  // Missing: the defaults.
  fs::remove(path);
  // The return value is false, yet g_keyConfig is filled, so nothing of the short file loaded
  // before remains.
  EXPECT_FALSE(LoadKeyConfig(path.c_str()));
  const int codes[12] = {37, 39, 38, 40, 'Z', 'X', 'C', 'V', 'A', 'S', 'D', 'F'};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(g_keyConfig.aEntry[i].nDevice, 8);
    EXPECT_EQ(g_keyConfig.aEntry[i].nCode, codes[i]);
  }
  EXPECT_EQ(g_keyConfig.nCount, 12);
  EXPECT_EQ(g_keyConfig.nJoyCount, 1);
  EXPECT_EQ(g_keyConfig.bMapping, 0);

  // Written and read back.
  ASSERT_TRUE(SaveKeyConfig(path.c_str(), g_keyConfig));
  EXPECT_EQ(fs::file_size(path), 108u);

  // Counts from a damaged file never reach past the eight buttons.
  struct cCase { int32_t count, joys; int buttons, polled; };
  // Four is taken off the count and the result kept within 0 to 8: 100 gives 8, -5 gives 0 and 6
  // gives 2. The joystick count is limited to the same range, so 3 stays 3.
  for (auto c : {cCase{100, 99, 8, 8}, cCase{-5, -1, 0, 0}, cCase{6, 3, 2, 3}}) {
    cKeyConfig k;
    // Starting from the defaults leaves the two counts as the only difference that Problems() can
    // report.
    k.SetDefaults();
    k.nCount = c.count;
    k.nJoyCount = c.joys;
    EXPECT_EQ(k.ButtonCount(), c.buttons) << c.count;
    EXPECT_EQ(k.JoystickCount(), c.polled) << c.joys;
    EXPECT_FALSE(k.Problems().empty());
  }
  fs::remove_all(dir);
}

}  // namespace
