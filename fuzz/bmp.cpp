// The BMP reader on arbitrary bytes: it must refuse or decode, never read past the
// data or allocate more than the announced (and bounded) image needs.
#include <cstddef>
#include <cstdint>

#include "gfx/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  k4::cBmpImage img;
  std::string why;
  if (k4::BmpDecode(data, size, &img, &why)) {
    // Touch every pixel through the accessors the engine uses.
    uint32_t sum = 0;
    for (int y = 0; y < img.nHeight; ++y)
      for (int x = 0; x < img.nWidth; ++x) sum += img.RGBAt(x, y);
    if (sum == 0x12345678u) return 1;
  }
  return 0;
}
