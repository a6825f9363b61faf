// The title drawn by the program itself: a project whose System settings name
// the Windows face "ＭＳ ゴシック" and a text menu shows readable Japanese text
// in a headless screenshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "png_read.h"

namespace {

namespace fs = std::filesystem;
using k4test::ReadPng;

std::string BinDir() {
  const char* bin = std::getenv("K4_BIN_DIR");
  return bin ? bin : ".";
}

int Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(TitleScreenshot, WindowsFaceNameDrawsReadableJapaneseMenuText) {
  const fs::path demo = fs::path(BinDir()) / "demo_project";
  const fs::path tool = fs::path(BinDir()) / "tools" / "kestrel4-data";
  if (!fs::exists(demo / "data" / "System.dat") || !fs::exists(tool)) GTEST_SKIP() << "the demo project is not built";
  const fs::path dir = fs::temp_directory_path() / ("k4title_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(demo, dir, fs::copy_options::recursive);

  // System settings: face 59 of the font-name table ("ＭＳ ゴシック") and the text menu.
  const fs::path json = dir / "System.json";
  ASSERT_EQ(0, Shell(tool.string() + " dump " + (dir / "data" / "System.dat").string() + " -o " + json.string()));
  std::string text = Slurp(json);
  text = std::regex_replace(text, std::regex("\"nFontFace\": *[0-9]+"), "\"nFontFace\": 59");
  text = std::regex_replace(text, std::regex("\"bTitleMenuPicture\": *[0-9]+"), "\"bTitleMenuPicture\": 0");
  std::ofstream(json, std::ios::binary) << text;
  ASSERT_EQ(0, Shell(tool.string() + " build " + json.string() + " -o " + (dir / "data" / "System.dat").string()));

  const fs::path shot = dir / "title.png";
  ASSERT_EQ(0, Shell(BinDir() + "/kestrel4 --headless --software --frames 40 --screenshot 39:" + shot.string() +
                   " --project " + dir.string()));
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPng(shot, &px, &w, &h));
  ASSERT_EQ(640, w);
  ASSERT_EQ(480, h);
  const std::string report = Slurp(dir / "Report_Game.txt");
  EXPECT_NE(std::string::npos, report.find("Font 3 : IPA")) << "the Windows face maps to IPA Gothic";

  // The text menu sits at (192, 240); entry 0 ("はじめから") is drawn from x 224
  // in 32-pixel cells on the plain window body.
  auto inkIn = [&](int x0, int y0) {
    std::map<uint32_t, int> count;
    for (int y = y0 + 1; y < y0 + 32; ++y)  // row 0 is the window's border
      for (int x = x0; x < x0 + 32; ++x) ++count[px[static_cast<size_t>(y * w + x)]];
    const uint32_t body = px[static_cast<size_t>((y0 + 31) * w + x0 + 31)];
    return 31 * 32 - count[body];
  };
  for (int k = 0; k < 5; ++k) EXPECT_GT(inkIn(224 + 32 * k, 240), 20) << "glyph cell " << k;
  EXPECT_EQ(0, inkIn(224 + 32 * 5, 240)) << "the sixth cell of the first row is empty";
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
