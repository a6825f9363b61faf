/*
 * Connects the game's settings and service messages to the sound and music players. AudioStartup
 * runs the steps in order, with the sound table built before its buffers are loaded.
 * AudioInstallServices keeps the callbacks that AudioServiceBgm later uses to turn a slot into a
 * number, a file and a loop flag.
 */
#include "audio/audio_service.h"

#include "base/guarded.h"
#include "base/log.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "audio/bgm.h"

namespace k4 {
namespace {

cMusicSources g_sources;

std::string MusicPath(const std::string& file) {
  // A bare "Title.mid" becomes "bgm\Title.mid". An empty name stays empty, so BGM_SetFile clears
  // the slot instead of storing a folder name.
  if (file.empty() || file.find_first_of("\\/") != std::string::npos) return file;
  return std::string("bgm\\") + file;
}

}  // namespace

void AudioStartMusic(bool bMusicOn) {
  // With music off the manager is never started here, and its set, play and stop calls then return
  // at once.
  if (bMusicOn) BGM_Init(1, g_szDefaultOggNames, g_szDefaultMidiNames, kMusicNumbers);
}

bool AudioStartSound() { return DS_Init(22050, 8, 1); }

void AudioLoadSounds(int nSeVolume) { DS_LoadSounds(g_soundSlots, g_soundDescs, SeVolumeOverride(nSeVolume)); }

void AudioApplySeVolume(int nSeVolume) {
  const int override = SeVolumeOverride(nSeVolume);
  for (int i = 0; i < g_soundSlots.size(); ++i) {
    cSoundSlot& slot = g_soundSlots[i];
    // A slot without a description gets 0 as its own volume; an override other than 0 replaces
    // either value.
    const int own = g_soundDescs.InRange(i) ? g_soundDescs[i].nVolume : 0;
    for (int c = 0; c < static_cast<int>(slot.buffers.size()); ++c) DS_SetVolume(slot, c, override != 0 ? override : own, false);
  }
}

bool AudioStartup(const cAudioStartup& settings) {
  AudioStartMusic(settings.bMusicOn);
  BuildSoundTable(settings.systemSoundNames, settings.projectSounds);
  if (!AudioStartSound()) {
    ReportLog("%s", SJ("DS_Init失敗！"));
    return false;
  }
  AudioLoadSounds(settings.nSeVolume);
  return true;
}

void AudioShutdown() {
  DS_Release();
  BGM_Release();
}

void AudioInstallServices(cMusicSources sources) {
  g_sources = std::move(sources);
  SetServiceHandler(WM_GAME_PLAYSE, AudioServicePlaySe);
  SetServiceHandler(WM_GAME_BGM, AudioServiceBgm);
}

intptr_t AudioServicePlaySe(uintptr_t wParam, intptr_t) {
  try {
    // An index outside the table is reported and entry 0 plays instead.
    cSoundSlot& slot = g_soundSlots[static_cast<long long>(static_cast<intptr_t>(wParam))];
    DS_Play(slot);
  } catch (const cGuardError&) {
    // Empty table: already reported, and the close requested.
  }
  return 0;
}

intptr_t AudioServiceBgm(uintptr_t wParam, intptr_t lParam) {
  const long long slot = static_cast<long long>(static_cast<intptr_t>(wParam));
  if (slot < 0 || slot > 4) {
    GuardFault('V', slot, 5, sizeof(int));
    return 0;
  }
  int number;
  bool loop;
  if (slot < 4) {
    number = g_sources.menuMusicNumber ? g_sources.menuMusicNumber(static_cast<int>(slot)) : 0;
    loop = MusicModeLoops(g_sources.menuMusicMode ? g_sources.menuMusicMode(static_cast<int>(slot)) : 1);
  } else {
    number = static_cast<int>(lParam);
    // Recorded before the mode is read and even when the number is 0, so the game record also
    // learns that the stage has no music.
    if (g_sources.setStageMusic) g_sources.setStageMusic(number);
    loop = MusicModeLoops(g_sources.stageMusicMode ? g_sources.stageMusicMode() : 1);
  }
  if (number == 0) {
    BGM_Stop();
    return 0;
  }
  const std::string file = g_sources.musicFile ? MusicPath(g_sources.musicFile(number)) : std::string();
  // An empty file leaves both names empty, so BGM_Play finds nothing to open, silences the old
  // music and returns false.
  BGM_SetFile(static_cast<int>(slot), file);
  // The manager's number is the slot, so a new stage music must be forced.
  return BGM_Play(0, static_cast<int>(slot), loop, 0, true) ? 1 : 0;
}

}  // namespace k4
