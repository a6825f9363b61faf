/*
 * Adds all playing sounds and music sources into one stereo float block each time an output asks
 * for it. Voices receive play and stop requests as atomic counters, which their Mix compares with
 * the last values it saw, so the requesting thread never waits for a render. The mixer's own lists
 * are guarded by a mutex that Render holds throughout. An output sets the rate first and then
 * pulls: the silent one from a thread paced by the clock, the manual one not at all, leaving
 * Render to its owner.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <time.h>

namespace k4 {

float VolumeToGain(int volume) {
  // The bottom of the range is true silence, where the formula would still give 0.00001. In
  // between, 2000 units are a factor of ten: -600 gives 10^-0.3, about 0.5.
  if (volume <= -10000) return 0.0f;
  if (volume >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

void cMixVoice::Play(bool loop) {
  // The loop flag is stored before the counter is raised with release order, so a Mix that sees
  // the new count also sees the flag that goes with it.
  m_bLoop.store(loop ? 1 : 0, std::memory_order_relaxed);
  m_nPlaySeq.fetch_add(1, std::memory_order_release);
  // Set here and not in Mix, so that IsPlaying is true at once, before the next block is rendered.
  m_bPlaying.store(true, std::memory_order_release);
}

void cMixVoice::Stop() {
  m_nStopSeq.fetch_add(1, std::memory_order_release);
  m_bPlaying.store(false, std::memory_order_release);
}

void cMixVoice::SetVolume(int volume) {
  m_nVolume.store(volume, std::memory_order_relaxed);
  m_fGain.store(VolumeToGain(volume), std::memory_order_relaxed);
}

void cMixVoice::Mix(float* out, int frames, int outRate) {
  // Take the requests of the main thread: a stop, then a (re)start.
  uint32_t stopSeq = m_nStopSeq.load(std::memory_order_acquire);
  // Handling the stop before the play lets a Stop followed by a Play between two blocks end in a
  // restart. Several plays in that time collapse into one.
  if (stopSeq != m_nSeenStop) {
    m_nSeenStop = stopSeq;
    m_bActive = false;
  }
  uint32_t playSeq = m_nPlaySeq.load(std::memory_order_acquire);
  if (playSeq != m_nSeenPlay) {
    m_nSeenPlay = playSeq;
    m_bActive = true;
    m_bActiveLoop = m_bLoop.load(std::memory_order_relaxed) != 0;
    m_nPos = 0;
  }
  if (!m_bActive) return;
  const cPcm& pcm = *m_pcm;
  const uint64_t total = pcm.Frames();
  // An empty sound ends at once; going on would read samples that do not exist or divide by a zero
  // rate.
  if (total == 0 || outRate <= 0) {
    m_bActive = false;
    m_bPlaying.store(false, std::memory_order_release);
    return;
  }
  const float gain = m_fGain.load(std::memory_order_relaxed);
  // Source frames per output frame in 32.32 fixed point: a 22050 Hz sound on a 44100 Hz output
  // steps by 0x80000000, half a frame.
  const uint64_t step = (static_cast<uint64_t>(pcm.nRate) << 32) / static_cast<uint64_t>(outRate);
  const float* s = pcm.samples.data();
  const bool stereo = pcm.nChannels == 2;
  for (int i = 0; i < frames; ++i) {
    uint64_t idx = m_nPos >> 32;
    if (idx >= total) {
      if (!m_bActiveLoop) {
        m_bActive = false;
        // Only report the end when no new play request arrived meanwhile.
        if (m_nPlaySeq.load(std::memory_order_acquire) == m_nSeenPlay)
          m_bPlaying.store(false, std::memory_order_release);
        return;
      }
      // Taking off the length instead of setting zero keeps the fraction, so the loop has no
      // timing jump: position 100.25 in a sound of 100 frames becomes 0.25.
      m_nPos -= total << 32;
      idx = m_nPos >> 32;
    }
    const float frac = static_cast<float>(static_cast<uint32_t>(m_nPos)) * (1.0f / 4294967296.0f);
    uint64_t next = idx + 1;
    // The last frame blends towards the first when looping; otherwise it blends with itself, which
    // avoids reading past the end.
    if (next >= total) next = m_bActiveLoop ? 0 : idx;
    float l, r;
    if (stereo) {
      const float* a = s + idx * 2;
      const float* b = s + next * 2;
      l = a[0] + (b[0] - a[0]) * frac;
      r = a[1] + (b[1] - a[1]) * frac;
    } else {
      l = s[idx] + (s[next] - s[idx]) * frac;
      r = l;
    }
    out[2 * i] += l * gain;
    out[2 * i + 1] += r * gain;
    m_nPos += step;
  }
}

void cMixer::SetRate(int rate) {
  if (rate > 0) m_nRate.store(rate, std::memory_order_relaxed);
}

std::shared_ptr<cMixVoice> cMixer::AddVoice(std::shared_ptr<const cPcm> pcm) {
  auto voice = std::make_shared<cMixVoice>(std::move(pcm));
  std::lock_guard<std::mutex> lock(m_mutex);
  // The list holds weak pointers, so the returned pointer is what keeps the voice alive.
  m_voices.push_back(voice);
  return voice;
}

void cMixer::RemoveVoice(const std::shared_ptr<cMixVoice>& voice) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_voices.erase(std::remove_if(m_voices.begin(), m_voices.end(),
                                [&](const std::weak_ptr<cMixVoice>& w) {
                                  auto v = w.lock();
                                  return !v || v == voice;
                                }),
                 m_voices.end());
}

void cMixer::AddSource(cMixSource* source) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A source already listed is not added again, or it would be rendered twice per block.
  if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end()) m_sources.push_back(source);
}

void cMixer::RemoveSource(cMixSource* source) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Render holds the same mutex, so this waits for a block in progress; afterwards the source may
  // be destroyed.
  m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

namespace {

// CPU time of the calling thread: what rendering costs, whatever else runs.
struct ThreadClock {
  static std::chrono::nanoseconds now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }
};

}  // namespace

void cMixer::Render(float* out, int frames) {
  if (frames <= 0) return;
  using Clock = ThreadClock;
  // Voices and sources add to what is there, so the block has to start from silence.
  std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
  const int rate = Rate();
  std::lock_guard<std::mutex> lock(m_mutex);
  auto t0 = Clock::now();
  bool expired = false;
  for (auto& w : m_voices) {
    // The locked pointer keeps the voice alive for this Mix even if its owner lets go meanwhile.
    if (auto v = w.lock()) v->Mix(out, frames, rate);
    else expired = true;
  }
  // Dead entries are erased after the loop, because erasing inside it would invalidate the
  // iteration.
  if (expired)
    m_voices.erase(std::remove_if(m_voices.begin(), m_voices.end(), [](const auto& w) { return w.expired(); }),
                   m_voices.end());
  auto t1 = Clock::now();
  for (cMixSource* src : m_sources) src->Mix(out, frames, rate);
  auto t2 = Clock::now();
  // Clipping comes after everything is summed: 0.8 and 0.7 add up to 1.5 and leave as 1.0.
  for (size_t i = 0, n = 2 * static_cast<size_t>(frames); i < n; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  auto t3 = Clock::now();
  m_stats.nFrames += static_cast<uint64_t>(frames);
  m_stats.mixTime += (t1 - t0) + (t3 - t2);
  m_stats.sourceTime += t2 - t1;
}

cMixer::cStats cMixer::Stats() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stats;
}

void cMixer::ResetStats() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stats = cStats{};
}

int cMixer::VoiceCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  int n = 0;
  for (auto& w : m_voices)
    if (!w.expired()) ++n;
  return n;
}

cMixer& AudioMixer() {
  static cMixer s_mixer;
  return s_mixer;
}

namespace {

// Stands in for a device: its thread renders as many frames as real time has used up and discards
// them. The mixer must outlive it, since the thread holds a reference until Close joins it.
class cSilentOutput : public cAudioOutput {
 public:
  explicit cSilentOutput(int rate) : m_nRate(rate) {}
  ~cSilentOutput() override { Close(); }
  bool Open(cMixer& mixer, std::string&) override {
    mixer.SetRate(m_nRate);
    m_bQuit = false;
    m_thread = std::thread([this, &mixer] { Run(mixer); });
    return true;
  }
  void Close() override {
    if (!m_thread.joinable()) return;
    m_bQuit = true;
    m_thread.join();
  }
  const char* Name() const override { return "silent"; }

 private:
  void Run(cMixer& mixer) {
    using Clock = std::chrono::steady_clock;
    constexpr int kChunk = 512;
    std::vector<float> scratch(2 * kChunk);
    const auto start = Clock::now();
    uint64_t rendered = 0;
    while (!m_bQuit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      // Frames due are counted from the start and not per sleep, so late wake-ups do not add up.
      // At 44100 Hz, 25 ms make 1102 frames due: two chunks of 512 are rendered and the other 78
      // wait.
      const uint64_t due = static_cast<uint64_t>(elapsed) * static_cast<uint64_t>(m_nRate) / 1000000u;
      while (rendered + kChunk <= due && !m_bQuit) {
        mixer.Render(scratch.data(), kChunk);
        rendered += kChunk;
      }
    }
  }
  int m_nRate;
  std::atomic<bool> m_bQuit{false};
  std::thread m_thread;
};

class cManualOutput : public cAudioOutput {
 public:
  explicit cManualOutput(int rate) : m_nRate(rate) {}
  bool Open(cMixer& mixer, std::string&) override {
    mixer.SetRate(m_nRate);
    return true;
  }
  void Close() override {}
  const char* Name() const override { return "manual"; }

 private:
  int m_nRate;
};

AudioOutputFactory& Factory() {
  // A local static is built on first use, so the factory can be set at any point of start-up.
  static AudioOutputFactory s_factory;
  return s_factory;
}

}  // namespace

std::unique_ptr<cAudioOutput> MakeSilentOutput(int rate) { return std::make_unique<cSilentOutput>(rate); }
std::unique_ptr<cAudioOutput> MakeManualOutput(int rate) { return std::make_unique<cManualOutput>(rate); }
void AudioSetOutputFactory(AudioOutputFactory factory) { Factory() = std::move(factory); }
const AudioOutputFactory& AudioGetOutputFactory() { return Factory(); }

}  // namespace k4
