// Shared set-up of the audio tests: a project folder of its own, a report log
// to read back, and the mixer rendered into memory (no device).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "audio/bgm.h"
#include "audio/midi_device.h"
#include "audio/mixer.h"
#include "audio/sound.h"

namespace k4test {

// The helpers here write WAV bytes by hand, and the fixture runs the sound code on a manual
// output, so that mixer time moves only when a test calls Render. SetUp installs the output
// factory before DS_Init, because the device is made there, and then puts a recording sink behind
// the MIDI device. A test writes its files under m_dir, starts sounds, renders frames and reads
// back samples, MIDI events or the log. TearDown empties the global slots, tables and shell path,
// which the next test in the process shares.
inline void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v & 0xFFFF));
  Put16(s, static_cast<uint16_t>(v >> 16));
}

// A WAV file image. samples are raw values (8 bit: 0..255, 16 bit: signed).
inline std::string MakeWav(int channels, int rate, int bits, const std::vector<int>& samples, uint16_t tag = 1) {
  std::string data;
  for (int v : samples) {
    if (bits == 8) data += static_cast<char>(v);
    else Put16(data, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  std::string w = "RIFF";
  // Counts what follows this field: "WAVE" (4), the fmt chunk (8 + 16), the data header (8) and
  // the samples. The samples therefore start at byte 44, and tests that patch the header rely on
  // these fixed offsets.
  Put32(w, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
  w += "WAVEfmt ";
  Put32(w, 16);
  Put16(w, tag);
  Put16(w, static_cast<uint16_t>(channels));
  Put32(w, static_cast<uint32_t>(rate));
  Put32(w, static_cast<uint32_t>(rate * channels * bits / 8));
  Put16(w, static_cast<uint16_t>(channels * bits / 8));
  Put16(w, static_cast<uint16_t>(bits));
  w += "data";
  Put32(w, static_cast<uint32_t>(data.size()));
  return w + data;
}

// Records what the MIDI device sends, with the frame at which it was sent.
class cRecordingSink : public k4::cMidiSink {
 public:
  struct cEvent {
    uint64_t nFrame;
    uint32_t nMsg;
  };
  void ShortMsg(uint32_t msg) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({m_nFrames, msg});
  }
  void LongMsg(const uint8_t* data, size_t size) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the length is kept, in the low bits under an F0 top byte, so a long message stays
    // distinguishable from a short one.
    m_events.push_back({m_nFrames, 0xF0000000u | static_cast<uint32_t>(size)});
    (void)data;
  }
  void AllNotesOff() override {}
  void Reset() override {}
  // This counter is the clock of the recording: an event is stamped with the frames rendered
  // before it was sent.
  void Render(float*, int frames, int) override { m_nFrames += static_cast<uint64_t>(frames); }
  std::vector<cEvent> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }

 private:
  std::mutex m_mutex;
  std::vector<cEvent> m_events;
  uint64_t m_nFrames = 0;
};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's name keep test processes running side by side out of each
    // other's folders.
    m_dir = std::filesystem::temp_directory_path() /
            ("k4audio_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir / "wave");
    std::filesystem::create_directories(m_dir / "bgm");
    k4::g_shell.szProjectDir = m_dir.string() + "/";
    m_log = (m_dir / "Report_Game.txt").string();
    ASSERT_TRUE(k4::ReportCreate(m_log.c_str()));
    k4::AudioSetOutputFactory([] { return k4::MakeManualOutput(44100); });
    ASSERT_TRUE(k4::DS_Init());
    ASSERT_STREQ(k4::DS_OutputName(), "manual");
    m_sink = std::make_shared<cRecordingSink>();
    k4::MidiDevice().SetSink(m_sink);
  }
  void TearDown() override {
    k4::BGM_Release();
    k4::DS_Release();
    for (auto& s : k4::g_soundSlots) k4::DS_FreeSound(s);
    k4::g_soundSlots.clear();
    k4::g_soundDescs.clear();
    k4::MidiDevice().SetSink(nullptr);
    k4::AudioSetOutputFactory(nullptr);
    k4::g_shell.szProjectDir.clear();
    // With an error code, a folder that cannot be deleted does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  void WriteFile(const std::string& rel, const std::string& bytes) {
    // Does not create folders, so rel must lie in one that SetUp made. The stream closes on
    // return, and the code under test can open the file at once.
    std::ofstream f(m_dir / rel, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The report log as UTF-8.
  std::string Log() {
    std::ifstream f(m_log, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return k4::SjisToUtf8(ss.str());
  }
  // Renders frames of the mix; returns the interleaved stereo samples.
  std::vector<float> Render(int frames) {
    // Two floats per frame: the left sample of frame i is at 2 * i.
    std::vector<float> out(2 * static_cast<size_t>(frames));
    k4::AudioMixer().Render(out.data(), frames);
    return out;
  }

  std::filesystem::path m_dir;
  std::string m_log;
  std::shared_ptr<cRecordingSink> m_sink;
};

}  // namespace k4test
