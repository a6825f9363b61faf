// The MIDI stream player: a Standard MIDI File read whole, its tracks merged
// into one, fed to the MIDI stream device in two alternating buffers that a
// thread of the player's own refills when the device reports that a buffer's
// last event has played. At the end-of-track marker it stops and rewinds, and
// starts again when looping.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/msgqueue.h"
#include "audio/midi_device.h"

namespace k4 {

constexpr size_t kMaxMidiFileBytes = 16u << 20;
constexpr uint32_t MM_MOM_POSITIONCB = 970;  // the device's position callback, as a thread message

class cMidiPlayer {
 public:
  enum { STOPPED = 0, PLAYING = 1, PAUSED = 2 };

  // fileName: CP932 project path. Reads and converts the file; when that works,
  // opens the stream and queues the first buffer.
  explicit cMidiPlayer(const std::string& fileName);
  ~cMidiPlayer();
  cMidiPlayer(const cMidiPlayer&) = delete;
  cMidiPlayer& operator=(const cMidiPlayer&) = delete;

  bool HasImage() const { return !m_image.empty(); }
  void Play(bool loop);
  // pause true: pause while playing; false: stop and rewind.
  void Stop(bool pause);
  int State() const { return m_nState.load(); }
  const std::string& FileName() const { return m_szName; }
  // Buffer fills so far (for tests and the benchmark).
  int Fills() const { return m_nFills.load(); }
  int Loops() const { return m_nLoops.load(); }

 private:
  void PlayLocked(bool loop);
  void StopLocked(bool pause);
  void FillLocked();
  void ThreadMain();
  void LogStep(const char* step, const std::string& error);

  std::string m_szName;
  std::vector<uint8_t> m_image;
  size_t m_nEnd = 0;
  cMidiHeader m_headers[2];
  std::vector<uint8_t> m_buffers[2];
  int m_nCurrent = 0;
  size_t m_nPos = 0;
  uint32_t m_nPendingDelta = 0;
  std::atomic<int> m_nState{STOPPED};
  bool m_bLoop = false;
  bool m_bOpen = false;
  std::atomic<uint32_t> m_nGeneration{0};  // changes when the stream is rewound
  std::atomic<int> m_nFills{0};
  std::atomic<int> m_nLoops{0};
  std::mutex m_mutex;  // the main thread and the refill thread
  cMsgQueue m_queue;
  std::thread m_thread;
};

}  // namespace k4
