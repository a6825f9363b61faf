/*
 * Steps through loaded frame sequences and hands the caller the value of the current entry.
 * Loading copies the sequences so that each ends in a negative terminator; Step counts frames
 * within an entry, moves on and resolves hold, loop and jump in the same call. Start and Switch
 * choose a sequence by resetting the sequence, entry and counter that Step works on.
 */
#include "stage/anime_player.h"

namespace k4 {

void cAnimePlayer::Clear() {
  m_seqs.clear();
  m_nSeq = m_nEntry = m_nCounter = 0;
}

void cAnimePlayer::Load(const cAnimeEntry* const* sequences) {
  Clear();
  if (!sequences) return;
  for (int s = 0; sequences[s]; ++s) {
    cGuardedVector<cAnimeEntry> seq;
    const cAnimeEntry* e = sequences[s];
    for (int i = 0;; ++i) {
      seq.push_back(e[i]);
      if (e[i].value < 0) break;
    }
    m_seqs.push_back(std::move(seq));
  }
}

void cAnimePlayer::LoadTimelines(const cGuardedVector<const cGuardedVector<cTimelineStep>*>& timelines) {
  Clear();
  for (const auto* tl : timelines) {
    cGuardedVector<cAnimeEntry> seq;
    if (tl) {
      for (const auto& st : *tl) {
        seq.push_back({st.nPattern, st.nFrames, static_cast<uint8_t>(st.bLoop ? 1 : 0)});
        if (st.nPattern < 0) break;
      }
    }
    // A null or empty timeline becomes one frame of pattern 0, so the later timelines keep their
    // sequence numbers.
    if (seq.empty()) seq.push_back({0, 0, 0});
    if (seq.raw().back().value >= 0) seq.push_back({ANIME_HOLD, 0, 0});
    m_seqs.push_back(std::move(seq));
  }
}

int cAnimePlayer::Start(int sequence, int force) {
  if (!force && !m_seqs.empty()) {
    if (m_seqs[m_nSeq][m_nEntry].lock) return 0;
  }
  m_nSeq = sequence;
  m_nEntry = 0;
  m_nCounter = 0;
  if (!m_seqs.empty()) (void)m_seqs[m_nSeq];  // a sequence that was not loaded is a data fault
  return 1;
}

int cAnimePlayer::Switch(int sequence, int force) {
  if (sequence == m_nSeq && !m_seqs.empty()) return 1;
  return Start(sequence, force);
}

int32_t cAnimePlayer::Step() {
  if (m_seqs.empty()) return 0;
  // A finished sequence (a terminator reached and returned) stays finished.
  if (Current() < 0) return Current();
  ++m_nCounter;
  auto& seq = m_seqs[m_nSeq];
  // An entry of duration 3 gives way on the third call; duration 0 behaves like 1, since the
  // counter is raised first.
  if (m_nCounter >= seq[m_nEntry].duration) {
    m_nCounter = 0;
    ++m_nEntry;
    const cAnimeEntry& e = seq[m_nEntry];
    if (e.value == ANIME_JUMP) {
      Start(e.duration, 1);
    } else if (e.value == ANIME_LOOP) {
      m_nEntry = 0;
    } else if (e.value == ANIME_HOLD) {
      // Going back to the last frame restarts its count, so the terminator is met again and again
      // without being left.
      m_nEntry = m_nEntry > 0 ? m_nEntry - 1 : 0;
    }
  }
  return Current();
}

int32_t cAnimePlayer::Current() const {
  if (m_seqs.empty()) return 0;
  return m_seqs[m_nSeq][m_nEntry].value;
}

}  // namespace k4
