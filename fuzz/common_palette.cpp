// Common palette reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/guarded.h"
#include "data/common_palette.h"

// Reads the input as a common palette and writes it back; a cGuardError is an accepted refusal,
// any other exception escapes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  k4::cCommonPalette palette;
  try {
    palette.ReadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    palette.WriteToBytes();
  } catch (const k4::cGuardError&) {
  }
  return 0;
}
