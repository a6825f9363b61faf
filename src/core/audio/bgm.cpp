/*
 * Keeps one piece of music playing, from either an Ogg decoder or a MIDI player. BGM_Init makes
 * the decoders and stores the default names, BGM_SetFile changes a number's names and kind, and
 * BGM_Play uses the kind to choose between TryOgg and TryMidi. All state sits in g_bgm; before
 * BGM_Init and after BGM_Release the set, play and stop calls do nothing.
 */
#include "audio/bgm.h"

#include <memory>

#include "base/guarded.h"
#include "base/log.h"
#include "base/sjis.h"
#include "audio/audio_path.h"
#include "audio/midi_player.h"
#include "audio/vox.h"

namespace k4 {

const char* const g_szDefaultOggNames[kMusicNumbers] = {"bgm\\Title.ogg", "bgm\\WorldMap.ogg", "bgm\\Challenge.ogg",
                                                        "bgm\\Option.ogg", "bgm\\Stage.ogg"};
const char* const g_szDefaultMidiNames[kMusicNumbers] = {"bgm\\Title.mid", "bgm\\WorldMap.mid", "bgm\\Challenge.mid",
                                                         "bgm\\Option.mid", "bgm\\Stage.mid"};

namespace {

// Two index spaces share this record: oggNames, midiNames and kinds go by music number, while
// channelStates, vox and midi go by channel. nOggPlaying is a channel, nCurrent a music number.
struct cMusicManager {
  bool bStarted = false;
  cGuardedVector<std::string> oggNames;
  cGuardedVector<std::string> midiNames;
  cGuardedVector<int> kinds;
  int nCurrent = -1;
  cGuardedVector<int> channelStates;
  cGuardedVector<std::unique_ptr<cVox>> vox;
  int nOggPlaying = -1;
  cGuardedVector<std::unique_ptr<cMidiPlayer>> midi;
};
cMusicManager g_bgm;

void StopOgg() {
  if (g_bgm.nOggPlaying >= 0 && g_bgm.vox.InRange(g_bgm.nOggPlaying) && g_bgm.vox[g_bgm.nOggPlaying])
    g_bgm.vox[g_bgm.nOggPlaying]->Stop();
  g_bgm.nOggPlaying = -1;
}

void StopMidi(int stopMode) {
  for (auto& p : g_bgm.midi)
    if (p) p->Stop(stopMode != 0);
}

bool TryOgg(int channel, const std::string& path, bool loop) {
  if (path.empty()) return false;
  // The old Ogg stops before the new file is tried, so a failed open leaves no Ogg playing. An
  // empty path returns earlier and leaves the old one running for the caller to stop.
  StopOgg();
  cVox* v = g_bgm.vox[channel].get();
  if (!v) return false;
  v->Reset();
  if (v->Open(path)) {
    v->SetLoopCount(loop ? kVoxLoopForever : 0);
    v->Play();
    g_bgm.nOggPlaying = channel;
    return true;
  }
  g_bgm.nOggPlaying = -1;
  return false;
}

bool TryMidi(int channel, const std::string& path, bool loop) {
  for (auto& p : g_bgm.midi)
    if (p) p->Stop(true);
  // Players on every channel are destroyed, so at most one exists. This comes before the extension
  // test: a refused path still ends the old MIDI.
  for (auto& p : g_bgm.midi) p.reset();
  // Exact lower case is required, which BGM_SetFile ensures for its MIDI kind. A "song.wav" stored
  // under both names is refused here after Ogg has failed.
  if (AudioExtension(path) != "mid") return false;
  auto player = std::make_unique<cMidiPlayer>(path);
  cMidiPlayer* raw = player.get();
  // Stored before the image test, so a player without an image stays in the slot until the next
  // TryMidi or the release.
  g_bgm.midi[channel] = std::move(player);
  if (!raw->HasImage()) return false;
  raw->Play(loop);
  return true;
}

}  // namespace

bool BGM_Init(int nChannels, const char* const* oggNames, const char* const* midiNames, int nCount) {
  if (g_bgm.bStarted) BGM_Release();
  g_bgm.bStarted = true;
  if (nChannels < 1) nChannels = 1;
  // The decoder is linked in; what can fail is making its objects.
  g_bgm.vox.clear();
  for (int i = 0; i < nChannels; ++i) {
    std::unique_ptr<cVox> v = CreateVox();
    if (!v) {
      OutOfMemory();
      // A failed decoder is skipped and the later ones move down. With three channels and the
      // second failing, channels 0 and 1 have decoders and channel 2 is filled with null, which
      // TryOgg refuses.
      continue;
    }
    g_bgm.vox.push_back(std::move(v));
  }
  if (g_bgm.vox.empty()) {
    ErrorBox(SJ("oggの初期化に失敗！"));
    ReportLog("%s", SJ("m_Vox.Init失敗！"));
    // Cleared again so that later calls return early instead of indexing empty tables.
    g_bgm.bStarted = false;
    return false;
  }
  while (g_bgm.vox.size() < nChannels) g_bgm.vox.push_back(nullptr);
  g_bgm.midi.clear();
  g_bgm.midi.resize(static_cast<size_t>(nChannels));
  g_bgm.channelStates.clear();
  g_bgm.channelStates.resize(static_cast<size_t>(nChannels), 0);
  g_bgm.oggNames.clear();
  g_bgm.midiNames.clear();
  for (int i = 0; i < nCount; ++i) {
    g_bgm.oggNames.push_back(oggNames ? oggNames[i] : "");
    g_bgm.midiNames.push_back(midiNames ? midiNames[i] : "");
  }
  g_bgm.kinds.clear();
  // Kind 0 means Ogg first, then MIDI, which suits the defaults because each number has both
  // names.
  g_bgm.kinds.resize(static_cast<size_t>(nCount), 0);
  g_bgm.nCurrent = -1;
  g_bgm.nOggPlaying = -1;
  return true;
}

bool BGM_SetFile(int nNumber, const std::string& path) {
  if (!g_bgm.bStarted) return true;
  const std::string ext = AudioExtension(path);
  std::string& ogg = g_bgm.oggNames[nNumber];
  std::string& mid = g_bgm.midiNames[nNumber];
  int& kind = g_bgm.kinds[nNumber];
  if (ext == "mid" || ext == "MID") {
    // The last three characters are rewritten, so "Song.MID" becomes "Song.mid" and passes the
    // test in TryMidi. The Ogg name stays as it was, but kind 2 never uses it.
    mid = path.substr(0, path.size() - 3) + "mid";
    kind = 2;
  } else if (ext == "ogg" || ext == "OGG") {
    ogg = path;
    kind = 1;
  } else if (!ext.empty()) {
    ogg = path;
    mid = path;
    kind = 0;
  } else {
    ogg.clear();
    mid.clear();
    kind = 0;
    return false;
  }
  return true;
}

bool BGM_Play(int nChannel, int nNumber, bool bLoop, int nMidiStopMode, bool bForce) {
  if (!g_bgm.bStarted) return true;
  // Asking again for the current number does not restart it unless forced.
  if (nNumber == g_bgm.nCurrent && !bForce) return true;
  if (!g_bgm.channelStates.InRange(nChannel)) {
    GuardFault('V', nChannel, g_bgm.channelStates.size(), sizeof(int));
    // A bad channel is reported, then the music plays on channel 0.
    nChannel = 0;
  }
  g_bgm.nCurrent = nNumber;
  const int kind = g_bgm.kinds[nNumber];
  const std::string ogg = g_bgm.oggNames[nNumber];
  const std::string mid = g_bgm.midiNames[nNumber];
  bool ok = false;
  if (kind == 0) {
    if (TryOgg(nChannel, ogg, bLoop)) {
      g_bgm.channelStates[nChannel] = 1;
      StopMidi(nMidiStopMode);
      ok = true;
    } else if (TryMidi(nChannel, mid, bLoop)) {
      g_bgm.channelStates[nChannel] = 2;
      // Needed when the Ogg name was empty: TryOgg then returned before stopping the previous Ogg.
      StopOgg();
      ok = true;
    }
  } else if (kind == 1) {
    if (TryOgg(nChannel, ogg, bLoop)) {
      g_bgm.channelStates[nChannel] = 1;
      StopMidi(0);
      ok = true;
    }
  } else if (kind == 2) {
    if (TryMidi(nChannel, mid, bLoop)) {
      g_bgm.channelStates[nChannel] = 2;
      StopOgg();
      ok = true;
    }
  }
  if (!ok) {
    g_bgm.channelStates[nChannel] = 0;
    // Forgetting the number lets the same request be tried again without force. Both players are
    // stopped, so a failed change ends in silence rather than the old music.
    g_bgm.nCurrent = -1;
    StopOgg();
    StopMidi(0);
  }
  return ok;
}

void BGM_Stop() {
  if (!g_bgm.bStarted) return;
  StopMidi(0);
  StopOgg();
}

void BGM_Release() {
  if (!g_bgm.bStarted) return;
  // Each decoder is released before its object is destroyed by the clear below.
  for (auto& v : g_bgm.vox)
    if (v) v->Release();
  g_bgm.vox.clear();
  g_bgm.midi.clear();  // destroys the players
  g_bgm.channelStates.clear();
  g_bgm.oggNames.clear();
  g_bgm.midiNames.clear();
  g_bgm.kinds.clear();
  g_bgm.nCurrent = -1;
  g_bgm.nOggPlaying = -1;
  g_bgm.bStarted = false;
}

bool BGM_IsStarted() { return g_bgm.bStarted; }
int BGM_Current() { return g_bgm.nCurrent; }
// The range checks let these readers be called before BGM_Init or after BGM_Release; they then
// give 0, an empty name or null.
int BGM_ChannelState(int channel) { return g_bgm.channelStates.InRange(channel) ? g_bgm.channelStates[channel] : 0; }
int BGM_Kind(int nNumber) { return g_bgm.kinds.InRange(nNumber) ? g_bgm.kinds[nNumber] : 0; }
std::string BGM_OggName(int nNumber) { return g_bgm.oggNames.InRange(nNumber) ? g_bgm.oggNames[nNumber] : ""; }
std::string BGM_MidiName(int nNumber) { return g_bgm.midiNames.InRange(nNumber) ? g_bgm.midiNames[nNumber] : ""; }
cVox* BGM_Vox(int channel) { return g_bgm.vox.InRange(channel) ? g_bgm.vox[channel].get() : nullptr; }
cMidiPlayer* BGM_Midi(int channel) { return g_bgm.midi.InRange(channel) ? g_bgm.midi[channel].get() : nullptr; }

}  // namespace k4
