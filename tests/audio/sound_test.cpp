// Sound effects: the WAV reader, slots and their copies, volumes, the service.
#include <cmath>
#include <cstring>

#include "base/winmsg.h"
#include "audio/audio_service.h"
#include "audio/wave.h"
#include "audio_fixture.h"

using namespace k4;
using namespace k4test;

namespace {

// The reader tests feed WAV images from memory to ParseWave, while the sound tests write them into
// the project folder and go through slots, the sound table or the service. Playback is checked in
// two ways: by the samples that Render returns, and by a slot's nNext, which moves on by one with
// each play and wraps at the number of copies. Tests that touch the window flag or the main queue
// put them back themselves, as the fixture does not.
bool Parse(const std::string& bytes, cWaveFormat& fmt, std::vector<uint8_t>& data, std::string* why = nullptr) {
  return ParseWave(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), fmt, data, why);
}

}  // namespace

TEST(WaveReader, AcceptsPcmOfEveryLayout) {
  struct Case {
    int channels, rate, bits;
  } cases[] = {{1, 22050, 8}, {2, 44100, 16}, {1, 11025, 16}, {2, 48000, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.rate << "Hz " << c.bits << "bit");
    // Six frames, with a value that fits the width: 8-bit samples are unsigned, 16-bit ones
    // signed. Two channels at 16 bits give 12 samples and 24 bytes of data.
    std::vector<int> samples(static_cast<size_t>(6 * c.channels), c.bits == 8 ? 200 : -1234);
    cWaveFormat fmt;
    std::vector<uint8_t> data;
    ASSERT_TRUE(Parse(MakeWav(c.channels, c.rate, c.bits, samples), fmt, data));
    EXPECT_EQ(fmt.nChannels, c.channels);
    EXPECT_EQ(fmt.nSamplesPerSec, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(fmt.wBitsPerSample, c.bits);
    EXPECT_EQ(data.size(), samples.size() * static_cast<size_t>(c.bits / 8));
  }
}

TEST(WaveReader, SkipsOtherChunksWithOddSizes) {
  std::string w = MakeWav(1, 22050, 8, {1, 2, 3, 4});
  // Insert a 3-byte "LIST" chunk (padded to 4) between "fmt " and "data".
  std::string list = std::string("LIST") + std::string("\x03\x00\x00\x00", 4) + "abc" + std::string(1, '\0');
  // Byte 36 is where "data" starts, after 12 bytes of RIFF header and 24 of fmt chunk. The
  // inserted chunk states 3 bytes but occupies 4, so a reader that steps by the stated size lands
  // on the padding and misses "data".
  w.insert(36, list);
  // The file has grown from 48 to 60 bytes, so the RIFF size must become 52 for the image to stay
  // consistent.
  uint32_t riff = static_cast<uint32_t>(w.size() - 8);
  std::memcpy(&w[4], &riff, 4);
  cWaveFormat fmt;
  std::vector<uint8_t> data;
  ASSERT_TRUE(Parse(w, fmt, data));
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(WaveReader, RefusesDamagedAndUnsupportedFiles) {
  const std::string good = MakeWav(1, 22050, 16, {1, 2, 3, 4});
  // Overwrites bytes of a fresh copy of the good file without changing its length, so each case
  // differs from a valid file only in the patched field. The offsets used are 22 for channels, 24
  // for the rate, 32 for block align, 34 for bits and 40 for the data size.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string w = good;
    w.replace(at, bytes.size(), bytes);
    return w;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not RIFF", with(0, "RIFX")},
      {"not WAVE", with(8, "AVI ")},
      {"compressed (format 2)", MakeWav(1, 22050, 16, {1, 2}, 2)},
      {"float (format 3)", MakeWav(1, 22050, 16, {1, 2}, 3)},
      {"24 bit", with(34, std::string("\x18\x00", 2))},
      {"6 channels", with(22, std::string("\x06\x00", 2))},
      {"rate 0", with(24, std::string(4, '\0'))},
      {"block align wrong", with(32, std::string("\x07\x00", 2))},
      {"data longer than the file", with(40, std::string("\xff\xff\x00\x00", 4))},
      {"no data chunk", good.substr(0, 36)},
      {"fmt cut short", good.substr(0, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cWaveFormat fmt;
    std::vector<uint8_t> data;
    std::string why;
    EXPECT_FALSE(Parse(c.bytes, fmt, data, &why));
    // A refusal has to give a reason and hand out no samples.
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(data.empty());
  }
}

class SoundTest : public AudioTest {
 protected:
  // A 16-bit mono sound at the mixer's rate whose frame k has the value k * 8.
  void MakeRamp(const std::string& rel, int frames, int rate = 44100) {
    std::vector<int> s(static_cast<size_t>(frames));
    // The values must fit 16 bits, so a ramp can have at most 4096 frames. Since each frame has
    // its own value, a rendered sample tells which frame was played.
    for (int k = 0; k < frames; ++k) s[static_cast<size_t>(k)] = k * 8;
    WriteFile(rel, MakeWav(1, rate, 16, s));
  }
  // The mixer's float for frame k at full volume: frame 10 is 80 / 32768, about 0.0024.
  static float RampValue(int k) { return static_cast<float>(k * 8) / 32768.0f; }
};

TEST_F(SoundTest, CopiesOverlapAndRestartInTurn) {
  MakeRamp("wave/ramp.wav", 1000);
  cSoundSlot slot;
  // Volume 0 leaves the samples unattenuated, so they can be compared with RampValue directly.
  ASSERT_TRUE(DS_CreateSound(slot, "wave\\ramp.wav", 3, 0));
  ASSERT_EQ(slot.buffers.size(), 3u);

  DS_Play(slot);  // copy 0
  Render(10);
  DS_Play(slot);  // copy 1 overlaps copy 0
  std::vector<float> two = Render(1);
  EXPECT_FLOAT_EQ(two[0], RampValue(10) + RampValue(0));
  // With the single frame above this makes ten, which brings copy 0 to frame 20 and copy 1 to
  // frame 10.
  Render(9);
  DS_Play(slot);  // copy 2
  Render(10);
  DS_Play(slot);  // the fourth play restarts copy 0; copies 1 and 2 keep playing
  // Before this frame the copies stood at 30, 20 and 10. The restart takes copy 0 back to 0, which
  // gives the sum below.
  std::vector<float> four = Render(1);
  EXPECT_FLOAT_EQ(four[0], RampValue(0) + RampValue(20) + RampValue(10));
  EXPECT_FLOAT_EQ(four[1], four[0]);  // mono goes to both sides
  // Four plays on three copies: the index has wrapped once and points at copy 1.
  EXPECT_EQ(slot.nNext, 1);
}

TEST_F(SoundTest, SoundEndsAfterItsFramesAndResamplesOtherRates) {
  struct Case {
    int rate;
    int frames;
    int expectFrames;  // at the mixer's 44100
  } cases[] = {{44100, 300, 300}, {22050, 300, 600}, {11025, 100, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // A constant level has no zero samples, so counting the nonzero ones measures how long the
    // sound lasted.
    std::vector<int> s(static_cast<size_t>(c.frames), 10000);
    WriteFile("wave/dc.wav", MakeWav(1, c.rate, 16, s));
    cSoundSlot slot;
    ASSERT_TRUE(DS_CreateSound(slot, "wave\\dc.wav", 1, 0));
    DS_Play(slot);
    // The 50 extra frames show that the sound really stops. 300 frames at 22050 Hz last 600 frames
    // of the mix.
    std::vector<float> out = Render(c.expectFrames + 50);
    int audible = 0;
    for (size_t i = 0; i < out.size(); i += 2)
      if (out[i] != 0.0f) ++audible;
    // At the mixer's own rate the length must be exact, while resampling may blur the end by a few
    // frames.
    EXPECT_NEAR(audible, c.expectFrames, c.rate == 44100 ? 0 : 4);
    EXPECT_FALSE(slot.buffers[0]->IsPlaying());
    DS_FreeSound(slot);
  }
}

TEST_F(SoundTest, VolumeLevelTenKeepsEachSoundsVolumeAndZeroSilences) {
  // Volumes are in hundredths of a decibel, from 0 for full down to -10000 for silence. As an
  // override, 0 means that each sound keeps its own volume.
  EXPECT_EQ(SeVolumeOverride(10), 0);
  EXPECT_EQ(SeVolumeOverride(0), -10000);
  EXPECT_EQ(SeVolumeOverride(7), -150);
  std::vector<int> s(200, 16384);  // 0.5
  WriteFile("wave/half.wav", MakeWav(1, 44100, 16, s));
  // The sound's own volume is -600. Level 10 keeps it, for about 0.251, while level 5 puts -500 in
  // its place instead of adding to it, for about 0.281.
  struct Case {
    int level;
    float expect;
  } cases[] = {{10, 0.5f * std::pow(10.0f, -600 / 2000.0f)}, {0, 0.0f}, {5, 0.5f * std::pow(10.0f, -500 / 2000.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    cGuardedVector<cSoundDesc> descs;
    descs.push_back(cSoundDesc{"wave\\half.wav", 2, -600, 0});
    cGuardedVector<cSoundSlot> slots;
    DS_LoadSounds(slots, descs, SeVolumeOverride(c.level));
    ASSERT_EQ(slots[0].buffers.size(), 2u);
    DS_Play(slots[0]);
    std::vector<float> out = Render(4);
    EXPECT_NEAR(out[0], c.expect, 1e-5);
    // Only 4 of the 200 frames have been rendered, so the sound is freed here and cannot mix into
    // the next level's output.
    for (auto& slot : slots) DS_FreeSound(slot);
  }
}

TEST_F(SoundTest, SetVolumeClampsAndAddsRelative) {
  MakeRamp("wave/ramp.wav", 10);
  cSoundSlot slot;
  ASSERT_TRUE(DS_CreateSound(slot, "wave\\ramp.wav", 2, -200));
  EXPECT_EQ(DS_SetVolume(slot, 0, -12000, false), -10000);
  // The sum is 300, which is cut to the maximum of 0.
  EXPECT_EQ(DS_SetVolume(slot, 1, 500, true), 0);  // -200 + 500
  EXPECT_EQ(DS_SetVolume(slot, 0, -100, true), -10000);
  // The returned 0 looks the same as full volume, so the two checks below make sure that both
  // copies kept theirs.
  EXPECT_EQ(DS_SetVolume(slot, 5, -100, false), 0);  // no such copy: nothing changes
  EXPECT_EQ(slot.buffers[0]->Volume(), -10000);
  EXPECT_EQ(slot.buffers[1]->Volume(), 0);
}

TEST_F(SoundTest, PlayCursorPlaysPerMaskedAxis) {
  MakeRamp("wave/ramp.wav", 10);
  cSoundSlot slot;
  // With eight copies nNext cannot wrap here and simply counts the plays.
  ASSERT_TRUE(DS_CreateSound(slot, "wave\\ramp.wav", 8, 0));
  // Mask bit 1 lets key 1 through and bit 2 lets key 4 through, but neither passes a key of the
  // other axis. Keys 1 and 8 together with both bits set play twice, once for each axis.
  struct Case {
    int key, mask, plays;
  } cases[] = {{1, 1, 1}, {2, 2, 0}, {4, 2, 1}, {8, 1, 0}, {1 | 8, 3, 2}, {0, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " mask " << c.mask);
    slot.nNext = 0;
    DS_PlayCursor(c.key, c.mask, slot);
    EXPECT_EQ(slot.nNext, c.plays);
  }
}

TEST_F(SoundTest, MissingOrBadFilesLeaveAnEmptySlotWithTheMessage) {
  WriteFile("wave/adpcm.wav", MakeWav(1, 22050, 16, {1, 2, 3}, 2));
  // A valid WAV file with no samples: reading it succeeds and creating the buffers fails, hence
  // its different message.
  WriteFile("wave/empty.wav", MakeWav(1, 22050, 16, {}));
  WriteFile("wave/garbage.wav", "this is not a sound");
  struct Case {
    const char* path;
    const char* message;
  } cases[] = {{"wave\\none.wav", "wave\\none.wav読み込み失敗！"},
               {"wave\\adpcm.wav", "wave\\adpcm.wav読み込み失敗！"},
               {"wave\\garbage.wav", "wave\\garbage.wav読み込み失敗！"},
               {"wave\\empty.wav", "wave\\empty.wav生成失敗！"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    cSoundSlot slot;
    EXPECT_FALSE(DS_CreateSound(slot, c.path, 2, 0));
    EXPECT_TRUE(slot.buffers.empty());
    EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
    DS_Play(slot);  // an empty slot is skipped
  }
  // Failed creations must not leave voices behind in the mixer.
  EXPECT_EQ(AudioMixer().VoiceCount(), 0);
}

TEST_F(SoundTest, FileNamesMatchWithoutRegardToCase) {
  // Folder and file name both differ in case from the name asked for below, which matters on a
  // file system that tells them apart.
  MakeRamp("wave/Jump.WAV", 10);
  cSoundSlot slot;
  EXPECT_TRUE(DS_CreateSound(slot, "WAVE\\jump.wav", 1, 0));
}

TEST_F(SoundTest, SoundTableHasSixteenSystemSlotsThenTheDatabase) {
  // Names 0 to 16, one more than the sixteen system slots. The last one shares slot 16 with
  // database entry 0, and database entry n goes to slot 16 + n.
  std::vector<std::string> sys(17);
  sys[1] = "decide.wav";
  sys[16] = "rank.wav";
  BuildSoundTable(sys, {cSoundDesc{"", 4, 0, 0}, cSoundDesc{"wave\\hit.wav", 2, -300, 0}});
  ASSERT_EQ(g_soundDescs.size(), 18);
  EXPECT_EQ(g_soundDescs[1].szName, "wave\\decide.wav");
  EXPECT_EQ(g_soundDescs[16].szName, "wave\\rank.wav");  // database entry 0 has no file
  EXPECT_EQ(g_soundDescs[17].szName, "wave\\hit.wav");  // project sound 1 in slot 17
  EXPECT_EQ(g_soundSlots.size(), 18);
}

TEST_F(SoundTest, PlaySeServicePlaysTheSlotAndFallsBackToSlotZero) {
  MakeRamp("wave/a.wav", 100);
  MakeRamp("wave/b.wav", 100);
  BuildSoundTable({"a.wav", "b.wav"}, {});
  DS_LoadSounds(g_soundSlots, g_soundDescs, 0);
  g_shell.bWindowAlive = 1;  // so that the close request is posted
  // Emptied first, so that a WM_CLOSE found below comes from the call with the bad number.
  MainQueue().Clear();
  AudioServicePlaySe(1, 0);
  EXPECT_EQ(g_soundSlots[1].nNext, 1);
  EXPECT_EQ(g_soundSlots[0].nNext, 0);
  // Slot 0 is played instead, and besides the log entry the window is asked to close.
  AudioServicePlaySe(99, 0);  // outside the table
  EXPECT_EQ(g_soundSlots[0].nNext, 1);
  EXPECT_NE(Log().find("err V[99] ( 17 ,"), std::string::npos) << Log();
  EXPECT_TRUE(MainQueue().Contains(WM_CLOSE));
  MainQueue().Clear();
  g_shell.bWindowAlive = 0;
}

TEST_F(SoundTest, ChangingTheVolumeOptionReachesEveryCopy) {
  MakeRamp("wave/a.wav", 10);
  BuildSoundTable({"a.wav"}, {});
  // Volume and count are set after the table is built and before loading, because loading creates
  // the copies from them.
  g_soundDescs[0].nVolume = -600;
  g_soundDescs[0].nCount = 3;
  DS_LoadSounds(g_soundSlots, g_soundDescs, SeVolumeOverride(7));
  struct Case {
    int level, expect;
  } cases[] = {{3, -1300}, {0, -10000}, {10, -600}, {9, -30}};
  // The order matters: level 10 follows silence and must find -600 again, which works only from
  // the volume in the table and not from the copies' current one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    AudioApplySeVolume(c.level);
    // Plays rotate through the copies, so one that was left out would sound at the old volume when
    // its turn came.
    for (auto& b : g_soundSlots[0].buffers) EXPECT_EQ(b->Volume(), c.expect);
  }
}
