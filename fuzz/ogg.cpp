// The music decoder on arbitrary bytes given as a file: opened, measured, played
// and mixed for a while at a rate that makes it decode fast, with a loop count
// taken from the input's length (so looping back over broken data is covered too).
// A valid Ogg Vorbis file as seed (the demo project's tune) reaches the decoder.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/vox.h"

namespace {

int MemoryFile() {
  static const int fd = memfd_create("fuzz_ogg", 0);
  if (fd < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = MemoryFile();
  if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  k4::cVox vox;
  if (!vox.Open(path)) return 0;
  vox.Length();
  vox.SetLoopCount(static_cast<int>(size % 3));
  vox.Play();
  std::vector<float> out(2 * 1024);
  for (int block = 0; block < 16 && vox.IsPlaying(); ++block) vox.Mix(out.data(), 1024, 8000);
  vox.Stop();
  vox.Play();  // again from the start, as a second play of the same number does
  vox.Mix(out.data(), 1024, 44100);
  vox.Reset();
  return 0;
}
