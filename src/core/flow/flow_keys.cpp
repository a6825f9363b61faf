// Key conditions: a sequence of key states matched backwards in time against
// the run histories of the input record.
#include "flow/flow_run.h"
#include "input/input_state.h"
#include "data/system_settings.h"

namespace k4 {

namespace {

// Key slot → history: 0..9 direction patterns, 10..18 button patterns.
const cInputHistory* HistoryOf(const cInputState& in, int key) {
  if (key >= 0 && key < INPUT_DIR_PATTERNS) return &in.dirHistory[static_cast<size_t>(key)];
  int b = key - INPUT_DIR_PATTERNS;
  if (b >= 0 && b < INPUT_BUTTON_PATTERNS) return &in.buttonHistory[static_cast<size_t>(b)];
  return nullptr;
}

int MirrorKey(int key) {
  switch (key) {
    case 1: return 2;
    case 2: return 1;
    case 5: return 7;
    case 7: return 5;
    case 6: return 8;
    case 8: return 6;
    default: return key;
  }
}

// The run of h that covers the cursor (frames back from the present) and how
// many frames of it lie at or before the cursor. False past the recorded runs.
bool RunAt(const cInputHistory& h, long long cursor, int& pressed, long long& length) {
  long long start = 0;
  for (const INPUTRUN& r : h) {
    if (r.frames <= 0) return false;
    long long end = start + r.frames;
    if (cursor < end) {
      pressed = r.pressed;
      length = end - cursor;
      return true;
    }
    start = end;
  }
  return false;
}

// Tests one key condition at the cursor; L receives the matched length.
bool TestKey(const cFlowKey& k, const cInputState& in, int facing, long long cursor, long long& L) {
  int examined = 0, trueCount = 0;
  long long minLen = -1, maxLen = -1;
  for (int key = 0; key < k.vKeys.size(); ++key) {
    int state = k.vKeys[key];
    if (state != 1 && state != 2) continue;
    ++examined;
    int slot = key;
    if (k.bRelative && facing == 0 && key < INPUT_DIR_PATTERNS) slot = MirrorKey(key);
    const cInputHistory* h = HistoryOf(in, slot);
    int pressed = 0;
    long long len = 0;
    bool ok = false;
    if (h && RunAt(*h, cursor, pressed, len)) {
      if (state == 1) {
        ok = pressed && len > 0 &&
             (k.bAnyDuration || (len >= k.nMinFrames && len <= k.nMaxFrames));
      } else {
        ok = !pressed && len > 0;
      }
    }
    if (!ok) continue;
    ++trueCount;
    if (minLen < 0 || len < minLen) minLen = len;
    if (maxLen < 0 || len > maxLen) maxLen = len;
  }
  switch (k.nLogic) {
    case 0:
      if (trueCount != examined) return false;
      L = minLen < 0 ? 0 : minLen;
      return true;
    case 1:
      if (trueCount < 1) return false;
      L = maxLen;
      return true;
    case 2:
      if (trueCount != 1) return false;
      L = maxLen;
      return true;
    default: return false;
  }
}

}  // namespace

bool MatchKeys(const cFlow& f, const cInputState& in, int facing) {
  int n = f.vKeys.size();
  if (n == 0) return true;
  long long cursor = 0, L = 0;
  if (!TestKey(f.vKeys[n - 1], in, facing, cursor, L)) return false;
  cursor += L;
  for (int i = n - 2; i >= 0; --i) {
    const cFlowKey& k = f.vKeys[i];
    if (TestKey(k, in, facing, cursor, L)) {
      cursor += L;
      continue;
    }
    if (f.nKeyGap == 0) return false;
    bool found = false;
    for (int step = 1; step <= f.nKeyGap; ++step) {
      if (!TestKey(k, in, facing, cursor + step, L)) continue;
      found = true;
      long long moved = cursor + step;
      if (!g_systemSettings.bOldKeyGapSearch) {
        long long L2 = 0;
        if (TestKey(f.vKeys[i + 1], in, facing, moved, L2)) return false;
      }
      cursor = moved + L;
      break;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace k4
