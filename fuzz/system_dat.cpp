// System.dat reader on arbitrary bytes: every version's layout and fix-ups run without a crash, a read past the end or an unbounded allocation; the accessors stay within the lists.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/guarded.h"
#include "data/system_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    k4::cSystemSettings s;
    s.ReadFromBytes(bytes);
    s.ClampMenuMusic(3);
    for (int i = 0; i < k4::STXT_COUNT && i < s.vTexts.size(); ++i) (void)s.Text(i);
    for (int m = 0; m < 4 && m < s.vRankModes.size(); ++m)
      for (int g = 0; g < 6; ++g) (void)s.GenreOn(m, g);
    (void)s.FontFaceName();
    s.WriteToBytes();
  } catch (const k4::cGuardError&) {
  }
  return 0;
}
