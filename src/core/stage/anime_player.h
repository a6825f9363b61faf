// Plays one of several frame sequences, one step per frame. It knows nothing
// about pictures: the value returned is the pattern number the caller draws.
// A sequence ends with a terminator whose value is negative:
//   -1 hold (the last frame stays), -2 loop (back to entry 0),
//   -3 jump (start the sequence whose number stands in the duration field),
//   -4 finished (returned to the caller as it stands).
#pragma once
#include <cstdint>

#include "base/guarded.h"
#include "data/database.h"

namespace k4 {

struct cAnimeEntry {
  int32_t value = 0;
  int32_t duration = 0;
  uint8_t lock = 0;
  bool operator==(const cAnimeEntry&) const = default;
};

constexpr int32_t ANIME_HOLD = -1;
constexpr int32_t ANIME_LOOP = -2;
constexpr int32_t ANIME_JUMP = -3;
constexpr int32_t ANIME_FINISHED = -4;

class cAnimePlayer {
 public:
  // Sequences as arrays of entries, each ending with its terminator; the list
  // ends with a null pointer. Each is copied up to and including its terminator.
  void Load(const cAnimeEntry* const* sequences);
  // The same from derived timelines (a timeline without a terminator gets a
  // hold terminator so that stepping never leaves it).
  void LoadTimelines(const cGuardedVector<const cGuardedVector<cTimelineStep>*>& timelines);
  void Clear();
  // Refused (0) while the current entry is locked, unless force.
  int Start(int sequence, int force);
  // 1 at once when that sequence is already current; otherwise as Start.
  int Switch(int sequence, int force);
  int32_t Step();
  int32_t Current() const;
  bool Loaded() const { return !m_seqs.empty(); }
  int Sequence() const { return m_nSeq; }
  int Entry() const { return m_nEntry; }
  int Counter() const { return m_nCounter; }

 private:
  cGuardedVector<cGuardedVector<cAnimeEntry>> m_seqs;
  int m_nSeq = 0;
  int m_nEntry = 0;
  int m_nCounter = 0;
};

}  // namespace k4
