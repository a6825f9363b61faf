/*
 * Streams an Ogg Vorbis file into the mixer, decoding small blocks as Mix needs them and
 * resampling to the output rate by linear interpolation. Control calls and Mix share the file, the
 * buffer and the position under m_mutex; Mix only tries the lock, so it gives up a block of music
 * rather than wait. DecodeMore and CloseLocked take no lock themselves and expect the caller to
 * hold it. An object is in the mixer from construction until Release.
 */
#include "audio/vox.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

#include "audio/audio_path.h"

namespace k4 {

struct cVox::cFile {
  OggVorbis_File vf;
  int nChannels = 0;
  int nRate = 0;
};

cVox::cVox() {
  AudioMixer().AddSource(this);
  m_bInMixer = true;
}

cVox::~cVox() { Release(); }

void cVox::Release() {
  // The flag lets Release run twice, as happens when the destructor follows an explicit call.
  if (m_bInMixer) {
    AudioMixer().RemoveSource(this);
    m_bInMixer = false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bPlaying = false;
  CloseLocked();
}

void cVox::CloseLocked() {
  if (m_file) {
    // ov_clear closes the file and frees the decoder's memory, so it must run before the structure
    // holding them is destroyed.
    ov_clear(&m_file->vf);
    m_file.reset();
  }
  m_buf.clear();
  m_nBufFrames = 0;
  m_nPos = 0;
  m_bEnded = false;
}

void cVox::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bPlaying = false;
  CloseLocked();
}

// The file is opened and checked before the lock is taken, so Mix is not shut out during disk
// access. On failure the file opened earlier stays in place.
uint8_t cVox::Open(const std::string& path) {
  const std::string native = AudioNativePath(path);
  auto file = std::make_unique<cFile>();
  if (ov_fopen(native.c_str(), &file->vf) != 0) return 0;  // ov_fopen clears on failure
  vorbis_info* info = ov_info(&file->vf, -1);
  if (!info || info->channels < 1 || info->rate < 1000 || info->rate > 384000) {
    ov_clear(&file->vf);
    return 0;
  }
  file->nChannels = info->channels;
  file->nRate = static_cast<int>(info->rate);
  std::lock_guard<std::mutex> lock(m_mutex);
  CloseLocked();
  m_file = std::move(file);
  return 1;
}

uint64_t cVox::Length() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_file) return 0;
  ogg_int64_t n = ov_pcm_total(&m_file->vf, -1);
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

// The count is of repeats, not passes: 2 plays the file three times. Setting it during play also
// restarts the count of repeats left.
void cVox::SetLoopCount(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nLoopCount = count < 0 ? 0 : count;
  m_nLoopsLeft = m_nLoopCount;
}

void cVox::Play() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_file) return;
  ov_pcm_seek(&m_file->vf, 0);
  m_buf.clear();
  m_nBufFrames = 0;
  m_nPos = 0;
  // Without this, DecodeMore would refuse at once after a file that had played to its end.
  m_bEnded = false;
  m_nLoopsLeft = m_nLoopCount;
  m_nFramesDecoded = 0;
  m_nLoops = 0;
  m_bPlaying = true;
}

void cVox::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bPlaying = false;
}

bool cVox::DecodeMore() {
  if (m_bEnded || !m_file) return false;
  // The limit on tries keeps an endlessly looping file that yields no frames from holding up the
  // mixer; after eight the stream counts as ended.
  for (int attempt = 0; attempt < 8; ++attempt) {
    float** pcm = nullptr;
    int section = 0;
    long n = ov_read_float(&m_file->vf, &pcm, 1024, &section);
    if (n > 0) {
      // The format is asked for per section, since a chained file can change its channel count
      // midway. Mono is doubled to both sides; beyond two channels only the first two are used.
      vorbis_info* info = ov_info(&m_file->vf, section);
      const int ch = info ? info->channels : m_file->nChannels;
      // Sized from m_nBufFrames, not from the vector, because Mix drops played frames by lowering
      // that count alone.
      m_buf.resize((m_nBufFrames + static_cast<size_t>(n)) * 2);
      float* dst = m_buf.data() + m_nBufFrames * 2;
      for (long i = 0; i < n; ++i) {
        dst[2 * i] = pcm[0][i];
        dst[2 * i + 1] = ch > 1 ? pcm[1][i] : pcm[0][i];
      }
      m_nBufFrames += static_cast<size_t>(n);
      m_nFramesDecoded += static_cast<uint64_t>(n);
      return true;
    }
    if (n == OV_HOLE) continue;  // a gap in the data: go on
    if (n == 0 && m_nLoopsLeft > 0) {  // end of the file: again from the start
      if (m_nLoopsLeft != kVoxLoopForever) --m_nLoopsLeft;
      if (ov_pcm_seek(&m_file->vf, 0) != 0) break;
      ++m_nLoops;
      continue;
    }
    break;
  }
  m_bEnded = true;
  return false;
}

void cVox::Mix(float* out, int frames, int outRate) {
  std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;  // being opened or reset: no music for this moment
  if (!m_bPlaying || !m_file || outRate <= 0) return;
  // Source frames per output frame in 32.32 fixed point: a 22050 Hz file on a 44100 Hz output
  // steps by 2^31, half a frame.
  const uint64_t step = (static_cast<uint64_t>(m_file->nRate) << 32) / static_cast<uint64_t>(outRate);
  for (int i = 0; i < frames; ++i) {
    size_t idx = static_cast<size_t>(m_nPos >> 32);
    // Interpolation needs the frame after idx too. With 1024 frames buffered and idx 1023, the
    // last frame moves to the front, the position drops by 1023 with its fraction intact, and new
    // frames follow it.
    while (idx + 1 >= m_nBufFrames) {
      // Keep the frames still needed, then decode more behind them.
      if (idx > 0 && idx <= m_nBufFrames) {
        std::memmove(m_buf.data(), m_buf.data() + idx * 2, (m_nBufFrames - idx) * 2 * sizeof(float));
        m_nBufFrames -= idx;
        m_nPos -= static_cast<uint64_t>(idx) << 32;
        idx = 0;
      }
      if (!DecodeMore()) break;
    }
    if (idx >= m_nBufFrames) {  // everything played
      m_bPlaying = false;
      return;
    }
    // At the very last frame there is no successor, so it is blended with itself.
    const size_t next = idx + 1 < m_nBufFrames ? idx + 1 : idx;
    const float frac = static_cast<float>(static_cast<uint32_t>(m_nPos)) * (1.0f / 4294967296.0f);
    const float* a = m_buf.data() + idx * 2;
    const float* b = m_buf.data() + next * 2;
    out[2 * i] += a[0] + (b[0] - a[0]) * frac;
    out[2 * i + 1] += a[1] + (b[1] - a[1]) * frac;
    m_nPos += step;
  }
}

std::unique_ptr<cVox> CreateVox() {
  try {
    return std::make_unique<cVox>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace k4
