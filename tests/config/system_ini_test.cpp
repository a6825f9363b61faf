// The reader of "System.ini": the final "Exit" line, comments after a value,
// several pairs on a line, the key table bound by position, and bad input.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/system_ini.h"

using namespace k4;

namespace {

// Feeds short settings texts to the reader and compares the config that results with the expected
// values. A config first gets its defaults from the key table, then the reader overwrites the
// entries it finds, so a case expects the defaults plus what its text changes. The defaults step
// must come first, and both steps must get the same key table, because an entry's position in it
// decides which setting it fills. Most tests pass bytes straight to ReadSystemIni; the last one
// goes through LoadSystemIni and a file on disk.
struct IniCase {
  const char* name;
  // A std::string and not a char pointer, so that a case can carry byte 0 inside its text.
  std::string text;
  // Tells whether the text ended properly, with an "Exit" line or byte 0. It says nothing about
  // the values: "WindowMode=1" without an end gives false and still sets the mode to 1.
  bool ok;
  int windowMode, bpp, showFps, vsync;
  std::string freeStage;
};

cConfig Defaults() {
  cConfig c;
  SetIniDefaults(c, DefaultIniKeys());
  return c;
}

TEST(SystemIni, ReadsEntriesAsTheFileSaysThem) {
  using namespace std::string_literals;
  // Defaults: WindowMode 0, Bpp 0, ShowFps 1, VSync 2, FreeStage "".
  const IniCase cases[] = {
      {"window then Exit", "WindowMode=1\r\nExit\r\n", true, 1, 0, 1, 2, ""},
      {"no final Exit", "WindowMode=1\r\n", false, 1, 0, 1, 2, ""},
      {"Exit without its line feed", "WindowMode=1\nExit", true, 1, 0, 1, 2, ""},
      {"Exit only as a prefix", "WindowMode=1\nExited\n", false, 1, 0, 1, 2, ""},
      {"comment after blank and slash", "ShowFps=0 / no frame rate here\nExit\n", true, 0, 0, 0, 2, ""},
      {"comment right after the value", "ShowFps=2//small\nExit\n", true, 0, 0, 2, 2, ""},
      {"pair right after a slash", "ShowFps=0/Bpp=16\nExit\n", true, 0, 16, 0, 2, ""},
      {"pair inside a spaced comment", "ShowFps=0 // Bpp=16\nExit\n", true, 0, 0, 0, 2, ""},
      {"two pairs on a line", "Bpp=16\tVSync=0\nExit\n", true, 0, 16, 1, 0, ""},
      {"blanks around the key", "  Bpp =32\nExit\n", true, 0, 32, 1, 2, ""},
      {"names are case-sensitive", "bpp=16\nWINDOWMODE=1\nExit\n", true, 0, 0, 1, 2, ""},
      {"line without =", "WindowMode 1\nExit\n", true, 0, 0, 1, 2, ""},
      {"unknown key", "Fullscreen=1\nExit\n", true, 0, 0, 1, 2, ""},
      {"not a number", "Bpp=abc\nShowFps=\nExit\n", true, 0, 0, 0, 2, ""},
      {"number then text", "Bpp=16bit\nExit\n", true, 0, 16, 1, 2, ""},
      {"negative", "VSync=-1\nExit\n", true, 0, 0, 1, -1, ""},
      {"too large saturates", "Bpp=99999999999999999999\nExit\n", true, 0, INT_MAX, 1, 2, ""},
      {"byte 0 ends the file", "WindowMode=2\n\0Bpp=16\n"s, true, 2, 0, 1, 2, ""},
      {"byte 0 right after a value", "WindowMode=2\0"s, true, 2, 0, 1, 2, ""},
      {"free stage", "FreeStage=data\\stg4\\a.stg4_003\nExit\n", true, 0, 0, 1, 2, "data\\stg4\\a.stg4_003"},
      {"free stage of one byte", "FreeStage=a\nExit\n", true, 0, 0, 1, 2, ""},
      {"free stage of 260 bytes", "FreeStage=" + std::string(260, 'x') + "\nExit\n", true, 0, 0, 1, 2, ""},
      {"free stage of 259 bytes", "FreeStage=" + std::string(259, 'x') + "\nExit\n", true, 0, 0, 1, 2,
       std::string(259, 'x')},
      {"end inside a value", "WindowMode=1", false, 1, 0, 1, 2, ""},
      {"empty file", "", false, 0, 0, 1, 2, ""},
      {"key longer than its buffer", std::string(5000, 'k') + "=1\nExit\n", true, 0, 0, 1, 2, ""},
      {"value longer than its buffer", "Bpp=" + std::string(5000, '1') + "\nExit\n", true, 0, INT_MAX, 1, 2, ""},
  };
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.name);
    cConfig v = Defaults();
    // The length goes along with the pointer, so the reader sees the bytes behind a byte 0 and has
    // to stop there itself: "Bpp=16" after it must leave nBpp at 0.
    EXPECT_EQ(c.ok, ReadSystemIni(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), v, DefaultIniKeys()));
    EXPECT_EQ(c.windowMode, v.nWindowMode);
    EXPECT_EQ(c.bpp, v.nBpp);
    // "ShowFps=" shows that a value without digits is stored as 0: the default 1 does not survive
    // it.
    EXPECT_EQ(c.showFps, v.nShowFps);
    EXPECT_EQ(c.vsync, v.nVSync);
    // The cases fix the accepted length: 1 byte and 260 bytes leave the default, 259 bytes are
    // taken.
    EXPECT_EQ(c.freeStage, v.szFreeStage);
  }
}

TEST(SystemIni, MeaningFollowsThePositionInTheKeyTable) {
  auto keys = DefaultIniKeys();
  keys[1].szName = "Window";         // position 1 is the window mode, whatever its name
  keys.push_back({"Window", 7, ""});  // a later entry of the same name is never reached
  cConfig v;
  SetIniDefaults(v, keys);
  const std::string text = "Window=1\nWindowMode=2\nExit\n";
  // "Window=1" reaches position 1, while "WindowMode=2" no longer matches a name in the table and
  // is skipped, so the mode stays 1.
  ASSERT_TRUE(ReadSystemIni(reinterpret_cast<const uint8_t*>(text.data()), text.size(), v, keys));
  EXPECT_EQ(1, v.nWindowMode);
  // A short table: the missing positions keep their values.
  keys.resize(3);
  cConfig w;
  // 5 differs from the table's default of 1, so a write to the cut-off position would show.
  w.nShowFps = 5;
  SetIniDefaults(w, keys);
  EXPECT_EQ(5, w.nShowFps);
  EXPECT_EQ("", w.szFreeStage);
}

TEST(SystemIni, DefaultsTakeTheTextOfTheFreeStageAndTurnEnglishOff) {
  auto keys = DefaultIniKeys();
  keys[INI_FREESTAGE].szDefaultText = "data\\stg4\\intro.stg4";
  // Both the table and the config say 1 here, so the 0 expected below can come from neither of
  // them.
  keys[INI_ENGLISH].nDefault = 1;
  cConfig v;
  v.nEnglish = 1;
  SetIniDefaults(v, keys);
  EXPECT_EQ("data\\stg4\\intro.stg4", v.szFreeStage);
  EXPECT_EQ(0, v.nEnglish);
  EXPECT_EQ(2, v.nDirect3D);
  EXPECT_EQ(1, v.nDDFontCache);
  EXPECT_EQ(1, v.nShowFps);
}

TEST(SystemIni, FileThatDoesNotOpenFails) {
  const auto dir = std::filesystem::temp_directory_path() / ("k4ini_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  cConfig v = Defaults();
  EXPECT_FALSE(LoadSystemIni((dir / "System.ini").string().c_str(), v, DefaultIniKeys()));
  {
    // Binary mode keeps the \r\n as written, and the inner block closes the file before it is
    // loaded.
    std::ofstream f(dir / "System.ini", std::ios::binary);
    f << "English=1\r\nExit\r\n";
  }
  EXPECT_TRUE(LoadSystemIni((dir / "System.ini").string().c_str(), v, DefaultIniKeys()));
  EXPECT_EQ(1, v.nEnglish);
  std::filesystem::remove_all(dir);
}

}  // namespace
