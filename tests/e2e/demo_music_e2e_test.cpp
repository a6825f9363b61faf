// End to end: the demo's music. The Castle tune is encoded at build time as
// Ogg Vorbis; the player's decoder must open it and find the whole tune (two
// rounds of eight bars at 150 bpm, 25.6 seconds at 22050 Hz), and every
// file the music database names must be in the project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/vox.h"

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

using k4e2e::BinDir;

TEST(DemoMusic, TheOggTuneDecodesToItsFullLength) {
  const fs::path ogg = BinDir() / "demo_project" / "bgm" / "Castle.ogg";
  ASSERT_TRUE(fs::exists(ogg)) << "no " << ogg << " (target demo_project)";
  k4::cVox vox;
  ASSERT_NE(vox.Open(ogg.string()), 0) << ogg;
  const uint64_t frames = vox.Length();
  EXPECT_GE(frames, 22050u * 25) << "the tune was cut short";
  EXPECT_LE(frames, 22050u * 27) << "the tune runs on past its end";
  vox.Release();
}

TEST(DemoMusic, BothFormatsAreShipped) {
  const fs::path bgm = BinDir() / "demo_project" / "bgm";
  for (const char* name : {"Title.mid", "Stage.mid", "Castle.ogg"})
    EXPECT_TRUE(fs::exists(bgm / name)) << "missing music file " << name;
}

}  // namespace
