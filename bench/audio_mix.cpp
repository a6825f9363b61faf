// 16 overlapping sound effects plus a MIDI song, 10 seconds of audio rendered
// into memory. Reported as fractions of real time: the mixer itself (voices,
// resampling, summing, clipping) and the synthesizer (FluidSynth) apart.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/shell.h"
#include "audio/midi_player.h"
#include "audio/mixer.h"
#include "audio/sound.h"

using namespace k4;

namespace {

// Writes WAV files and a MIDI song into a temporary folder, plays them through the engine's sound
// calls on a manual output, and measures how long rendering takes. cScene holds the set-up: it
// points the shell at the folder, starts the sound system and creates what the flags ask for. Run
// builds one scene, starts the effects, then renders chunk after chunk and adds up the mixer's
// statistics. The scene outlives all iterations, so playback carries on from one to the next.
constexpr int kRate = 44100;
constexpr int kSeconds = 10;
constexpr int kChunk = 1024;

// Builds a 16-bit PCM WAV in memory. The samples come first because two header fields need their
// length: 44100 mono frames take 88200 bytes, so the RIFF size is 88236.
std::string Wav(int rate, int channels, int frames) {
  std::string data;
  for (int i = 0; i < frames * channels; ++i) {
    int16_t v = static_cast<int16_t>(8000 * std::sin(i * 0.05));
    data += static_cast<char>(v & 0xFF);
    data += static_cast<char>((v >> 8) & 0xFF);
  }
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) +
         u16(static_cast<uint16_t>(channels)) + u32(static_cast<uint32_t>(rate)) +
         u32(static_cast<uint32_t>(rate * channels * 2)) + u16(static_cast<uint16_t>(channels * 2)) + u16(16) + "data" +
         u32(static_cast<uint32_t>(data.size())) + data;
}

// Four channels of eighth notes with chords, 120 BPM, looping.
std::string Song() {
  std::string t;
  auto ev = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) t += static_cast<char>(b);
  };
  ev({0x00, 0xC0, 0, 0x00, 0xC1, 48, 0x00, 0xC2, 33, 0x00, 0xC9, 0});
  for (int bar = 0; bar < 40; ++bar)
    for (int step = 0; step < 8; ++step) {
      const int root = 48 + (bar % 4) * 2;
      // At root 48 and step 1 this starts melody note 61, chord 48, 52, 55 and bass 36, all
      // together because the delta times are zero.
      ev({0x00, 0x90, root + 12 + step % 5, 90, 0x00, 0x91, root, 70, 0x00, 0x91, root + 4, 70, 0x00, 0x91, root + 7,
          70, 0x00, 0x92, root - 12, 100, 0x00, 0x99, step % 2 ? 42 : 36, 100});
      // The delta 0x30 is 48 ticks, half of the 96 per quarter note given in the header, hence
      // eighth notes. The note numbers must match those switched on above, or notes would hang.
      ev({0x30, 0x80, root + 12 + step % 5, 0, 0x00, 0x81, root, 0, 0x00, 0x81, root + 4, 0, 0x00, 0x81, root + 7, 0,
          0x00, 0x82, root - 12, 0});
    }
  ev({0x00, 0xFF, 0x2F, 0x00});
  const uint32_t n = static_cast<uint32_t>(t.size());
  // The explicit length 18 keeps the zero bytes, at which a plain C string would end. MIDI lengths
  // are big-endian, unlike the WAV fields.
  return std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk", 18) + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + t;
}

struct cScene {
  std::filesystem::path dir;
  std::vector<cSoundSlot> slots;
  std::unique_ptr<cMidiPlayer> midi;

  explicit cScene(bool withMidi, bool withEffects) {
    // The process id keeps two runs at the same time out of each other's folder, which the
    // destructor deletes.
    dir = std::filesystem::temp_directory_path() / ("k4bench_audio_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "wave");
    std::filesystem::create_directories(dir / "bgm");
    g_shell.szProjectDir = dir.string() + "/";
    AudioSetOutputFactory([] { return MakeManualOutput(kRate); });
    DS_Init();
    if (withEffects) {
      // Sounds at the rates a project brings along: 22050 mono, 44100 stereo, 11025 mono.
      const int rates[] = {22050, 44100, 11025, 32000};
      for (int i = 0; i < 4; ++i) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before DS_CreateSound is called for it.
        std::ofstream(dir / ("wave/s" + std::to_string(i) + ".wav"), std::ios::binary)
            << Wav(rates[i], i == 1 ? 2 : 1, rates[i] * 2);
        cSoundSlot s;
        DS_CreateSound(s, "wave\\s" + std::to_string(i) + ".wav", 4, -300);
        slots.push_back(std::move(s));
      }
    }
    if (withMidi) {
      std::ofstream(dir / "bgm/song.mid", std::ios::binary) << Song();
      midi = std::make_unique<cMidiPlayer>("bgm\\song.mid");
      midi->Play(true);
    }
  }
  ~cScene() {
    // The player and the slots go before DS_Release ends the sound system they were made in; the
    // folder goes last.
    midi.reset();
    for (auto& s : slots) DS_FreeSound(s);
    DS_Release();
    AudioSetOutputFactory(nullptr);
    std::filesystem::remove_all(dir);
  }
  // 16 effects overlapping at every moment: each slot's 4 copies kept busy (looping).
  void StartEffects() {
    for (auto& s : slots)
      for (int c = 0; c < 4; ++c) DS_Play(s, 1);
  }
};

void Run(benchmark::State& state, bool withMidi, bool withEffects) {
  cScene scene(withMidi, withEffects);
  scene.StartEffects();
  std::vector<float> out(2 * kChunk);
  double mix = 0, synth = 0, audio = 0;
  for (auto _ : state) {
    AudioMixer().ResetStats();
    // Whole chunks only: 441000 frames need 431 chunks, which render 441344. The fractions
    // therefore divide by the mixer's own frame count, not by kSeconds.
    for (int done = 0; done < kRate * kSeconds; done += kChunk) {
      AudioMixer().Render(out.data(), kChunk);
      benchmark::DoNotOptimize(out.data());
    }
    cMixer::cStats st = AudioMixer().Stats();
    mix += std::chrono::duration<double>(st.mixTime).count();
    synth += std::chrono::duration<double>(st.sourceTime).count();
    audio += static_cast<double>(st.nFrames) / kRate;
  }
  state.counters["mixer_fraction_of_realtime"] = mix / audio;
  state.counters["synth_fraction_of_realtime"] = synth / audio;
  state.counters["voices"] = AudioMixer().VoiceCount();
}

void BM_Effects16(benchmark::State& state) { Run(state, false, true); }
void BM_Effects16PlusMidi(benchmark::State& state) { Run(state, true, true); }

}  // namespace

BENCHMARK(BM_Effects16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Effects16PlusMidi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
