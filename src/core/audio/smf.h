// Standard MIDI Files: reading a file into a "song image" (a format-0 file of
// one merged track) and cutting the image into MIDI stream buffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace k4 {

constexpr size_t kSongFirstEvent = 22;       // offset of the first event in a song image
constexpr uint32_t kMaxSongDelta = 0x0FFFFFFF;  // largest delta a variable-length number holds

// Stream events (32-bit little-endian words: delta, stream id, event word).
constexpr uint32_t MEVT_F_LONG = 0x80000000u;
constexpr uint32_t MEVT_F_CALLBACK = 0x40000000u;
constexpr uint32_t MEVT_SHORTMSG = 0x00;
constexpr uint32_t MEVT_TEMPO = 0x01;
constexpr uint32_t kEndOfTrackWord = 0x002FFFu;  // the end-of-track marker's event word (low 24 bits)
constexpr size_t kStreamBufferBytes = 24000;

// Builds the song image from a whole file. name (CP932) is used in the log
// lines; a file that fails is reported and leaves image empty.
bool SmfBuildSongImage(const uint8_t* data, size_t size, const std::string& name, std::vector<uint8_t>& image);

// One event of a song image.
struct cSongEvent {
  uint32_t nDelta = 0;
  uint8_t nStatus = 0;
  const uint8_t* pData = nullptr;  // the bytes after the status (meta: after the type and length)
  uint32_t nData = 0;
  uint8_t nMetaType = 0;           // for status 0xFF
  size_t nNext = 0;                // offset of the following event
};
// Reads the event at pos (before end). False when the image is damaged there.
bool SongReadEvent(const std::vector<uint8_t>& image, size_t pos, size_t end, cSongEvent& ev);
// Offset just past the last event of a song image (22 + the stored track length).
size_t SongEnd(const std::vector<uint8_t>& image);

// Fills one stream buffer from the image, starting at pos (advanced past what
// was consumed). pendingDelta carries the ticks of skipped events (meta events
// other than tempo) on to the next written event, also across buffers.
// Returns the bytes recorded in the buffer. The last written event gets the
// callback flag; the end-of-track marker ends the fill.
struct cStreamFill {
  uint32_t nRecorded = 0;
  int nEvents = 0;
  bool bEndMarker = false;  // the end-of-track marker was written
};
cStreamFill SongFillStream(const std::vector<uint8_t>& image, size_t& pos, uint32_t& pendingDelta, uint8_t* buffer,
                           size_t capacity);

}  // namespace k4
