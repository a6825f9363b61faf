// Ranking file reader on arbitrary bytes, including the genre fix-up of old versions.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/guarded.h"
#include "data/ranking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    k4::cRanking r;
    r.ReadFromBytes(bytes);
    r.Problems();
    r.WriteToBytes();
  } catch (const k4::cGuardError&) {
  }
  return 0;
}
