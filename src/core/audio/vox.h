// The Ogg Vorbis decoder of the music manager (libvorbisfile): one object per
// music channel, used in the order reset, open, set loop count, play, stop,
// release. It decodes while the mixer pulls it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/mixer.h"

namespace k4 {

constexpr int kVoxLoopForever = 0x7FFFFFFF;

class cVox : public cMixSource {
 public:
  cVox();
  ~cVox() override;
  cVox(const cVox&) = delete;
  cVox& operator=(const cVox&) = delete;

  // path: CP932 project path. Non-zero when the file was opened.
  uint8_t Open(const std::string& path);
  void Play();                       // from the beginning
  void Stop();
  void Reset();                      // closes the file
  void SetLoopCount(int count);      // kVoxLoopForever = endless, 0 = once
  void Release();                    // leaves the mixer; the object is then unused

  bool IsPlaying() const { return m_bPlaying.load(); }
  // Frames decoded since Play (all passes), and times it went back to the start.
  uint64_t FramesDecoded() const { return m_nFramesDecoded.load(); }
  int Loops() const { return m_nLoops.load(); }
  // Length of the open file in frames (0 when none is open).
  uint64_t Length();

  void Mix(float* out, int frames, int outRate) override;

 private:
  bool DecodeMore();  // appends to m_buf; false at the end of a pass that does not loop
  void CloseLocked();

  struct cFile;
  std::mutex m_mutex;  // the main thread (open, play, stop) and the output thread (Mix)
  std::unique_ptr<cFile> m_file;
  int m_nLoopCount = 0;
  int m_nLoopsLeft = 0;
  std::atomic<bool> m_bPlaying{false};
  std::atomic<uint64_t> m_nFramesDecoded{0};
  std::atomic<int> m_nLoops{0};
  bool m_bInMixer = false;
  // Decoded frames (stereo) not yet played, and the position in them (32.32).
  std::vector<float> m_buf;
  size_t m_nBufFrames = 0;
  uint64_t m_nPos = 0;
  bool m_bEnded = false;
};

// Creates a decoder object (null when it cannot be made).
std::unique_ptr<cVox> CreateVox();

}  // namespace k4
