// KeyConfig.dat (raw 108-byte table) on arbitrary bytes: the counts the input readers use stay within the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/guarded.h"
#include "data/key_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    k4::cKeyConfig k;
    k.Clear();
    k.ReadBytes(data, size);
    if (k.ButtonCount() < 0 || k.ButtonCount() > 8 || k.JoystickCount() < 0 || k.JoystickCount() > 8) std::abort();
    k.Problems();
    if (k.WriteBytes().size() != k4::KEYCONFIG_FILE_SIZE) std::abort();
    (void)bytes;
  } catch (const k4::cGuardError&) {
  }
  return 0;
}
