/*
 * Converts a Standard MIDI File into a single-track song image and cuts that image into stream
 * buffers. Building parses each track into events with absolute times, then merges them by time
 * into one track with fresh deltas, explicit status bytes and one end marker. Reading goes event
 * by event through the image, and the buffer filler uses it to pack as many whole events as fit.
 * The caller keeps the position and carried delta between fills, so successive buffers continue
 * the song without a gap.
 */
#include "audio/smf.h"

#include <cstring>

#include "base/log.h"
#include "base/sjis.h"

namespace k4 {
namespace {

uint32_t Be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// A variable-length number of at most 4 bytes.
bool ReadVarLen(const uint8_t* data, size_t end, size_t& pos, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= end) return false;
    uint8_t b = data[pos++];
    // Seven bits per byte, highest group first, with the top bit meaning that more follow: 81 48
    // gives (1 << 7) + 0x48 = 200.
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;  // more than 4 bytes
}

// Groups are gathered lowest first and written in reverse: 200 is collected as 48, 81 and stored
// as 81 48. Four groups hold 28 bits, so the merge checks the delta before calling this.
void WriteVarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t tmp[4];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while ((v >>= 7) != 0 && n < 4) tmp[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
  while (n > 0) out.push_back(tmp[--n]);
}

// An event with its absolute time in ticks. The data stays in the file and is only referred to; an
// offset of UINT32_MAX marks the added end marker, which has no bytes there.
struct cTrackEvent {
  uint64_t nTime;
  uint8_t nStatus;
  uint32_t nOffset;  // bytes after the status in the file
  uint32_t nLength;
};

// Program change (C0-CF) and channel pressure (D0-DF) carry one data byte, the other channel
// messages two.
int ChannelDataBytes(uint8_t status) { return (status >= 0xC0 && status <= 0xDF) ? 1 : 2; }

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

bool SmfBuildSongImage(const uint8_t* data, size_t size, const std::string& name, std::vector<uint8_t>& image) {
  image.clear();
  const char* nm = name.c_str();
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
    ReportLog(SJ("Midi %s Init 標準MIDIでない(4)"), nm);
    return false;
  }
  if (Be32(data + 4) != 6) {
    ReportLog(SJ("Midi %s Init 標準MIDIでない(6)"), nm);
    return false;
  }
  const uint16_t format = Be16(data + 8);
  if (format == 2) {
    ReportLog(SJ("Midi %s Init 対応フォーマットが2でない"), nm);
    return false;
  }
  if (format > 2) {
    ReportLog(SJ("Midi %s Init 対応フォーマットが0または1でない"), nm);
    return false;
  }
  // The 14 header bytes must be followed directly by a track header of 8 bytes, hence at least 22.
  if (size < 22 || std::memcmp(data + 14, "MTrk", 4) != 0) {
    ReportLog(SJ("Midi %s Init 標準MIDIでない(4)"), nm);
    return false;
  }
  const unsigned trackCount = Be16(data + 10);
  const uint16_t division = Be16(data + 12);

  std::vector<std::vector<cTrackEvent>> tracks;
  uint64_t endTime = 0;
  size_t pos = 14;
  for (unsigned t = 0; t < trackCount; ++t) {
    // Chunks other than "MTrk" between the tracks are skipped by their length.
    while (pos + 8 <= size && std::memcmp(data + pos, "MTrk", 4) != 0) {
      // Computed in 64 bits so that a huge stored length cannot wrap round; it is cut to the file
      // size, which ends the search.
      uint64_t next = static_cast<uint64_t>(pos) + 8 + Be32(data + pos + 4);
      pos = next > size ? size : static_cast<size_t>(next);
    }
    if (pos + 8 > size) {
      ReportLog(SJ("Midi %s Init トラックが%u個しかありません（ヘッダは%u個）"), nm, t, trackCount);
      // A file with fewer tracks than promised still plays with those found; only a file with none
      // is refused.
      if (tracks.empty()) return false;
      break;
    }
    const size_t trackStart = pos;
    const uint64_t declaredEnd = static_cast<uint64_t>(pos) + 8 + Be32(data + pos + 4);
    pos += 8;
    std::vector<cTrackEvent> events;
    uint64_t time = 0;
    // Running status starts afresh in each track, and zero means no channel message has been seen
    // yet.
    uint8_t running = 0;
    bool endOfTrack = false;
    while (!endOfTrack) {
      uint32_t delta;
      // Reading is bounded by the file and not by the track's stored length; the end marker
      // decides where the track ends.
      if (!ReadVarLen(data, size, pos, delta) || pos >= size) break;
      time += delta;
      uint8_t status = data[pos];
      if (status & 0x80) {
        ++pos;
      } else {
        // A byte below 0x80 is already the first data byte, so pos stays on it. After 90 3C 40,
        // the bytes 00 3E 40 mean delta 0 and another 90 message.
        status = running;
        if (status == 0) {
          ReportLog(SJ("Midi %s Init 先頭のイベントにステータスがありません"), nm);
          return false;
        }
      }
      uint32_t length;
      if (status == 0xFF) {
        // Kept as the type byte, the length and the data.
        if (pos >= size) break;
        const size_t typePos = pos;
        const uint8_t type = data[pos++];
        if (!ReadVarLen(data, size, pos, length)) break;
        if (length > size - pos) break;
        if (type == 0x2F) {  // end of track: not kept
          pos += length;
          endOfTrack = true;
          break;
        }
        // The span runs from the type byte to the end of the data, so the merge can copy it whole.
        // For FF 51 03 07 A1 20 that is five bytes.
        events.push_back({time, status, static_cast<uint32_t>(typePos), static_cast<uint32_t>(pos + length - typePos)});
        pos += length;
      } else if (status == 0xF0 || status == 0xF7) {
        size_t lenPos = pos;
        if (!ReadVarLen(data, size, pos, length)) break;
        if (length > size - pos) break;
        // A message that cannot fit one stream buffer could never be played.
        if (12 + ((static_cast<uint64_t>(length) + 1 + 3) & ~3ull) > kStreamBufferBytes) {
          ReportLog(SJ("Midi %s Init %uバイトのシステムエクスクルーシブはバッファに入らないため省きます"), nm, length + 1);
        } else {
          // The length field is included, since the image stores these messages as the file does:
          // status, length, data.
          events.push_back({time, status, static_cast<uint32_t>(lenPos), static_cast<uint32_t>(pos + length - lenPos)});
        }
        pos += length;
      } else if (status >= 0x80 && status < 0xF0) {
        const int n = ChannelDataBytes(status);
        if (static_cast<size_t>(n) > size - pos) break;
        events.push_back({time, status, static_cast<uint32_t>(pos), static_cast<uint32_t>(n)});
        pos += static_cast<size_t>(n);
        // Only channel messages set the running status; meta events and system exclusives leave it
        // as it is.
        running = status;
      } else {
        ReportLog(SJ("Midi %s Init 不正なステータス %02X"), nm, status);
        return false;
      }
    }
    if (!endOfTrack) {
      ReportLog(SJ("Midi %s Init トラック%uが途中で切れています"), nm, t);
      return false;
    }
    // Times of the end markers count too, so silence written after the last note is kept.
    if (time > endTime) endTime = time;
    tracks.push_back(std::move(events));
    // The next track: by the stored length when it names a track header, else right after the end marker.
    if (declaredEnd + 8 <= size && declaredEnd > trackStart &&
        std::memcmp(data + declaredEnd, "MTrk", 4) == 0)
      pos = static_cast<size_t>(declaredEnd);
  }

  if (tracks.empty()) {  // a header that promises no track at all
    ReportLog(SJ("Midi %s Init トラックがありません"), nm);
    return false;
  }
  // The end-of-track event at the greatest time, in the last track.
  static const uint8_t kEotBytes[2] = {0x2F, 0x00};
  // No event is later than this one, and on equal times lower tracks and earlier entries go first,
  // so the merge writes it last.
  tracks.back().push_back({endTime, 0xFF, UINT32_MAX, 2});

  // Merge: the earliest first event; on equal times the lower track.
  image.assign({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, static_cast<uint8_t>(division >> 8),
                static_cast<uint8_t>(division & 0xFF), 'M', 'T', 'r', 'k', 0, 0, 0, 0});
  std::vector<size_t> next(tracks.size(), 0);
  uint64_t lastTime = 0;
  for (;;) {
    int best = -1;
    for (size_t t = 0; t < tracks.size(); ++t) {
      if (next[t] >= tracks[t].size()) continue;
      if (best < 0 || tracks[t][next[t]].nTime < tracks[static_cast<size_t>(best)][next[static_cast<size_t>(best)]].nTime)
        best = static_cast<int>(t);
    }
    if (best < 0) break;
    const cTrackEvent& ev = tracks[static_cast<size_t>(best)][next[static_cast<size_t>(best)]++];
    // Never negative, because times do not fall within a track and the earliest head is taken.
    // Events at 0 and 96 in one track and 48 in another give deltas 0, 48, 48.
    const uint64_t delta = ev.nTime - lastTime;
    if (delta > kMaxSongDelta) {
      ReportLog(SJ("Midi %s Init 曲が長すぎます（イベントの間隔が0x0FFFFFFFティックを超えます）"), nm);
      image.clear();
      return false;
    }
    lastTime = ev.nTime;
    WriteVarLen(image, static_cast<uint32_t>(delta));
    // The status is written for every event, because after merging the previous event may come
    // from another track.
    image.push_back(ev.nStatus);
    const uint8_t* bytes = ev.nOffset == UINT32_MAX ? kEotBytes : data + ev.nOffset;
    image.insert(image.end(), bytes, bytes + ev.nLength);
  }
  const size_t length = image.size() - kSongFirstEvent;
  if (length > 0xFFFFFFFFu) {
    ReportLog(SJ("Midi %s Init 曲が長すぎます"), nm);
    image.clear();
    return false;
  }
  // The track length is known only now and replaces the four zero bytes of the header, high byte
  // first.
  image[18] = static_cast<uint8_t>(length >> 24);
  image[19] = static_cast<uint8_t>(length >> 16);
  image[20] = static_cast<uint8_t>(length >> 8);
  image[21] = static_cast<uint8_t>(length);
  return true;
}

size_t SongEnd(const std::vector<uint8_t>& image) {
  if (image.size() < kSongFirstEvent) return image.size();
  const uint64_t end = kSongFirstEvent + static_cast<uint64_t>(Be32(image.data() + 18));
  // A stored length beyond the data is cut to the real size, so readers stay inside the image.
  return end > image.size() ? image.size() : static_cast<size_t>(end);
}

// Decodes one event without moving the caller's position; nNext tells where the following one
// starts. pData points into the image, so it holds only while the image is unchanged. False means
// the event is cut short or malformed.
bool SongReadEvent(const std::vector<uint8_t>& image, size_t pos, size_t end, cSongEvent& ev) {
  const uint8_t* d = image.data();
  ev = cSongEvent{};
  if (!ReadVarLen(d, end, pos, ev.nDelta) || pos >= end) return false;
  ev.nStatus = d[pos++];
  if (!(ev.nStatus & 0x80)) return false;  // images always carry the status
  uint32_t length;
  if (ev.nStatus == 0xFF) {
    if (pos >= end) return false;
    ev.nMetaType = d[pos++];
    if (!ReadVarLen(d, end, pos, length) || length > end - pos) return false;
  } else if (ev.nStatus == 0xF0 || ev.nStatus == 0xF7) {
    if (!ReadVarLen(d, end, pos, length) || length > end - pos) return false;
  } else if (ev.nStatus < 0xF0) {
    length = static_cast<uint32_t>(ChannelDataBytes(ev.nStatus));
    if (length > end - pos) return false;
  } else {
    return false;
  }
  ev.pData = d + pos;
  ev.nData = length;
  ev.nNext = pos + length;
  return true;
}

// Packs events from pos on into the buffer and moves pos and pendingDelta along for the next call.
// Each event takes 12 bytes (delta, a zero, event word), and long messages add their bytes, padded
// to a multiple of four.
cStreamFill SongFillStream(const std::vector<uint8_t>& image, size_t& pos, uint32_t& pendingDelta, uint8_t* buffer,
                           size_t capacity) {
  cStreamFill fill;
  std::memset(buffer, 0, capacity);
  const size_t end = SongEnd(image);
  size_t used = 0;
  size_t lastEvent = SIZE_MAX;  // offset of the last written event in the buffer
  while (pos < end) {
    cSongEvent ev;
    if (!SongReadEvent(image, pos, end, ev)) {
      pos = end;  // a damaged image ends here
      break;
    }
    uint32_t word = 0;
    size_t need = 12;
    bool write = true;
    bool endMarker = false;
    if (ev.nStatus == 0xFF) {
      if (ev.nMetaType == 0x2F) {
        word = MEVT_F_CALLBACK | kEndOfTrackWord;
        endMarker = true;
      } else if (ev.nMetaType == 0x51 && ev.nData == 3) {
        // The three tempo bytes become the low 24 bits: 07 A1 20 is 500000 microseconds per
        // quarter note.
        word = (MEVT_TEMPO << 24) | (static_cast<uint32_t>(ev.pData[0]) << 16) | (ev.pData[1] << 8) | ev.pData[2];
      } else {
        write = false;
      }
    } else if (ev.nStatus == 0xF0 || ev.nStatus == 0xF7) {
      const uint64_t count = 1 + static_cast<uint64_t>(ev.nData);
      // The status byte counts as part of the message: 5 data bytes make 6, padded to 8, so the
      // event needs 20 bytes.
      need = 12 + static_cast<size_t>((count + 3) & ~3ull);
      if (need > capacity) write = false;  // can never fit a buffer: dropped
      else word = MEVT_F_LONG | static_cast<uint32_t>(count);
    } else {
      // Status in the low byte, data above it: 90 3C 64 becomes 0x00643C90.
      word = ev.nStatus | (static_cast<uint32_t>(ev.pData[0]) << 8);
      if (ev.nData == 2) word |= static_cast<uint32_t>(ev.pData[1]) << 16;
    }
    if (!write) {
      // A skipped event still takes up time: one at delta 10 followed by a note at delta 20 gives
      // the note delta 30.
      pendingDelta += ev.nDelta;
      pos = ev.nNext;
      continue;
    }
    // Neither pos nor pendingDelta has changed for this event, so the next fill starts with it.
    if (used + need > capacity) break;  // full
    uint8_t* p = buffer + used;
    Put32(p, pendingDelta + ev.nDelta);
    Put32(p + 4, 0);
    Put32(p + 8, word);
    if (word & MEVT_F_LONG) {
      p[12] = ev.nStatus;
      std::memcpy(p + 13, ev.pData, ev.nData);
    }
    pendingDelta = 0;
    lastEvent = used;
    used += need;
    ++fill.nEvents;
    pos = ev.nNext;
    // Nothing may follow the end marker in a buffer, as the player rewinds when it is reported.
    if (endMarker) {
      fill.bEndMarker = true;
      break;
    }
  }
  // The last event gets the callback flag, so the device reports once the whole buffer has played;
  // that report triggers the next refill. The word is read back and combined to keep its type and
  // data. With no event written there is nothing to flag.
  if (lastEvent != SIZE_MAX) {
    uint8_t* w = buffer + lastEvent + 8;
    uint32_t word = w[0] | (w[1] << 8) | (w[2] << 16) | (static_cast<uint32_t>(w[3]) << 24);
    Put32(w, word | MEVT_F_CALLBACK);
  }
  fill.nRecorded = static_cast<uint32_t>(used);
  return fill;
}

}  // namespace k4
