// Boot.dat reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/guarded.h"
#include "data/boot_settings.h"

// Reads the input as Boot settings and writes them back; a cGuardError counts as a refusal, any
// other exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    k4::cBootSettings b;
    b.ReadFromBytes(bytes);
    b.WriteToBytes();
  } catch (const k4::cGuardError&) {
  }
  return 0;
}
