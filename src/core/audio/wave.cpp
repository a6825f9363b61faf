/*
 * Reads a WAV file and hands back its format and raw sample bytes, accepting only 8 or 16 bit PCM
 * in mono or stereo within the rate limits. ReadWave loads the file and passes it to ParseWave,
 * which walks the chunks until it has both a format and data, and checks the format only after
 * that. On failure samples is left empty and why, if given, receives the reason.
 */
#include "audio/wave.h"

#include <cstring>

#include "audio/audio_path.h"

namespace k4 {
namespace {

// The top byte is widened first, since shifting a value of 128 or more by 24 would run into the
// sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool ParseWave(const uint8_t* bytes, size_t size, cWaveFormat& format, std::vector<uint8_t>& samples,
               std::string* why) {
  samples.clear();
  format = cWaveFormat{};
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return Fail(why, "not a RIFF WAVE file");
  // The RIFF size may not be trusted: the form ends at the smaller of it and the file.
  size_t end = size;
  uint32_t riffSize = Le32(bytes + 4);
  // The stored size leaves out the first 8 bytes: 36 in a 100-byte file puts the end at 44. A
  // value below 4 could not even cover "WAVE" and is ignored.
  if (riffSize >= 4 && static_cast<uint64_t>(riffSize) + 8 < end) end = static_cast<size_t>(riffSize) + 8;

  bool haveFormat = false;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  while (pos + 8 <= end) {
    const uint8_t* chunk = bytes + pos;
    uint32_t chunkSize = Le32(chunk + 4);
    size_t body = pos + 8;
    // Compared by subtraction, which cannot go below zero because the loop condition ensures body
    // <= end; adding chunkSize to body could overflow a 32-bit size_t.
    if (chunkSize > end - body) {
      if (std::memcmp(chunk, "data", 4) == 0) return Fail(why, "data chunk runs past the end of the file");
      if (std::memcmp(chunk, "fmt ", 4) == 0) return Fail(why, "fmt chunk runs past the end of the file");
      break;  // a damaged chunk after what we need
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      // The 16 bytes read below must be there; a longer chunk is accepted and its extra bytes are
      // skipped.
      if (chunkSize < 16) return Fail(why, "fmt chunk too short");
      const uint8_t* f = bytes + body;
      format.wFormatTag = Le16(f);
      format.nChannels = Le16(f + 2);
      format.nSamplesPerSec = Le32(f + 4);
      format.nAvgBytesPerSec = Le32(f + 8);
      format.nBlockAlign = Le16(f + 12);
      format.wBitsPerSample = Le16(f + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !data) {
      // Only the position is noted, as data may come before the format. The first data chunk
      // counts and later ones are passed over.
      data = bytes + body;
      dataSize = chunkSize;
    }
    if (haveFormat && data) break;
    // An odd size is followed by a padding byte, so a 5-byte chunk advances by 6.
    pos = body + chunkSize + (chunkSize & 1);  // chunks are word aligned
  }
  if (!haveFormat) return Fail(why, "no fmt chunk");
  if (format.wFormatTag != 1) return Fail(why, "not PCM");
  if (format.nChannels != 1 && format.nChannels != 2) return Fail(why, "not mono or stereo");
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return Fail(why, "not 8 or 16 bits");
  if (format.nSamplesPerSec < kMinWaveRate || format.nSamplesPerSec > kMaxWaveRate)
    return Fail(why, "sample rate out of range");
  const uint16_t frameBytes = static_cast<uint16_t>(format.nChannels * format.wBitsPerSample / 8);
  if (format.nBlockAlign != frameBytes) return Fail(why, "block align does not match the format");
  if (!data) return Fail(why, "no data chunk");
  // Drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame, become 8.
  dataSize -= dataSize % frameBytes;
  samples.assign(data, data + dataSize);
  return true;
}

// When the file cannot be read, format keeps what the caller had in it; ParseWave, by contrast,
// resets it first.
bool ReadWave(const std::string& nativePath, cWaveFormat& format, std::vector<uint8_t>& samples, std::string* why) {
  std::string file;
  if (!AudioReadFile(nativePath, file, kMaxWaveFileBytes)) {
    samples.clear();
    if (why) *why = "cannot open or read the file (or it is too large)";
    return false;
  }
  return ParseWave(reinterpret_cast<const uint8_t*>(file.data()), file.size(), format, samples, why);
}

}  // namespace k4
