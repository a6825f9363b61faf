/*
 * Keeps the table of sound effect slots and plays them through the shared mixer. BuildSoundTable
 * fills the descriptions and leaves the slots empty; DS_LoadSounds then reads each WAV file, turns
 * it into float samples and registers one mixer voice per copy, all sharing those samples. DS_Init
 * has to come before loading, because DS_CreateSound makes no voices until an output has started.
 * DS_Release empties the slots of g_soundSlots, so they must be loaded again after a restart.
 */
#include "audio/sound.h"

#include <algorithm>

#include "base/log.h"
#include "base/sjis.h"
#include "audio/audio_path.h"
#include "audio/wave.h"

namespace k4 {

cGuardedVector<cSoundSlot> g_soundSlots;
cGuardedVector<cSoundDesc> g_soundDescs;

namespace {

struct cSoundEngine {
  bool bStarted = false;
  std::unique_ptr<cAudioOutput> output;
};
cSoundEngine g_ds;

// Indexed by option level, in hundredths of a decibel: level 5 gives -500, which is -5 dB, and
// level 0 gives -10000, silence.
constexpr int kVolumeTable[11] = {-10000, -3000, -2000, -1300, -800, -500, -300, -150, -80, -30, 0};

int ClampVolume(int v) { return std::clamp(v, -10000, 0); }

// Samples stay interleaved, so the vector holds frames times channels. 8-bit data is unsigned
// around 128: byte 0 becomes -1.0 and 128 becomes 0. 16-bit data is signed little-endian: bytes 00
// 80 make -32768, also -1.0.
std::shared_ptr<cPcm> ToPcm(const cWaveFormat& fmt, const std::vector<uint8_t>& bytes) {
  auto pcm = std::make_shared<cPcm>();
  pcm->nRate = static_cast<int>(fmt.nSamplesPerSec);
  pcm->nChannels = fmt.nChannels;
  if (fmt.wBitsPerSample == 8) {
    pcm->samples.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) pcm->samples[i] = (static_cast<int>(bytes[i]) - 128) * (1.0f / 128.0f);
  } else {
    pcm->samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < pcm->samples.size(); ++i) {
      int16_t s = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      pcm->samples[i] = s * (1.0f / 32768.0f);
    }
  }
  return pcm;
}

}  // namespace

int SeVolumeOverride(int level) { return kVolumeTable[std::clamp(level, 0, 10)]; }

// A call while already started returns true and changes nothing. Failure is reported only when
// even the silent output cannot open.
bool DS_Init(int /*nSamplesPerSec*/, int /*nBits*/, int /*nChannels*/) {
  if (g_ds.bStarted) return true;
  cMixer& mixer = AudioMixer();
  std::unique_ptr<cAudioOutput> out;
  std::string error;
  if (const AudioOutputFactory& factory = AudioGetOutputFactory()) {
    out = factory();
    // An output that was made but would not open is dropped, so the null test below covers a
    // failed open, an empty factory result and a missing factory alike.
    if (out && !out->Open(mixer, error)) out.reset();
    else if (!out) error = "no output";
  } else {
    error = "no audio device in this build";
  }
  if (!out) {
    ReportLog("DIRECTSOUNDCREATE_ERR! (%s) -> silent output", error.c_str());
    out = MakeSilentOutput();
    std::string silentError;
    if (!out->Open(mixer, silentError)) return false;
  }
  g_ds.output = std::move(out);
  g_ds.bStarted = true;
  return true;
}

void DS_Release() {
  if (!g_ds.bStarted) return;
  // The output stops pulling first, so no voice is in use while it is freed.
  g_ds.output->Close();
  g_ds.output.reset();
  for (cSoundSlot& slot : g_soundSlots) DS_FreeSound(slot);
  g_ds.bStarted = false;
}

bool DS_IsStarted() { return g_ds.bStarted; }
const char* DS_OutputName() { return g_ds.output ? g_ds.output->Name() : ""; }

// The slot list only grows here. A slot that already has buffers is skipped, so a new override
// does not reach loaded sounds; they have to be freed first.
void DS_LoadSounds(cGuardedVector<cSoundSlot>& slots, const cGuardedVector<cSoundDesc>& descs, int nVolumeOverride) {
  if (slots.size() < descs.size()) slots.resize(static_cast<size_t>(descs.size()));
  for (int i = 0; i < descs.size(); ++i) {
    cSoundSlot& slot = slots[i];
    if (!slot.buffers.empty()) continue;
    const cSoundDesc& d = descs[i];
    if (d.szName.empty()) continue;  // "none": an empty slot, nothing to report
    DS_CreateSound(slot, d.szName, d.nCount, nVolumeOverride != 0 ? nVolumeOverride : d.nVolume);
  }
}

// The old sound is freed before the file is read, so a failed load leaves the slot without buffers
// and the next DS_LoadSounds tries it again. Before DS_Init it returns true without touching the
// slot.
bool DS_CreateSound(cSoundSlot& slot, const std::string& path, int count, int volume) {
  if (!g_ds.bStarted) return true;
  DS_FreeSound(slot);
  // A count from the data is not trusted: at least one copy, at most a few dozen.
  count = std::clamp(count, 1, kMaxSoundCopies);
  cWaveFormat fmt;
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWave(AudioNativePath(path), fmt, bytes, &why)) {
    ReportLog(SJ("%s読み込み失敗！"), path.c_str());
    Trace("ReadWave %s: %s", path.c_str(), why.c_str());
    return false;
  }
  if (bytes.empty()) {
    ReportLog(SJ("%s生成失敗！"), path.c_str());
    return false;
  }
  std::shared_ptr<const cPcm> pcm = ToPcm(fmt, bytes);
  cMixer& mixer = AudioMixer();
  slot.buffers.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) slot.buffers.push_back(mixer.AddVoice(pcm));
  slot.nCount = count;
  slot.nNext = 0;
  slot.szName = path;
  // Zero means no volume was asked for, so the new voices keep the level they were created with.
  if (volume != 0)
    for (auto& b : slot.buffers) b->SetVolume(ClampVolume(volume));
  return true;
}

// Voices are taken out of the mixer before the slot lets go of them. szName is kept.
void DS_FreeSound(cSoundSlot& slot) {
  for (auto& b : slot.buffers) AudioMixer().RemoveVoice(b);
  slot.buffers.clear();
  slot.nCount = 0;
  slot.nNext = 0;
}

void DS_Play(cSoundSlot& slot, int flags) {
  if (!g_ds.bStarted || slot.buffers.empty()) return;
  // nNext is a public field, so it is brought back into range before it is used as an index.
  if (slot.nNext < 0 || slot.nNext >= static_cast<int>(slot.buffers.size())) slot.nNext = 0;
  cMixVoice& v = *slot.buffers[static_cast<size_t>(slot.nNext)];
  v.Stop();
  v.Play((flags & 1) != 0);
  // With 4 copies, plays use 0, 1, 2, 3, and the fifth cuts off copy 0 if it is still sounding.
  if (++slot.nNext >= static_cast<int>(slot.buffers.size())) slot.nNext = 0;
}

void DS_Stop(cSoundSlot& slot) {
  for (auto& b : slot.buffers) b->Stop();
}

// A relative change of -200 on a copy at -300 gives -500. A copy that does not exist also returns
// 0, the same value as full volume.
int DS_SetVolume(cSoundSlot& slot, int copy, int volume, bool relative) {
  if (copy < 0 || copy >= static_cast<int>(slot.buffers.size())) return 0;
  cMixVoice& v = *slot.buffers[static_cast<size_t>(copy)];
  int target = ClampVolume(relative ? v.Volume() + volume : volume);
  v.SetVolume(target);
  return target;
}

// A diagonal key such as 5 (1 and 4) with mask 3 plays the slot twice, using two copies.
void DS_PlayCursor(int key, int mask, cSoundSlot& slot) {
  if ((key & 3) && (mask & 1)) DS_Play(slot);
  if ((key & 12) && (mask & 2)) DS_Play(slot);
}

void BuildSoundTable(const std::vector<std::string>& systemNames, const std::vector<cSoundDesc>& projectSounds) {
  // "a.wav" becomes "wave\a.wav". An empty name stays empty, which DS_LoadSounds relies on to skip
  // the slot.
  auto withFolder = [](const std::string& name) {
    if (name.empty() || name.find_first_of("\\/") != std::string::npos) return name;
    return std::string("wave\\") + name;
  };
  // Clearing the list alone would not call RemoveVoice, so each slot is freed first.
  for (cSoundSlot& slot : g_soundSlots) DS_FreeSound(slot);
  g_soundSlots.clear();
  g_soundDescs.clear();
  for (int i = 0; i < kSystemSoundSlots; ++i) {
    cSoundDesc d;
    if (i < static_cast<int>(systemNames.size())) d.szName = withFolder(systemNames[static_cast<size_t>(i)]);
    g_soundDescs.push_back(d);
  }
  for (size_t i = 0; i < projectSounds.size(); ++i) {
    cSoundDesc d = projectSounds[i];
    d.szName = withFolder(d.szName);
    if (i == 0 && d.szName.empty() && systemNames.size() > kSystemSoundSlots)
      d.szName = withFolder(systemNames[kSystemSoundSlots]);
    g_soundDescs.push_back(d);
  }
  // Without project sounds the table still gets its entry 16, for 17 entries in all.
  if (projectSounds.empty()) {
    cSoundDesc d;
    if (systemNames.size() > kSystemSoundSlots) d.szName = withFolder(systemNames[kSystemSoundSlots]);
    g_soundDescs.push_back(d);
  }
  g_soundSlots.resize(static_cast<size_t>(g_soundDescs.size()));
}

}  // namespace k4
