// Replay file reader and player on arbitrary bytes: the file is read or refused,
// and whatever was read plays back within the streams it has.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/guarded.h"
#include "input/input_state.h"
#include "input/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = std::make_unique<k4::cReplayFile>();
  std::string error;
  try {
    const bool ok = k4::ReplayReadBytes(std::string_view(reinterpret_cast<const char*>(data), size), *file, &error);
    if (!ok && error.empty()) std::abort();
    k4::cReplayLog& log = file->log;
    const int64_t frames = std::min(k4::ReplayStreamFrames(log, false), k4::ReplayStreamFrames(log, true));
    k4::ReplayRewind(log);
    k4::cInputState s;
    int64_t played = 0;
    while (played < 100000 && k4::ReplayPlayFrame(log, s)) ++played;
    if (played < 100000 && played != frames) std::abort();
  } catch (const k4::cGuardError&) {
  }
  return 0;
}
