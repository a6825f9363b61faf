// Music: the MIDI stream player on the mixer's clock, the Ogg decoder, the
// music manager's choice of decoder.
#include <vorbis/vorbisenc.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "audio/audio_service.h"
#include "audio/bgm.h"
#include "audio/midi_player.h"
#include "audio/vox.h"
#include "audio_fixture.h"

using namespace k4;
using namespace k4test;

namespace {

// Writes a tiny SMF: 96 ticks per quarter note, 120 BPM, a program change and a
// note at tick 0, note off at tick 96 where the tempo doubles, a second note
// off at tick 240 and the end there.
std::string TinySong() {
  const uint8_t bytes[] = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,  //
      'M', 'T', 'r', 'k', 0, 0, 0, 36,                    //
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,           // tempo 500000
      0x00, 0xC0, 0x05,                                   // program 5
      0x00, 0x90, 0x3C, 0x64,                             // note on
      0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,           // tick 96: tempo 250000
      0x00, 0x80, 0x3C, 0x00,                             // note off
      0x81, 0x10, 0x80, 0x3D, 0x00,                       // tick 240: note off
      0x00, 0xFF, 0x2F, 0x00};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A sine Ogg Vorbis file of the given frames, encoded here.
std::string EncodeOgg(int frames, int rate, int channels) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.3f), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  std::string out;
  auto flush = [&](bool force) {
    ogg_page og;
    while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len));
      out.append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
    }
  };
  ogg_packet h1, h2, h3;
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  flush(true);
  int done = 0;
  while (true) {
    const int n = std::min(1024, frames - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = 0.5f * std::sin(2 * 3.14159265f * 440.0f * (done + i) / rate);
      vorbis_analysis_wrote(&vd, n);
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    ogg_packet op;
    bool eos = false;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        flush(false);
        if (op.e_o_s) eos = true;
      }
    }
    if (n <= 0 || eos) break;
  }
  flush(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace

class MidiPlayerTest : public AudioTest {
 protected:
  // Renders in 10 ms steps, giving the refill thread time between them.
  void RenderFor(int frames) {
    for (int done = 0; done < frames; done += 441) {
      Render(441);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }
  // The end of the song reaches the player through its refill thread: waits (at most
  // five seconds) until that thread has taken it in.
  static int SettledState(const cMidiPlayer& player, int expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (player.State() != expected && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return player.State();
  }
  static std::vector<cRecordingSink::cEvent> From(const std::vector<cRecordingSink::cEvent>& all, size_t first) {
    return std::vector<cRecordingSink::cEvent>(all.begin() + static_cast<long>(first), all.end());
  }
};

TEST_F(MidiPlayerTest, EventsPlayAtTheirTimesAcrossATempoChangeAndLoop) {
  WriteFile("bgm/tiny.mid", TinySong());
  cMidiPlayer player("bgm\\tiny.mid");
  ASSERT_TRUE(player.HasImage());
  player.Play(true);
  RenderFor(44100 * 2);  // the song lasts 38587 frames
  // The second pass comes from the refill thread, which a loaded machine may run
  // late (the pass then starts later, with the same spacing): render on, at most
  // five seconds' worth, until it is there.
  for (int i = 0; i < 500 && m_sink->Events().size() < 8; ++i) RenderFor(441);
  std::vector<cRecordingSink::cEvent> ev = m_sink->Events();
  ASSERT_GE(ev.size(), 8u);
  // First pass: 96 ticks at 120 BPM are half a second; 144 ticks at 240 BPM 16537.5 frames.
  EXPECT_EQ(ev[0].nFrame, 0u);
  EXPECT_EQ(ev[0].nMsg, 0x05C0u);
  EXPECT_EQ(ev[1].nMsg, 0x643C90u);
  EXPECT_EQ(ev[2].nFrame, 22050u);
  EXPECT_EQ(ev[2].nMsg, 0x3C80u);
  EXPECT_EQ(ev[3].nFrame, 22050u + 16537u);
  EXPECT_EQ(ev[3].nMsg, 0x3D80u);
  // Looped: from the first event again, with the song's own spacing.
  EXPECT_EQ(ev[4].nMsg, 0x05C0u);
  EXPECT_GE(ev[4].nFrame, ev[3].nFrame);
  EXPECT_EQ(ev[6].nFrame - ev[4].nFrame, 22050u);
  EXPECT_EQ(ev[7].nFrame - ev[6].nFrame, 16537u);
  EXPECT_GE(player.Loops(), 1);
  EXPECT_EQ(player.State(), cMidiPlayer::PLAYING);
}

TEST_F(MidiPlayerTest, WithoutLoopItStopsRewoundAndStartsOverOnPlay) {
  WriteFile("bgm/tiny.mid", TinySong());
  cMidiPlayer player("bgm\\tiny.mid");
  player.Play(false);
  RenderFor(44100);
  EXPECT_EQ(SettledState(player, cMidiPlayer::STOPPED), cMidiPlayer::STOPPED);
  EXPECT_EQ(m_sink->Events().size(), 4u);
  RenderFor(44100);
  EXPECT_EQ(m_sink->Events().size(), 4u);  // nothing more
  player.Play(false);
  RenderFor(4410);
  auto ev = m_sink->Events();
  ASSERT_EQ(ev.size(), 6u);
  EXPECT_EQ(ev[4].nMsg, 0x05C0u);
}

TEST_F(MidiPlayerTest, PauseHoldsThePositionAndStopRewinds) {
  WriteFile("bgm/tiny.mid", TinySong());
  cMidiPlayer player("bgm\\tiny.mid");
  player.Play(true);
  RenderFor(4410);  // 0.1 s: the first two events
  player.Stop(true);
  EXPECT_EQ(player.State(), cMidiPlayer::PAUSED);
  RenderFor(44100);
  EXPECT_EQ(m_sink->Events().size(), 2u);
  player.Play(true);
  RenderFor(22050);
  auto ev = m_sink->Events();
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev[2].nMsg, 0x3C80u);  // went on where it stood
  player.Stop(false);
  player.Play(true);
  RenderFor(441);
  EXPECT_EQ(m_sink->Events().back().nMsg, 0x643C90u);  // from the beginning
}

TEST_F(MidiPlayerTest, SongsLongerThanOneBufferArriveComplete) {
  std::string track;
  // 5000 notes of 12 bytes each need three buffers of 24000 bytes: the last notes
  // can only come from a refill.
  const int kNotes = 5000;
  for (int i = 0; i < kNotes; ++i) track += std::string("\x00\x90", 2) + static_cast<char>(i % 128) + '\x40';
  track += std::string("\x00\xFF\x2F\x00", 4);
  std::string file = std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk", 18);
  const uint32_t n = static_cast<uint32_t>(track.size());
  file += static_cast<char>(n >> 24);
  file += static_cast<char>(n >> 16);
  file += static_cast<char>(n >> 8);
  file += static_cast<char>(n);
  WriteFile("bgm/long.mid", file + track);
  cMidiPlayer player("bgm\\long.mid");
  player.Play(false);
  // The later buffers come from the refill thread, which a loaded machine may run
  // late: render on (at most five seconds' worth) until every note has come.
  RenderFor(4410);
  for (int i = 0; i < 500 && m_sink->Events().size() < static_cast<size_t>(kNotes); ++i) RenderFor(441);
  auto ev = m_sink->Events();
  ASSERT_EQ(ev.size(), static_cast<size_t>(kNotes));
  for (int i = 0; i < kNotes; ++i) ASSERT_EQ((ev[static_cast<size_t>(i)].nMsg >> 8) & 0xFF, static_cast<uint32_t>(i % 128));
  EXPECT_GE(player.Fills(), 3);  // two to start, one or more refills
}

TEST_F(MidiPlayerTest, AMissingFileLeavesAPlayerWithoutImage) {
  cMidiPlayer player("bgm\\none.mid");
  EXPECT_FALSE(player.HasImage());
  player.Play(true);
  EXPECT_NE(Log().find("Midi bgm\\none.mid Create ファイルが開けません"), std::string::npos) << Log();
}

TEST(FluidSynthSink, TheDefaultSoundfontSoundsANote) {
  std::string error;
  auto sink = MakeFluidSink(44100, error);
  if (!sink) GTEST_SKIP() << "no synthesizer: " << SjisToUtf8(error);
  sink->ShortMsg(0x7F3C90);
  std::vector<float> out(2 * 4410, 0.0f);
  sink->Render(out.data(), 4410, 44100);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01f);
  EXPECT_LT(peak, 1.0f);
}

class VoxTest : public AudioTest {};

TEST_F(VoxTest, DecodesToItsLengthOnceAndLoops) {
  const int kFrames = 20000;
  WriteFile("bgm/sine.ogg", EncodeOgg(kFrames, 44100, 2));
  cVox vox;
  ASSERT_EQ(vox.Open("bgm\\sine.ogg"), 1);
  EXPECT_EQ(vox.Length(), static_cast<uint64_t>(kFrames));
  vox.SetLoopCount(0);
  vox.Play();
  std::vector<float> out = Render(kFrames + 5000);
  EXPECT_EQ(vox.FramesDecoded(), static_cast<uint64_t>(kFrames));
  EXPECT_FALSE(vox.IsPlaying());
  float tail = 0, body = 0;
  for (int i = 0; i < 5000; ++i) {
    tail = std::max(tail, std::fabs(out[2 * static_cast<size_t>(kFrames + i)]));
    body = std::max(body, std::fabs(out[2 * static_cast<size_t>(1000 + i)]));
  }
  EXPECT_EQ(tail, 0.0f);
  EXPECT_GT(body, 0.3f);

  vox.SetLoopCount(kVoxLoopForever);
  vox.Play();
  out = Render(kFrames * 2 + kFrames / 2);
  EXPECT_TRUE(vox.IsPlaying());
  EXPECT_EQ(vox.Loops(), 2);
  float second = 0;
  for (int i = 0; i < 5000; ++i) second = std::max(second, std::fabs(out[2 * static_cast<size_t>(kFrames + 1000 + i)]));
  EXPECT_GT(second, 0.3f);
}

TEST_F(VoxTest, OtherRatesAreResampledToTheMix) {
  WriteFile("bgm/low.ogg", EncodeOgg(11025, 22050, 1));
  cVox vox;
  ASSERT_EQ(vox.Open("bgm\\low.ogg"), 1);
  vox.SetLoopCount(0);
  vox.Play();
  std::vector<float> out = Render(30000);
  int last = 0;
  for (int i = 0; i < 30000; ++i)
    if (out[2 * static_cast<size_t>(i)] != 0.0f) last = i;
  EXPECT_NEAR(last, 22050, 8);
  EXPECT_EQ(vox.Open("bgm\\none.ogg"), 0);
}

class BgmTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_TRUE(BGM_Init(1, g_szDefaultOggNames, g_szDefaultMidiNames, kMusicNumbers));
  }
};

TEST_F(BgmTest, SetFileChoosesTheDecoderByExtension) {
  struct Case {
    const char* path;
    bool ok;
    int kind;
    const char* ogg;
    const char* mid;
  } cases[] = {
      {"bgm\\a.ogg", true, 1, "bgm\\a.ogg", "bgm\\Title.mid"},
      {"bgm\\b.OGG", true, 1, "bgm\\b.OGG", "bgm\\Title.mid"},
      {"bgm\\c.MID", true, 2, "bgm\\Title.ogg", "bgm\\c.mid"},
      {"bgm\\d.wav", true, 0, "bgm\\d.wav", "bgm\\d.wav"},
      {"bgm.dir\\noext", false, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    BGM_Release();
    ASSERT_TRUE(BGM_Init(1, g_szDefaultOggNames, g_szDefaultMidiNames, kMusicNumbers));
    EXPECT_EQ(BGM_SetFile(0, c.path), c.ok);
    EXPECT_EQ(BGM_Kind(0), c.kind);
    EXPECT_EQ(BGM_OggName(0), c.ogg);
    EXPECT_EQ(BGM_MidiName(0), c.mid);
  }
  EXPECT_EQ(BGM_OggName(4), "bgm\\Stage.ogg");
}

TEST_F(BgmTest, OggFirstThenMidiAndOggOnlyNeverFallsBack) {
  WriteFile("bgm/Title.mid", TinySong());
  // Kind 0 (the default names): no Ogg file, so the MIDI file plays.
  EXPECT_TRUE(BGM_Play(0, 0, true));
  EXPECT_EQ(BGM_ChannelState(0), 2);
  EXPECT_EQ(BGM_Current(), 0);
  ASSERT_NE(BGM_Midi(0), nullptr);
  EXPECT_EQ(BGM_Midi(0)->State(), cMidiPlayer::PLAYING);
  EXPECT_FALSE(BGM_Vox(0)->IsPlaying());

  // With the Ogg file there, kind 0 plays Ogg and the MIDI player stops.
  WriteFile("bgm/WorldMap.ogg", EncodeOgg(4410, 44100, 1));
  WriteFile("bgm/WorldMap.mid", TinySong());
  EXPECT_TRUE(BGM_Play(0, 1, true));
  EXPECT_EQ(BGM_ChannelState(0), 1);
  EXPECT_TRUE(BGM_Vox(0)->IsPlaying());
  EXPECT_NE(BGM_Midi(0)->State(), cMidiPlayer::PLAYING);

  // "OGG" is Ogg only: a missing file does not fall back to MIDI.
  EXPECT_TRUE(BGM_SetFile(2, "bgm\\Missing.OGG"));
  WriteFile("bgm/Challenge.mid", TinySong());
  EXPECT_FALSE(BGM_Play(0, 2, true));
  EXPECT_EQ(BGM_ChannelState(0), 0);
  EXPECT_EQ(BGM_Current(), -1);
  EXPECT_FALSE(BGM_Vox(0)->IsPlaying());

  // A number without a file fails, and is tried again next time.
  EXPECT_FALSE(BGM_SetFile(3, "noext"));
  EXPECT_FALSE(BGM_Play(0, 3, true));
  EXPECT_FALSE(BGM_Play(0, 3, true));
}

TEST_F(BgmTest, TheSameNumberRestartsOnlyWhenForced) {
  WriteFile("bgm/Title.ogg", EncodeOgg(44100, 44100, 1));
  ASSERT_TRUE(BGM_Play(0, 0, true));
  Render(10000);
  const uint64_t decoded = BGM_Vox(0)->FramesDecoded();
  EXPECT_GE(decoded, 10000u);
  EXPECT_TRUE(BGM_Play(0, 0, true));  // already playing: untouched
  EXPECT_EQ(BGM_Vox(0)->FramesDecoded(), decoded);
  EXPECT_TRUE(BGM_Play(0, 0, true, 0, true));  // forced: from the beginning
  EXPECT_EQ(BGM_Vox(0)->FramesDecoded(), 0u);
  BGM_Stop();
  EXPECT_FALSE(BGM_Vox(0)->IsPlaying());
}

TEST_F(BgmTest, NotStartedEverythingSucceedsQuietly) {
  BGM_Release();
  EXPECT_TRUE(BGM_SetFile(0, "noext"));
  EXPECT_TRUE(BGM_Play(0, 0, true));
  BGM_Stop();
  EXPECT_EQ(BGM_Current(), -1);
}

TEST_F(BgmTest, MusicServiceTakesMenuAndStageNumbers) {
  WriteFile("bgm/menu.ogg", EncodeOgg(4410, 44100, 1));
  WriteFile("bgm/stage.mid", TinySong());
  int stageMusic = -1;
  cMusicSources src;
  src.menuMusicNumber = [](int slot) { return slot == 0 ? 2 : 0; };  // title: Bgm entry 2; others none
  src.menuMusicMode = [](int) { return 1; };
  src.musicFile = [](int number) { return number == 2 ? std::string("menu.ogg") : number == 5 ? "bgm\\stage.mid" : ""; };
  src.setStageMusic = [&](int number) { stageMusic = number; };
  src.stageMusicMode = [] { return 0; };
  AudioInstallServices(src);

  EXPECT_EQ(AudioServiceBgm(0, 0), 1);  // title music: "menu.ogg" looked for in "bgm\"
  EXPECT_EQ(BGM_ChannelState(0), 1);
  EXPECT_EQ(BGM_OggName(0), "bgm\\menu.ogg");
  EXPECT_TRUE(BGM_Vox(0)->IsPlaying());

  EXPECT_EQ(AudioServiceBgm(1, 0), 0);  // world map has no music: stops
  EXPECT_FALSE(BGM_Vox(0)->IsPlaying());

  EXPECT_EQ(AudioServiceBgm(4, 5), 1);  // stage music 5, played once (mode 0)
  EXPECT_EQ(stageMusic, 5);
  EXPECT_EQ(BGM_ChannelState(0), 2);
  ASSERT_NE(BGM_Midi(0), nullptr);
  EXPECT_EQ(BGM_Midi(0)->State(), cMidiPlayer::PLAYING);

  EXPECT_EQ(AudioServiceBgm(4, 0), 0);  // music 0 stops and is remembered
  EXPECT_EQ(stageMusic, 0);
  EXPECT_EQ(BGM_Midi(0)->State(), cMidiPlayer::STOPPED);

  g_shell.bWindowAlive = 1;
  MainQueue().Clear();
  EXPECT_EQ(AudioServiceBgm(9, 0), 0);  // no such slot
  EXPECT_NE(Log().find("err V[9] ( 5 ,"), std::string::npos);
  EXPECT_TRUE(MainQueue().Contains(WM_CLOSE));
  MainQueue().Clear();
  g_shell.bWindowAlive = 0;
  SetServiceHandler(WM_GAME_PLAYSE, nullptr);
  SetServiceHandler(WM_GAME_BGM, nullptr);
}
