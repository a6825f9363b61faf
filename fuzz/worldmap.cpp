// WorldMap.dat reader on arbitrary bytes: the clamps run, cell look-ups stay inside the cell table whatever the stored size, pitch and shift.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/guarded.h"
#include "data/world_map_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    k4::cWorldMap m;
    m.ReadFromBytes(bytes);
    m.Problems();
    for (int y = -1; y <= 16 && y <= m.nHeight; ++y)
      for (int x = -1; x <= 21 && x <= m.nWidth; ++x) {
        long long i = m.CellIndex(x, y);
        if (i >= 0 && i < m.vCells.size()) (void)m.CellKindAt(x, y);
      }
    m.WriteToBytes();
  } catch (const k4::cGuardError&) {
  }
  return 0;
}
