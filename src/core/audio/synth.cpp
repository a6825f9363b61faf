// The General MIDI synthesizer behind the MIDI stream device: FluidSynth,
// rendering into our mixer (its own audio drivers are never started).
#include <fluidsynth.h>

#include <mutex>
#include <vector>

#include "base/log.h"
#include "base/sjis.h"
#include "audio/midi_device.h"

namespace k4 {
namespace {

void QuietLog(int level, const char* message, void*) {
  if (level <= FLUID_ERR) Trace("fluidsynth: %s", message);
}

void SilenceFluidLogOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
      fluid_set_log_function(level, QuietLog, nullptr);
  });
}

class cFluidSink : public cMidiSink {
 public:
  ~cFluidSink() override {
    if (m_synth) delete_fluid_synth(m_synth);
    if (m_settings) delete_fluid_settings(m_settings);
  }

  bool Create(int rate, std::string& error) {
    SilenceFluidLogOnce();
    m_settings = new_fluid_settings();
    if (!m_settings) {
      error = SJ("シンセサイザの設定を作成できません");
      return false;
    }
    fluid_settings_setnum(m_settings, "synth.sample-rate", rate);
    fluid_settings_setnum(m_settings, "synth.gain", 0.5);
    fluid_settings_setint(m_settings, "synth.cpu-cores", 1);
    // Only the samples of the instruments a channel has selected are read into memory (the
    // whole General MIDI font is several megabytes, a tune uses a handful of instruments); a
    // program change reads the new instrument's samples before its next note is rendered, so
    // the output is the same as with the whole font loaded.
    fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 1);
    m_synth = new_fluid_synth(m_settings);
    if (!m_synth) {
      error = SJ("シンセサイザを作成できません");
      return false;
    }
    m_nRate = rate;
    const std::string font = MidiSoundfontPath();
    if (fluid_synth_sfload(m_synth, font.c_str(), 1) == FLUID_FAILED) {
      error = StrPrintf(SJ("サウンドフォント %s を読み込めません"), Utf8ToSjis(font).c_str());
      return false;
    }
    return true;
  }

  void ShortMsg(uint32_t msg) override {
    const int status = msg & 0xFF, ch = status & 0x0F;
    const int d1 = (msg >> 8) & 0x7F, d2 = (msg >> 16) & 0x7F;
    switch (status & 0xF0) {
      case 0x80: fluid_synth_noteoff(m_synth, ch, d1); break;
      case 0x90:
        if (d2 == 0) fluid_synth_noteoff(m_synth, ch, d1);
        else fluid_synth_noteon(m_synth, ch, d1, d2);
        break;
      case 0xA0: fluid_synth_key_pressure(m_synth, ch, d1, d2); break;
      case 0xB0: fluid_synth_cc(m_synth, ch, d1, d2); break;
      case 0xC0: fluid_synth_program_change(m_synth, ch, d1); break;
      case 0xD0: fluid_synth_channel_pressure(m_synth, ch, d1); break;
      case 0xE0: fluid_synth_pitch_bend(m_synth, ch, d1 | (d2 << 7)); break;
      default: break;
    }
  }

  void LongMsg(const uint8_t* data, size_t size) override {
    // F0 <body> F7: the synthesizer takes the body only.
    if (size < 2 || data[0] != 0xF0) return;
    size_t body = size - 1;
    if (data[size - 1] == 0xF7) --body;
    if (body == 0) return;
    fluid_synth_sysex(m_synth, reinterpret_cast<const char*>(data + 1), static_cast<int>(body), nullptr, nullptr,
                      nullptr, 0);
  }

  void AllNotesOff() override {
    for (int ch = 0; ch < 16; ++ch) fluid_synth_all_notes_off(m_synth, ch);
  }

  void Reset() override { fluid_synth_system_reset(m_synth); }

  void Render(float* out, int frames, int rate) override {
    if (rate != m_nRate) {
      // The output's rate changed after the synthesizer was made (rare).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      fluid_synth_set_sample_rate(m_synth, static_cast<float>(rate));
#pragma GCC diagnostic pop
      m_nRate = rate;
    }
    constexpr int kChunk = 1024;
    float left[kChunk], right[kChunk];
    while (frames > 0) {
      const int n = frames < kChunk ? frames : kChunk;
      fluid_synth_write_float(m_synth, n, left, 0, 1, right, 0, 1);
      for (int i = 0; i < n; ++i) {
        out[2 * i] += left[i];
        out[2 * i + 1] += right[i];
      }
      out += 2 * n;
      frames -= n;
    }
  }

 private:
  fluid_settings_t* m_settings = nullptr;
  fluid_synth_t* m_synth = nullptr;
  int m_nRate = 44100;
};

}  // namespace

std::shared_ptr<cMidiSink> MakeFluidSink(int rate, std::string& error) {
  auto sink = std::make_shared<cFluidSink>();
  if (!sink->Create(rate, error)) return nullptr;
  return sink;
}

}  // namespace k4
