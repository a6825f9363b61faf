// The "System.ini" reader on arbitrary bytes, with the key table of a new
// project and with a table whose names the input may also hit.
#include <cstddef>
#include <cstdint>

#include "base/system_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto keys = k4::DefaultIniKeys();
  k4::cConfig values;
  k4::SetIniDefaults(values, keys);
  if (!k4::ReadSystemIni(data, size, values, keys)) k4::SetIniDefaults(values, keys);
  // Whatever was read, the free stage fits its 260-byte buffer.
  if (values.szFreeStage.size() > 259) __builtin_trap();
  return 0;
}
