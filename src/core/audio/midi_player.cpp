/*
 * Turns a MIDI file into a song image and keeps the stream device supplied with it. Two buffers
 * take turns: when a buffer's last event has played, the device callback posts a message, and the
 * player's thread answers by filling the next buffer, or by rewinding at the end marker. Public
 * calls and the thread share position, state and carried delta under one mutex. A generation
 * number tells callbacks of the current run from those left over from before a rewind.
 */
#include "audio/midi_player.h"

#include "base/log.h"
#include "base/sjis.h"
#include "audio/audio_path.h"
#include "audio/smf.h"

namespace k4 {

cMidiPlayer::cMidiPlayer(const std::string& fileName) : m_szName(fileName) {
  std::string file;
  if (!AudioReadFile(AudioNativePath(fileName), file, kMaxMidiFileBytes)) {
    ReportLog(SJ("Midi %s Create ファイルが開けません"), m_szName.c_str());
    return;
  }
  if (!SmfBuildSongImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), m_szName, m_image)) return;
  m_nEnd = SongEnd(m_image);

  for (int i = 0; i < 2; ++i) {
    m_buffers[i].assign(kStreamBufferBytes, 0);
    m_headers[i].pData = m_buffers[i].data();
    m_headers[i].nBufferLength = static_cast<uint32_t>(kStreamBufferBytes);
    m_headers[i].nUser = static_cast<uint32_t>(i);
  }
  m_thread = std::thread([this] { ThreadMain(); });

  cMidiStreamDevice& dev = MidiDevice();
  std::string err = dev.Open([this](cMidiHeader* h, uint32_t word) {
    // The callback only reads an atomic and posts, without taking m_mutex. The generation is cut
    // to 31 bits so that, placed above the 32-bit event word, it cannot make the message parameter
    // negative.
    const uint64_t generation = m_nGeneration.load() & 0x7FFFFFFFu;
    m_queue.Post(MM_MOM_POSITIONCB, h->nUser, static_cast<intptr_t>((generation << 32) | word));
  });
  if (!err.empty()) {
    LogStep("Open", err);
  } else {
    m_bOpen = true;
    // The division sits high byte first in the image header: bytes 01 E0 give 480 ticks per
    // quarter note.
    const uint16_t division = static_cast<uint16_t>((m_image[12] << 8) | m_image[13]);
    err = dev.SetTimeDivision(division);
    if (!err.empty()) LogStep("Property", err);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nPos = kSongFirstEvent;
  m_nState = STOPPED;
  // The first buffer is queued while still stopped, so Play only has to restart the stream.
  FillLocked();
}

cMidiPlayer::~cMidiPlayer() {
  // The refill thread first, so that nothing queues buffers while the stream closes.
  if (m_thread.joinable()) {
    m_queue.Post(WM_QUIT);
    m_thread.join();
  }
  if (m_bOpen) {
    cMidiStreamDevice& dev = MidiDevice();
    // Reset comes before Unprepare because it makes the device return every queued buffer.
    std::string err = dev.Reset();
    if (!err.empty()) LogStep("Reset", err);
    for (cMidiHeader& h : m_headers) {
      err = dev.Unprepare(h);
      if (!err.empty()) LogStep("Unprepare", err);
    }
    err = dev.Close();
    if (!err.empty()) LogStep("Close", err);
  }
}

void cMidiPlayer::LogStep(const char* step, const std::string& error) {
  ReportLog("Midi %s %s %.512s", m_szName.c_str(), step, error.c_str());
}

void cMidiPlayer::Play(bool loop) {
  if (!HasImage()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  PlayLocked(loop);
}

void cMidiPlayer::Stop(bool pause) {
  if (!HasImage()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  StopLocked(pause);
}

void cMidiPlayer::PlayLocked(bool loop) {
  m_bLoop = loop;
  const int previous = m_nState;
  if (previous == PLAYING) return;
  if (m_bOpen) {
    std::string err = MidiDevice().Restart();
    if (!err.empty()) LogStep("Restart", err);
  }
  m_nState = PLAYING;
  // A pause leaves the queued buffers with the device, so resuming needs no fill. From a stop one
  // buffer is already queued, and the fill below adds the second.
  if (previous == PAUSED) return;
  FillLocked();
}

void cMidiPlayer::StopLocked(bool pause) {
  if (!pause) {
    if (m_bOpen) {
      std::string err = MidiDevice().Stop();
      if (!err.empty()) LogStep("Stop", err);
    }
    // Callbacks of the buffers just returned are stale from here on.
    m_nGeneration.fetch_add(1);
    m_nState = STOPPED;
    m_nPos = kSongFirstEvent;
    // The carried delta belongs to events dropped before the old position; kept, it would delay
    // the first event of the rewound song.
    m_nPendingDelta = 0;
    FillLocked();
  } else if (m_nState == PLAYING) {
    if (m_bOpen) {
      std::string err = MidiDevice().Pause();
      if (!err.empty()) LogStep("Pause", err);
    }
    m_nState = PAUSED;
  }
}

void cMidiPlayer::FillLocked() {
  if (m_nPos >= m_nEnd) return;
  cMidiHeader& h = m_headers[m_nCurrent];
  // Data the device may still be reading must not be overwritten.
  if (h.bInQueue) return;
  cStreamFill fill = SongFillStream(m_image, m_nPos, m_nPendingDelta, m_buffers[m_nCurrent].data(), kStreamBufferBytes);
  h.nBytesRecorded = fill.nRecorded;
  ++m_nFills;
  if (m_bOpen) {
    cMidiStreamDevice& dev = MidiDevice();
    std::string err = dev.Prepare(h);
    if (!err.empty()) LogStep("Prepare", err);
    err = dev.Out(h);
    if (!err.empty()) LogStep("Out", err);
  }
  m_nCurrent = (m_nCurrent + 1) % 2;
}

void cMidiPlayer::ThreadMain() {
  for (;;) {
    m_queue.WaitFor(1000);
    MSG msg;
    while (m_queue.Peek(msg)) {
      if (msg.message == WM_QUIT) return;
      if (msg.message != MM_MOM_POSITIONCB) continue;
      const uint32_t word = static_cast<uint32_t>(msg.lParam & 0xFFFFFFFF);
      const uint32_t generation = static_cast<uint32_t>(static_cast<uint64_t>(msg.lParam) >> 32);
      std::lock_guard<std::mutex> lock(m_mutex);
      if (generation != (m_nGeneration.load() & 0x7FFFFFFFu)) continue;  // from before a rewind
      // The top byte holds flags such as the callback bit, so only the low 24 bits identify the
      // end marker.
      if ((word & 0xFFFFFF) == kEndOfTrackWord) {
        StopLocked(false);
        if (m_bLoop) {
          ++m_nLoops;
          // StopLocked has set STOPPED and queued the first buffer, so this call restarts the
          // device and fills the other one.
          PlayLocked(true);
        }
      } else {
        FillLocked();
      }
    }
  }
}

}  // namespace k4
