// The software mixer: every sound of the program ends up here. Sound-effect
// voices (one per copy of a sound slot) and the music sources (the Ogg decoder,
// the MIDI synthesizer) are added into one stereo float stream at the output's
// rate, pulled by the output (the audio device's callback, a silent clock, or a
// test that renders into memory).
//
// Threads: requests (play, stop, volume) come from the main thread and are
// handed over through atomics; the output thread renders. The voice and source
// lists are changed only at start-up and shutdown, under a short lock.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace k4 {

// Sample data of a sound, converted to float once at load time. Shared by the
// copies of a slot (the first copy "owns" it, the others duplicate it).
struct cPcm {
  int nRate = 44100;
  int nChannels = 1;            // 1 or 2
  std::vector<float> samples;   // interleaved
  size_t Frames() const { return nChannels > 0 ? samples.size() / static_cast<size_t>(nChannels) : 0; }
};

// Volume in hundredths of a decibel (-10000 silent ... 0 full) to a linear gain.
float VolumeToGain(int volume);

// One playing copy of a sound.
class cMixVoice {
 public:
  explicit cMixVoice(std::shared_ptr<const cPcm> pcm) : m_pcm(std::move(pcm)) {}
  // Main thread.
  void Play(bool loop);  // restart from the first frame
  void Stop();
  void SetVolume(int volume);  // hundredths of a decibel, already clamped
  int Volume() const { return m_nVolume.load(std::memory_order_relaxed); }
  // True while the mixer is playing it (as last seen by the mixer).
  bool IsPlaying() const { return m_bPlaying.load(std::memory_order_acquire); }
  const std::shared_ptr<const cPcm>& Pcm() const { return m_pcm; }

  // Output thread: adds frames into out (stereo).
  void Mix(float* out, int frames, int outRate);

 private:
  std::shared_ptr<const cPcm> m_pcm;
  std::atomic<uint32_t> m_nPlaySeq{0};
  std::atomic<uint32_t> m_nStopSeq{0};
  std::atomic<int> m_bLoop{0};
  std::atomic<int> m_nVolume{0};
  std::atomic<float> m_fGain{1.0f};
  std::atomic<bool> m_bPlaying{false};
  // Output thread only.
  uint32_t m_nSeenPlay = 0;
  uint32_t m_nSeenStop = 0;
  bool m_bActive = false;
  bool m_bActiveLoop = false;
  uint64_t m_nPos = 0;  // 32.32 fixed point, in source frames
};

// Something that adds music into the mix (called on the output thread).
class cMixSource {
 public:
  virtual ~cMixSource() = default;
  virtual void Mix(float* out, int frames, int outRate) = 0;
};

class cMixer {
 public:
  // Output rate in frames per second (set when the output opens).
  void SetRate(int rate);
  int Rate() const { return m_nRate.load(std::memory_order_relaxed); }

  // The mixer does not keep a voice alive: it plays while its owner holds it.
  std::shared_ptr<cMixVoice> AddVoice(std::shared_ptr<const cPcm> pcm);
  void RemoveVoice(const std::shared_ptr<cMixVoice>& voice);
  void AddSource(cMixSource* source);
  // After this returns the mixer no longer calls the source.
  void RemoveSource(cMixSource* source);

  // Renders frames of stereo float samples (interleaved, clipped to -1..1).
  void Render(float* out, int frames);

  // CPU time spent in Render, split into the voices plus mixing, and the sources.
  struct cStats {
    uint64_t nFrames = 0;
    std::chrono::nanoseconds mixTime{0};
    std::chrono::nanoseconds sourceTime{0};
  };
  cStats Stats();
  void ResetStats();
  int VoiceCount();

 private:
  std::atomic<int> m_nRate{44100};
  std::mutex m_mutex;  // the lists; held by Render while it runs
  std::vector<std::weak_ptr<cMixVoice>> m_voices;
  std::vector<cMixSource*> m_sources;
  cStats m_stats;
};

// The one mixer of the program.
cMixer& AudioMixer();

// Where the mix goes.
class cAudioOutput {
 public:
  virtual ~cAudioOutput() = default;
  // Opens the output and starts pulling the mixer (sets its rate first). On
  // failure returns false with a reason.
  virtual bool Open(cMixer& mixer, std::string& error) = 0;
  virtual void Close() = 0;
  virtual const char* Name() const = 0;
};

// Renders in real time and throws the result away: the program behaves as with
// a device, without one.
std::unique_ptr<cAudioOutput> MakeSilentOutput(int rate = 44100);
// Nothing pulls the mixer; the owner calls AudioMixer().Render itself (tests, tools).
std::unique_ptr<cAudioOutput> MakeManualOutput(int rate = 44100);

// The platform's real output. Without a factory (or when it returns null) the
// silent output is used.
using AudioOutputFactory = std::function<std::unique_ptr<cAudioOutput>()>;
void AudioSetOutputFactory(AudioOutputFactory factory);
const AudioOutputFactory& AudioGetOutputFactory();

}  // namespace k4
