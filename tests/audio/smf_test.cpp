// Standard MIDI Files: merging into one track, the stream buffers, refusals.
#include "audio/smf.h"

#include <cstring>

#include "audio_fixture.h"

using namespace k4;
using namespace k4test;

namespace {

using Bytes = std::vector<uint8_t>;

// Songs are put together byte by byte, turned into a single-track image by Build and, where they
// are accepted, cut into stream buffers and decoded again by Stream. The merge tests compare the
// resulting list of absolute ticks and event words with the expected one. The refusal tests look
// instead at the return value, the image and the message in the report log, for which they need
// the audio fixture.
Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format),
          static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks), static_cast<uint8_t>(division >> 8),
          static_cast<uint8_t>(division)};
}

// Writes the length high byte first, as the file format wants, while the stream buffers decoded
// below are low byte first. No end of track is added: the caller supplies it, and one refusal case
// leaves it out on purpose.
Bytes Track(const Bytes& events) {
  Bytes t = {'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(events.size());
  t.push_back(static_cast<uint8_t>(n >> 24));
  t.push_back(static_cast<uint8_t>(n >> 16));
  t.push_back(static_cast<uint8_t>(n >> 8));
  t.push_back(static_cast<uint8_t>(n));
  t.insert(t.end(), events.begin(), events.end());
  return t;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Three tracks at 96 ticks per quarter note. The conductor track sets 120 BPM,
// then 240 BPM at tick 96; a marker at tick 192 carries no sound.
Bytes ThreeTrackSong() {
  return Cat({Header(1, 3, 96),
              Track({0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g',  // track name (tick 0)
                     0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,    // tempo 500000 (tick 0)
                     0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,    // tempo 250000 (tick 96)
                     0x00, 0xFF, 0x2F, 0x00}),
              Track({0x00, 0xC0, 0x05,                            // program (tick 0)
                     0x00, 0x90, 0x3C, 0x64,                      // note on (tick 0)
                     0x60, 0x3C, 0x00,                            // running status: note off (tick 96)
                     0x60, 0xFF, 0x06, 0x04, 'M', 'a', 'r', 'k',  // marker (tick 192)
                     0x00, 0xFF, 0x2F, 0x00}),
              Track({0x60, 0x91, 0x40, 0x50,                      // note on, channel 2 (tick 96)
                     0x81, 0x10, 0x81, 0x40, 0x00,                // note off (tick 240), two-byte delta
                     0x00, 0xFF, 0x2F, 0x00})});
}

// One decoded event, with its time counted from the start of the song instead of from the event
// before. nWord keeps the flags in its top byte, so comparing two events compares the flags as
// well.
struct cStreamEvent {
  uint64_t nTick;
  uint32_t nWord;
  bool operator==(const cStreamEvent& o) const { return nTick == o.nTick && nWord == o.nWord; }
};

// The top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Cuts the whole image into stream buffers and decodes them again.
std::vector<cStreamEvent> Stream(const Bytes& image, int* fills = nullptr, uint64_t tick = 0) {
  std::vector<cStreamEvent> out;
  // The read position and the pending ticks live outside the loop, so that each fill goes on from
  // the state the previous one left.
  size_t pos = kSongFirstEvent;
  uint32_t pending = 0;
  std::vector<uint8_t> buf(kStreamBufferBytes);
  int n = 0;
  while (pos < SongEnd(image)) {
    cStreamFill fill = SongFillStream(image, pos, pending, buf.data(), buf.size());
    ++n;
    // An event takes 12 bytes, with the delta ticks at offset 0 and the event word at offset 8.
    // The four bytes between them are not checked.
    for (size_t at = 0; at + 12 <= fill.nRecorded;) {
      tick += Le32(&buf[at]);
      const uint32_t word = Le32(&buf[at + 8]);
      out.push_back({tick, word});
      at += 12;
      // A long event is followed by its data, padded to a multiple of four: 4 bytes take 4, 5
      // bytes take 8.
      if (word & MEVT_F_LONG) at += ((word & 0xFFFFFF) + 3) & ~3u;
      const bool last = at + 12 > fill.nRecorded;
      // The callback flag has to be on the last event of a buffer and on the end of the track, and
      // on no other. By now at points past the event, so the offset in a failure message is that
      // of the next one.
      EXPECT_EQ((word & MEVT_F_CALLBACK) != 0, last || (word & 0xFFFFFF) == kEndOfTrackWord) << "at " << at;
    }
    // Without this, a fill that delivers nothing before the end of the song would keep the loop
    // running for ever.
    if (fill.nEvents == 0) break;
  }
  if (fills) *fills = n;
  return out;
}

// The name given here is the one that the expected log messages contain.
bool Build(const Bytes& file, Bytes& image) { return SmfBuildSongImage(file.data(), file.size(), "test.mid", image); }

}  // namespace

// Event words hold the status in the low byte, then the note, then the velocity: 90 3C 64 becomes
// 0x643C90. The note off written with running status must come out with its 0x90 restored.
TEST(SmfMerge, TracksMergeInTimeThenTrackOrderWithTempoAndEnd) {
  Bytes image;
  ASSERT_TRUE(Build(ThreeTrackSong(), image));
  // A format-0 image with the file's time division.
  EXPECT_EQ(0, std::memcmp(image.data(), "MThd\0\0\0\6\0\0\0\1\0\x60MTrk", 18));
  EXPECT_EQ(SongEnd(image), image.size());

  // The marker at tick 192 is dropped, but its 96 ticks are added to the 48 up to the last note
  // off, which gives 96 + 96 + 48 = 240. The three ends of track become a single one, at the
  // latest time.
  const std::vector<cStreamEvent> expect = {
      {0, (MEVT_TEMPO << 24) | 500000},  // the track name before it takes no space
      {0, 0x05C0},
      {0, 0x643C90},
      {96, (MEVT_TEMPO << 24) | 250000},  // equal times: track 0, then 1, then 2
      {96, 0x003C90},
      {96, 0x504091},
      {240, 0x004081},  // the marker's ticks carried on
      {240, MEVT_F_CALLBACK | kEndOfTrackWord},
  };
  int fills = 0;
  EXPECT_EQ(Stream(image, &fills), expect);
  EXPECT_EQ(fills, 1);
}

TEST(SmfMerge, LongSongsFillSeveralBuffersWithoutLosingEvents) {
  Bytes events;
  const int kNotes = 3000;  // 36000 bytes of stream events
  for (int i = 0; i < kNotes; ++i) {
    // Each note has a delta of 1, so note i falls on tick i + 1. The text events have a delta of 0
    // and must not shift it.
    events.insert(events.end(), {0x01, 0x90, static_cast<uint8_t>(i % 128), 0x40});
    if (i % 100 == 0) events.insert(events.end(), {0x00, 0xFF, 0x01, 0x01, 'x'});  // text: no space
  }
  events.insert(events.end(), {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7});  // a system exclusive message
  events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes image;
  ASSERT_TRUE(Build(Cat({Header(0, 1, 96), Track(events)}), image));
  int fills = 0;
  std::vector<cStreamEvent> got = Stream(image, &fills);
  // 3000 notes of 12 bytes, 16 bytes for the system exclusive message and 12 for the end make
  // 36028 bytes, more than one buffer of 24000 and less than two.
  EXPECT_EQ(fills, 2);
  ASSERT_EQ(got.size(), static_cast<size_t>(kNotes + 2));
  for (int i = 0; i < kNotes; ++i) {
    EXPECT_EQ(got[static_cast<size_t>(i)].nTick, static_cast<uint64_t>(i + 1));
    // Only the low 24 bits are compared, because the note that closes the first buffer also
    // carries the callback flag.
    EXPECT_EQ(got[static_cast<size_t>(i)].nWord & 0xFFFFFF, 0x400090u | (static_cast<uint32_t>(i % 128) << 8));
  }
  EXPECT_EQ(got[kNotes].nWord, MEVT_F_LONG | 4u);  // status byte + 3 data bytes
  EXPECT_EQ(got[kNotes + 1].nWord, MEVT_F_CALLBACK | kEndOfTrackWord);
}

class SmfRefusal : public AudioTest {};

TEST_F(SmfRefusal, BadFilesAreRefusedWithTheirMessage) {
  // The smallest valid track, so that a case built on it fails for its header or chunk name and
  // not for its events.
  const Bytes eot = {0x00, 0xFF, 0x2F, 0x00};
  Bytes notMidi = Cat({Header(0, 1, 96), Track(eot)});
  notMidi[0] = 'R';
  Bytes badLength = Cat({Header(0, 1, 96), Track(eot)});
  // Byte 7 is the low byte of the header length, which should be 6.
  badLength[7] = 7;
  Bytes noTrack = Cat({Header(0, 1, 96), Track(eot)});
  // The header takes 14 bytes, so byte 14 is the first letter of "MTrk".
  noTrack[14] = 'X';
  // The two cut tracks differ: one declares 9 bytes and has 3, the other has the length it
  // declares but no end event. In the delta case four bytes in a row have the top bit set, and a
  // variable-length number may not go on to a fifth.
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"not MThd", notMidi, "Midi test.mid Init 標準MIDIでない(4)"},
      {"header length 7", badLength, "Midi test.mid Init 標準MIDIでない(6)"},
      {"format 2", Cat({Header(2, 1, 96), Track(eot)}), "Midi test.mid Init 対応フォーマットが2でない"},
      {"format 3", Cat({Header(3, 1, 96), Track(eot)}), "Midi test.mid Init 対応フォーマットが0または1でない"},
      {"no MTrk", noTrack, "Midi test.mid Init 標準MIDIでない(4)"},
      {"too short", Bytes{'M', 'T', 'h', 'd'}, "Midi test.mid Init 標準MIDIでない(4)"},
      {"track cut short", Cat({Header(0, 1, 96), Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x00, 0x90, 0x3C}}),
       "Midi test.mid Init トラック0が途中で切れています"},
      {"no end of track", Cat({Header(0, 1, 96), Track({0x00, 0x90, 0x3C, 0x40})}),
       "Midi test.mid Init トラック0が途中で切れています"},
      {"running status first", Cat({Header(0, 1, 96), Track({0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00})}),
       "Midi test.mid Init 先頭のイベントにステータスがありません"},
      {"delta of 5 bytes", Cat({Header(0, 1, 96), Track({0x81, 0x81, 0x81, 0x81, 0x01, 0xFF, 0x2F, 0x00})}),
       "Midi test.mid Init トラック0が途中で切れています"},
      {"no tracks in the header", Cat({Header(1, 0, 96), Track(eot)}), "Midi test.mid Init トラックがありません"},
      {"system common status", Cat({Header(0, 1, 96), Track({0x00, 0xF2, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00})}),
       "Midi test.mid Init 不正なステータス F2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image;
    EXPECT_FALSE(Build(c.file, image));
    // A refused file must leave no half-built image behind.
    EXPECT_TRUE(image.empty());
    EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
  }
}

TEST_F(SmfRefusal, MissingTracksAndHugeSystemExclusiveAreReportedButThePlayableRestKept) {
  // The header promises 4 tracks; only 1 is there.
  Bytes image;
  EXPECT_TRUE(Build(Cat({Header(1, 4, 96), Track({0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00})}), image));
  EXPECT_NE(Log().find("トラックが1個しかありません（ヘッダは4個）"), std::string::npos) << Log();
  // The note and the end of the track.
  EXPECT_EQ(Stream(image).size(), 2u);

  // A system exclusive message larger than a stream buffer can never be played.
  Bytes events = {0x00, 0xF0, 0x81, 0xBB, 0x40};  // length 24000 as a variable-length number
  // 81 BB 40 reads as 1 * 16384 + 59 * 128 + 64 = 24000. The F0 status byte comes on top, hence
  // the 24001 in the message.
  events.insert(events.end(), 24000, 0x11);
  // The note's delta of 16 counts from the omitted message at tick 0, so leaving that message out
  // must not move the note.
  events.insert(events.end(), {0x10, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  ASSERT_TRUE(Build(Cat({Header(0, 1, 96), Track(events)}), image));
  EXPECT_NE(Log().find("24001バイトのシステムエクスクルーシブはバッファに入らないため省きます"), std::string::npos);
  std::vector<cStreamEvent> got = Stream(image);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].nTick, 16u);  // the note keeps its time
}
