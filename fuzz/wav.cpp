// The WAV reader on arbitrary bytes: never a read past the end, never a crash,
// and what it accepts is whole frames of a supported format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  k4::cWaveFormat fmt;
  std::vector<uint8_t> samples;
  if (k4::ParseWave(data, size, fmt, samples)) {
    const unsigned frameBytes = fmt.nChannels * fmt.wBitsPerSample / 8u;
    if (fmt.wFormatTag != 1 || frameBytes == 0 || samples.size() % frameBytes != 0 || samples.size() > size) abort();
  }
  return 0;
}
