// The SMF reader and the stream-buffer writer on arbitrary bytes: an image that
// is built must cut into stream buffers completely, every buffer within its
// size and the events ending at the end-of-track marker.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/smf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image;
  if (!k4::SmfBuildSongImage(data, size, "fuzz.mid", image)) {
    if (!image.empty()) abort();
    return 0;
  }
  size_t pos = k4::kSongFirstEvent;
  uint32_t pending = 0;
  std::vector<uint8_t> buffer(k4::kStreamBufferBytes);
  bool sawEnd = false;
  for (int fills = 0; pos < k4::SongEnd(image); ++fills) {
    if (fills > 100000) abort();  // no progress
    const size_t before = pos;
    k4::cStreamFill fill = k4::SongFillStream(image, pos, pending, buffer.data(), buffer.size());
    if (fill.nRecorded > buffer.size() || pos < before) abort();
    if (fill.nEvents == 0 && pos == before) abort();
    sawEnd = sawEnd || fill.bEndMarker;
  }
  if (!sawEnd) abort();
  return 0;
}
