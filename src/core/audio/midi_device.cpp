/*
 * Plays queued buffers of timed MIDI events in step with the sound output. After Open, buffers go
 * through Prepare and Out, and Restart sets them running. The mixer calls Mix, which has
 * ProcessLocked send the events that are due and then renders the sink up to the next one. One
 * mutex guards the queue, position and tempo; the control calls return an error text, empty on
 * success.
 */
#include "audio/midi_device.h"

#include <algorithm>
#include <cstdlib>

#include "base/sjis.h"
#include "audio/smf.h"

namespace k4 {
namespace {

// Reads a little-endian value byte by byte, so p needs no alignment. The top byte is widened first
// because shifting it as an int could reach the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

}  // namespace

cMidiStreamDevice::cMidiStreamDevice() {
  // Room set aside in advance, so that usual queue and callback counts need no allocation while
  // sound is being mixed.
  m_queue.reserve(8);
  m_callbacks.reserve(64);
}
cMidiStreamDevice::~cMidiStreamDevice() = default;

void cMidiStreamDevice::SetSink(std::shared_ptr<cMidiSink> sink) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sink = std::move(sink);
  m_bSinkIsDefault = false;
}

std::string cMidiStreamDevice::Open(Callback callback) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bOpen) return SJ("MIDIデバイスは使用中です");
  if (!m_sink) {
    std::string error;
    m_sink = MakeFluidSink(AudioMixer().Rate(), error);
    if (!m_sink) return error;
    m_bSinkIsDefault = true;
  }
  m_callback = std::move(callback);
  m_bOpen = true;
  m_bRunning = false;
  m_nDivision = 96;
  // Microseconds per quarter note, 120 beats a minute, until a tempo event changes it.
  m_nTempo = 500000;
  m_queue.clear();
  m_nOffset = 0;
  m_bHaveWait = false;
  m_nRemainder = 0;
  m_sink->Reset();
  return "";
}

std::string cMidiStreamDevice::SetTimeDivision(uint16_t division) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bOpen) return SJ("MIDIストリームが開かれていません");
  if (division == 0) return SJ("時間単位が不正です");
  m_nDivision = division;
  return "";
}

std::string cMidiStreamDevice::Prepare(cMidiHeader& header) {
  if (!header.pData || header.nBufferLength == 0) return SJ("バッファが不正です");
  header.bPrepared = true;
  return "";
}

std::string cMidiStreamDevice::Unprepare(cMidiHeader& header) {
  if (header.bInQueue) return SJ("バッファはまだ再生中です");
  header.bPrepared = false;
  return "";
}

std::string cMidiStreamDevice::Out(cMidiHeader& header) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bOpen) return SJ("MIDIストリームが開かれていません");
  if (!header.bPrepared) return SJ("バッファが準備されていません");
  if (header.bInQueue) return SJ("バッファはまだ再生中です");
  // ProcessLocked trusts nBytesRecorded as its reading limit, so it must not exceed the buffer.
  if (header.nBytesRecorded > header.nBufferLength) return SJ("バッファが不正です");
  header.bDone = false;
  header.bInQueue = true;
  // Only the address is queued: the caller must keep the header and its data alive and unchanged
  // until bDone is set.
  m_queue.push_back(&header);
  return "";
}

std::string cMidiStreamDevice::Restart() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bOpen) return SJ("MIDIストリームが開かれていません");
  m_bRunning = true;
  return "";
}

std::string cMidiStreamDevice::Pause() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bOpen) return SJ("MIDIストリームが開かれていません");
  // Queue, offset and remaining wait are kept, so Restart continues at the same place.
  m_bRunning = false;
  m_sink->AllNotesOff();
  return "";
}

// Hands every buffer back as done without running callbacks, and clears the position and tempo.
// The time division stays. The caller must hold m_mutex.
void cMidiStreamDevice::ReturnAllLocked() {
  for (cMidiHeader* h : m_queue) {
    h->bInQueue = false;
    h->bDone = true;
  }
  m_queue.clear();
  m_nOffset = 0;
  m_bHaveWait = false;
  m_nRemainder = 0;
  m_nTempo = 500000;
}

std::string cMidiStreamDevice::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bOpen) return SJ("MIDIストリームが開かれていません");
  m_bRunning = false;
  ReturnAllLocked();
  m_sink->AllNotesOff();
  return "";
}

std::string cMidiStreamDevice::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bOpen) return SJ("MIDIストリームが開かれていません");
  m_bRunning = false;
  ReturnAllLocked();
  m_sink->AllNotesOff();
  m_sink->Reset();
  return "";
}

std::string cMidiStreamDevice::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bOpen) return SJ("MIDIストリームが開かれていません");
  m_bRunning = false;
  ReturnAllLocked();
  if (m_sink) m_sink->AllNotesOff();
  m_callback = nullptr;
  m_bOpen = false;
  return "";
}

bool cMidiStreamDevice::IsOpen() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bOpen;
}

uint64_t cMidiStreamDevice::Clock() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nClock;
}

uint64_t cMidiStreamDevice::DeltaToFrames(uint32_t delta, int rate) {
  using u128 = unsigned __int128;
  u128 num, den;
  if (m_nDivision & 0x8000) {
    // SMPTE: frames per second (negative, 29 = 29.97) and ticks per frame.
    const int fps = -static_cast<int8_t>(m_nDivision >> 8);
    const int tpf = std::max(1, m_nDivision & 0xFF);
    // 29 stands for 30000/1001 frames a second. A high byte of 0xE7 is -25; with 40 ticks a frame
    // that makes 1000 ticks a second.
    const u128 fpsNum = fps == 29 ? 30000 : static_cast<u128>(std::max(1, fps)) * 1000;
    const u128 fpsDen = fps == 29 ? 1001 : 1000;
    num = static_cast<u128>(delta) * static_cast<u128>(rate) * fpsDen;
    den = fpsNum * static_cast<u128>(tpf);
  } else {
    num = static_cast<u128>(delta) * m_nTempo * static_cast<u128>(rate);
    den = static_cast<u128>(m_nDivision) * 1000000u;
  }
  num += m_nRemainder;
  // The lost fraction is carried to the next event so that rounding never adds up. At division 96,
  // tempo 500000 and rate 44100 one tick is 229.6875 frames: the first gives 229, the second 230.
  // Tempo is only in the numerator, so the remainder stays valid when it changes.
  m_nRemainder = num % den;
  return static_cast<uint64_t>(num / den);
}

// Returns how many frames can be rendered before the next event, at most maxFrames, after sending
// all events already due. Paused or with an empty queue, that is the whole request.
int cMidiStreamDevice::ProcessLocked(int maxFrames, int rate) {
  if (!m_bRunning) return maxFrames;
  for (;;) {
    if (m_queue.empty()) return maxFrames;
    cMidiHeader* h = m_queue.front();
    // An event starts with 12 bytes, of which the delta at 0 and the event word at 8 are used. The
    // sum is 64-bit so it cannot wrap.
    if (static_cast<uint64_t>(m_nOffset) + 12 > h->nBytesRecorded) {  // nothing (more) in it
      m_queue.erase(m_queue.begin());
      h->bInQueue = false;
      h->bDone = true;
      m_nOffset = 0;
      continue;
    }
    const uint8_t* e = h->pData + m_nOffset;
    const uint32_t delta = Le32(e);
    const uint32_t word = Le32(e + 8);
    // Converted once per event, since a wait can span several calls. A wait of 1000 with 512
    // frames asked returns 512, then 488 next time.
    if (!m_bHaveWait) {
      m_nWait = DeltaToFrames(delta, rate);
      m_bHaveWait = true;
    }
    if (m_nWait > 0) {
      const uint64_t n = std::min<uint64_t>(m_nWait, static_cast<uint64_t>(maxFrames));
      m_nWait -= n;
      return static_cast<int>(n);
    }
    m_bHaveWait = false;
    uint64_t size = 12;
    if (word & MEVT_F_LONG) {
      const uint32_t count = word & 0xFFFFFF;
      // Long data is padded to four bytes: a count of 5 takes 8, so the event is 20 bytes. Data
      // running past the recorded end is not sent, and the offset then stops at that end.
      size += (static_cast<uint64_t>(count) + 3) & ~3ull;
      if (m_nOffset + size <= h->nBytesRecorded && count > 0) m_sink->LongMsg(e + 12, count);
    } else {
      const uint32_t type = (word >> 24) & 0x3F;
      if (type == MEVT_TEMPO) {
        // A tempo of zero is ignored, as it would turn every later delta into no time at all.
        if ((word & 0xFFFFFF) != 0) m_nTempo = word & 0xFFFFFF;
      } else if (type == MEVT_SHORTMSG) {
        const uint32_t msg = word & 0xFFFFFF;
        // Only channel messages, status 0x80 to 0xEF, pass; system messages and stray data bytes
        // are dropped.
        if ((msg & 0xFF) >= 0x80 && (msg & 0xFF) < 0xF0) m_sink->ShortMsg(msg);
      }
    }
    m_nOffset = static_cast<uint32_t>(std::min<uint64_t>(m_nOffset + size, h->nBytesRecorded));
    if (static_cast<uint64_t>(m_nOffset) + 12 > h->nBytesRecorded) {  // its last event: the buffer is done
      m_queue.erase(m_queue.begin());
      h->bInQueue = false;
      h->bDone = true;
      m_nOffset = 0;
    }
    // Noted after the buffer is handed back, so the callback for its last event already sees bDone
    // set.
    if (word & MEVT_F_CALLBACK) m_callbacks.push_back({h, word});
  }
}

void cMidiStreamDevice::Mix(float* out, int frames, int outRate) {
  int done = 0;
  while (done < frames) {
    std::shared_ptr<cMidiSink> sink;
    int n;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_bOpen || !m_sink) {
        // The clock keeps counting output frames while the device is closed, and out is left
        // untouched.
        m_nClock += static_cast<uint64_t>(frames - done);
        return;
      }
      m_callbacks.clear();
      n = ProcessLocked(frames - done, outRate);
      // Runs with m_mutex held, so a callback must not call this device's locking methods; it
      // would deadlock.
      if (m_callback)
        for (const cPending& p : m_callbacks) m_callback(p.header, p.word);
      sink = m_sink;
      m_nClock += static_cast<uint64_t>(n);
    }
    // Rendered outside the lock, with the local shared pointer keeping the sink alive if SetSink
    // replaces it meanwhile. Each frame is two floats, hence 2 * done.
    sink->Render(out + 2 * done, n, outRate);
    done += n;
  }
}

cMidiStreamDevice& MidiDevice() {
  static cMidiStreamDevice* s_device = [] {
    auto* d = new cMidiStreamDevice();  // lives until the process ends
    AudioMixer().AddSource(d);
    return d;
  }();
  return *s_device;
}

std::string MidiSoundfontPath() {
  const char* env = std::getenv("K4_SOUNDFONT");
  // An empty variable counts as unset.
  if (env && *env) return env;
  return kDefaultSoundfont;
}

}  // namespace k4
