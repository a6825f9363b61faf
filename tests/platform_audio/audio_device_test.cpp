// The sound output on SDL: the dummy driver, and no usable device at all.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/log.h"
#include "base/sjis.h"
#include "audio/audio_service.h"
#include "audio/bgm.h"
#include "audio/mixer.h"
#include "audio/sound.h"
#include "platform/audio_sdl.h"

using namespace k4;

namespace {

std::string ReadLog(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return SjisToUtf8(ss.str());
}

class AudioDeviceTest : public ::testing::TestWithParam<const char*> {};

}  // namespace

// With the dummy driver the SDL device runs; with a driver that does not exist
// one line is logged and the silent output runs instead. Either way start-up
// succeeds, sounds play and the mixer is pulled in real time.
TEST_P(AudioDeviceTest, StartsAndPlaysWithOrWithoutADevice) {
  const std::string driver = GetParam();
  setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  const auto dir = std::filesystem::temp_directory_path() / ("k4audiodev_" + driver);
  std::filesystem::create_directories(dir);
  const std::string log = (dir / "Report_Game.txt").string();
  ASSERT_TRUE(ReportCreate(log.c_str()));
  ASSERT_TRUE(AudioInstallPlatform());

  cAudioStartup startup;
  startup.bMusicOn = true;
  startup.nSeVolume = 7;
  ASSERT_TRUE(AudioStartup(startup));
  const bool real = driver == "dummy";
  EXPECT_STREQ(DS_OutputName(), real ? "sdl" : "silent");
  EXPECT_EQ(ReadLog(log).find("DIRECTSOUNDCREATE_ERR!") != std::string::npos, !real) << ReadLog(log);
  EXPECT_EQ(ReadLog(log).find("DS_Init失敗！"), std::string::npos);

  // The mixer is pulled: time passes in it.
  const uint64_t before = AudioMixer().Stats().nFrames;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(AudioMixer().Stats().nFrames, before + 4000);
  AudioServicePlaySe(0, 0);  // an empty slot: nothing, no crash
  EXPECT_FALSE(BGM_Play(0, 0, true));  // no music files in this folder
  BGM_Stop();
  AudioShutdown();
  EXPECT_FALSE(DS_IsStarted());
  AudioSetOutputFactory(nullptr);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Drivers, AudioDeviceTest, ::testing::Values("dummy", "no_such_driver"));
