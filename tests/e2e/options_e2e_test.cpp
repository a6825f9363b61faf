// End to end: from the title into the options, the volume and the palette
// variant changed, back to the title; Option.dat then holds them, and a
// restarted game reads them (it writes them back unchanged when its options
// are left without a change).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

using k4e2e::BinDir;
using k4e2e::Quote;
using k4e2e::ReadAll;
using k4e2e::RunQuiet;

// A number after "key": in the data tool's JSON (-1 when missing).
int Field(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return -1;
  const size_t colon = json.find(':', at);
  return std::atoi(json.c_str() + colon + 1);
}

// Input scripts: a key is held one frame and released one frame.
std::string Press(int dirs, int buttons, int times = 1) {
  std::string s;
  for (int i = 0; i < times; ++i) s += "1 " + std::to_string(dirs) + " " + std::to_string(buttons) + "\n1 0 0\n";
  return s;
}

class OptionsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("k4_options_e2e_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    project_ = dir_ / "project";
    std::error_code ec;
    fs::copy(BinDir() / "demo_project", project_, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "no demo project in " << BinDir() / "demo_project";
    fs::remove(project_ / "user_data" / "Option.dat", ec);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  // Runs the player from the title at 8 bits per pixel in software full screen.
  void Play(const std::string& script, int frames) {
    const fs::path input = dir_ / "input.txt";
    std::ofstream(input) << script;
    const std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " +
                            Quote(BinDir() / "kestrel4") + " --headless --software --fullscreen --bpp 8 --input " +
                            Quote(input) + " --frames " + std::to_string(frames) + " --project " + Quote(project_);
    ASSERT_EQ(0, RunQuiet(cmd)) << cmd;
  }
  std::string OptionJson() {
    const fs::path out = dir_ / "option.json";
    fs::remove(out);
    EXPECT_EQ(0, RunQuiet(Quote(BinDir() / "tools" / "kestrel4-data") + " dump " +
                     Quote(project_ / "user_data" / "Option.dat") + " -o " + Quote(out)));
    return ReadAll(out);
  }
  fs::path dir_, project_;
};

TEST_F(OptionsEndToEnd, ChangedValuesSurviveARestart) {
  const std::string toOptions = "40 0 0\n" + Press(8, 0, 5) + Press(0, 1) + "40 0 0\n";
  // Palette row: up five times (0 → 5); volume row: down three times (7 → 4); back with cancel.
  const std::string edit = Press(0, 1) + Press(4, 0, 5) + Press(0, 1) + Press(8, 0, 2) + Press(0, 1) +
                           Press(8, 0, 3) + Press(0, 1) + Press(0, 2) + "40 0 0\n";
  Play(toOptions + edit, 260);
  ASSERT_TRUE(fs::exists(project_ / "user_data" / "Option.dat"));
  const std::string first = OptionJson();
  EXPECT_EQ(5, Field(first, "nPaletteVariant")) << first;
  EXPECT_EQ(4, Field(first, "nSeVolume")) << first;
  EXPECT_EQ(1, Field(first, "bMusicOn")) << first;
  const std::string report = ReadAll(project_ / "Report_Game.txt");
  EXPECT_EQ(std::string::npos, report.find("hbt")) << report;

  // The restarted game shows the stored values and saves them again when its
  // options are left unchanged.
  const std::string bytes = ReadAll(project_ / "user_data" / "Option.dat");
  Play(toOptions + Press(0, 2) + "40 0 0\n", 160);
  EXPECT_EQ(bytes, ReadAll(project_ / "user_data" / "Option.dat"));
  const std::string second = OptionJson();
  EXPECT_EQ(5, Field(second, "nPaletteVariant"));
  EXPECT_EQ(4, Field(second, "nSeVolume"));
}

}  // namespace
