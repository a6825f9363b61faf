// Game record (story and challenge save files) on arbitrary bytes, with the embedded chara records of the carried status; then clamped to a project and written.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/guarded.h"
#include "data/game_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    k4::cGameRecord g;
    g.ReadFromBytes(bytes);
    g.Problems();
    g.ClampToProject(20, 15, 9, 7, 40);
    g.WriteToBytes();
  } catch (const k4::cGuardError&) {
  }
  return 0;
}
