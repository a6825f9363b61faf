// Stage file reader on arbitrary bytes: must end without a crash, a read past
// the end or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/guarded.h"
#include "data/stage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  k4::cStageData stage;
  try {
    stage.ReadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    stage.WriteToBytes();
  } catch (const k4::cGuardError&) {
  }
  return 0;
}
