// PCM WAV files: the RIFF "WAVE" form with a "fmt " and a "data" chunk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace k4 {

struct cWaveFormat {
  uint16_t wFormatTag = 0;  // 1 = PCM, the only one accepted
  uint16_t nChannels = 0;   // 1 or 2
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;  // 8 (unsigned) or 16 (signed)
};

// Sound files above this size are refused (a sound effect is loaded whole).
constexpr size_t kMaxWaveFileBytes = 64u << 20;
constexpr uint32_t kMinWaveRate = 1000;
constexpr uint32_t kMaxWaveRate = 384000;

// Parses a WAV image in memory. On success fills the format and the sample
// bytes (whole frames only). On failure returns false and, when why is given,
// says what was wrong (for the trace; the user sees the caller's message).
bool ParseWave(const uint8_t* bytes, size_t size, cWaveFormat& format, std::vector<uint8_t>& samples,
               std::string* why = nullptr);

// Reads a PCM WAV file (native path).
bool ReadWave(const std::string& nativePath, cWaveFormat& format, std::vector<uint8_t>& samples,
              std::string* why = nullptr);

}  // namespace k4
