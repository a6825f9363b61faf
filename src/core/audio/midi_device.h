// The MIDI stream "device": it takes queued stream buffers (the event encoding
// of smf.h), plays their events in time on a synthesizer inside the mixer, and
// reports buffers whose callback event has played. It stands where the
// system's MIDI stream output would be: open, time division, queue, restart,
// pause, stop, reset, close.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/mixer.h"

namespace k4 {

// What plays the MIDI messages.
class cMidiSink {
 public:
  virtual ~cMidiSink() = default;
  virtual void ShortMsg(uint32_t msg) = 0;                    // status | data1 << 8 | data2 << 16
  virtual void LongMsg(const uint8_t* data, size_t size) = 0;  // system exclusive, status byte first
  virtual void AllNotesOff() = 0;
  virtual void Reset() = 0;  // back to the power-on state (programs, controllers)
  // Adds frames of stereo sound into out.
  virtual void Render(float* out, int frames, int rate) = 0;
};

// Header of a stream buffer.
struct cMidiHeader {
  uint8_t* pData = nullptr;
  uint32_t nBufferLength = 0;
  uint32_t nBytesRecorded = 0;
  uint32_t nUser = 0;  // buffer index
  std::atomic<bool> bPrepared{false};
  std::atomic<bool> bInQueue{false};
  std::atomic<bool> bDone{false};
};

class cMidiStreamDevice : public cMixSource {
 public:
  // Called on the output thread when an event with the callback flag has
  // played (the device's position callback), with that event's word. When it
  // was the buffer's last event the buffer has already left the queue.
  using Callback = std::function<void(cMidiHeader* header, uint32_t eventWord)>;

  cMidiStreamDevice();
  ~cMidiStreamDevice() override;

  // The sink used from now on (tests record into their own). Null: the FluidSynth
  // synthesizer, created on first open.
  void SetSink(std::shared_ptr<cMidiSink> sink);

  // Each returns "" on success or the reason it failed (for the log line).
  std::string Open(Callback callback);
  std::string SetTimeDivision(uint16_t division);
  std::string Prepare(cMidiHeader& header);
  std::string Unprepare(cMidiHeader& header);
  std::string Out(cMidiHeader& header);
  std::string Restart();
  std::string Pause();
  std::string Stop();   // all notes off, every queued buffer returned, position 0
  std::string Reset();  // as Stop, and the synthesizer back to its power-on state
  std::string Close();
  bool IsOpen();

  void Mix(float* out, int frames, int outRate) override;

  // Frames rendered since the device was created (the clock of event times).
  uint64_t Clock();

 private:
  void ReturnAllLocked();
  // Advances through due events; returns the frames until the next one (or max).
  int ProcessLocked(int maxFrames, int rate);
  uint64_t DeltaToFrames(uint32_t delta, int rate);

  std::mutex m_mutex;
  std::shared_ptr<cMidiSink> m_sink;
  bool m_bSinkIsDefault = false;
  bool m_bOpen = false;
  bool m_bRunning = false;
  Callback m_callback;
  uint16_t m_nDivision = 96;
  uint32_t m_nTempo = 500000;  // microseconds per quarter note
  std::vector<cMidiHeader*> m_queue;
  uint32_t m_nOffset = 0;       // in the first queued buffer
  bool m_bHaveWait = false;     // m_nWait holds the frames until the current event
  uint64_t m_nWait = 0;
  unsigned __int128 m_nRemainder = 0;  // carried fraction of a frame
  uint64_t m_nClock = 0;
  struct cPending {
    cMidiHeader* header;
    uint32_t word;
  };
  std::vector<cPending> m_callbacks;  // reported after the events of a step
};

// The program's MIDI output (the default device), mixed into AudioMixer().
cMidiStreamDevice& MidiDevice();

// The soundfont used by the synthesizer: $K4_SOUNDFONT, else the default.
std::string MidiSoundfontPath();
constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A FluidSynth synthesizer loaded with the soundfont; null with a reason when
// it cannot be made.
std::shared_ptr<cMidiSink> MakeFluidSink(int rate, std::string& error);

}  // namespace k4
