// Screenshots of frames a halting message holds: the wait loop draws on a thread
// of its own, and on the accelerated back end its frames must still be drawn
// and read back like any other (they came out black when the game thread kept
// the drawing context through the wait).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "png_read.h"

namespace {

namespace fs = std::filesystem;
using k4test::ReadPng;

// Absolute: the player runs from a folder of its own.
std::string BinDir() {
  const char* bin = std::getenv("K4_BIN_DIR");
  return fs::absolute(bin ? bin : K4_TEST_BIN_DIR).string();
}
std::string SourceDir() {
  const char* src = std::getenv("K4_SOURCE_DIR");
  return src ? src : K4_TEST_SOURCE_DIR;
}

TEST(HaltScreenshot, FramesOfAHaltingMessageAreTheSameOnBothBackEnds) {
  const fs::path built = fs::path(BinDir()) / "demo_project";
  if (!fs::exists(built / "data" / "stg4" / "signs.stg4_001")) GTEST_SKIP() << "the demo project is not built";
  const fs::path dir = fs::temp_directory_path() / ("k4halt_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Played on a copy: other tests play the built project at the same time, and a
  // second player on one folder is turned away by the one-copy lock.
  const fs::path demo = dir / "project";
  fs::copy(built, demo, fs::copy_options::recursive);
  // The signs stage: the hero reaches the sign at frame 50 and its message holds
  // the game until Z (frame 100 of the script); frame 80 is inside the wait.
  std::vector<uint32_t> shots[2];
  for (int accel = 0; accel < 2; ++accel) {
    const std::string tag = accel ? "accelerated" : "software";
    const fs::path shot = dir / (tag + ".png"), log = dir / (tag + ".jsonl");
    const std::string cmd = "cd '" + dir.string() + "' && " + BinDir() + "/kestrel4 --headless --" + tag +
                            " --seed 1 --frames 90 --input '" + SourceDir() + "/demo/play/signs.txt' --state-log '" +
                            log.string() + "' --screenshot 80:'" + shot.string() + "' --project '" + demo.string() +
                            "' data/stg4/signs.stg4_001 >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
    std::ifstream in(log);
    std::string line;
    bool halted = false;
    while (std::getline(in, line))
      if (line.rfind("{\"frame\":80,", 0) == 0) halted = line.find("\"halted\":1") != std::string::npos;
    EXPECT_TRUE(halted) << tag << ": frame 80 is not held by the message";
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(shot, &shots[accel], &w, &h)) << tag;
    ASSERT_EQ(640 * 480, w * h);
  }
  // Chosen points: the message window's body and a glyph stroke, the sky, the
  // status bar and the ground.
  const int points[][2] = {{210, 210}, {206, 192}, {100, 150}, {20, 10}, {320, 460}};
  for (const auto& p : points) {
    const size_t at = static_cast<size_t>(p[1] * 640 + p[0]);
    EXPECT_EQ(shots[0][at], shots[1][at]) << "at (" << p[0] << ", " << p[1] << ")";
  }
  size_t lit = 0;
  for (uint32_t v : shots[1]) lit += v != 0;
  EXPECT_GT(lit, shots[1].size() / 2) << "the accelerated frame is mostly black";
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
