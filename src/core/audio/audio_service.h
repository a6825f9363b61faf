// What the shell needs from the audio subsystem: start-up (sound table, sound
// output, music player), the main-thread services WM_GAME_PLAYSE and
// WM_GAME_BGM, and shutdown. The data it needs from the databases, the System
// settings and the game record comes in as plain values and callbacks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/sound.h"

namespace k4 {

struct cAudioStartup {
  bool bMusicOn = true;                       // options: music player running
  int nSeVolume = 7;                          // options: sound-effect volume level 0..10
  std::vector<std::string> systemSoundNames;  // System settings L8 (17 names, CP932)
  std::vector<cSoundDesc> projectSounds;      // Sound database entries, entry 0 first
};

// Start-up steps of the sound and music: the music player when music is on,
// the sound table, the sound output, the sound buffers. False (after logging
// "DS_Init失敗！") only when no sound output at all could run.
bool AudioStartup(const cAudioStartup& settings);
// Shutdown: the sound output and buffers, then the music player.
void AudioShutdown();

// The same start-up, step by step (for InitGame's own steps).
void AudioStartMusic(bool bMusicOn);  // BGM_Init with one channel and the five default names
bool AudioStartSound();               // DS_Init (22050 Hz, 8 bits, 1 channel asked; the device decides)
void AudioLoadSounds(int nSeVolume);  // DS_LoadSounds of the sound table with the level's override

// The options' sound-effect volume changed: every copy of every slot takes the
// level's volume; level 10 gives each sound back its own volume, as at start-up.
void AudioApplySeVolume(int nSeVolume);

// Where the music requests find their numbers.
struct cMusicSources {
  std::function<int(int slot)> menuMusicNumber;      // System settings L9[slot] (Bgm database index, 0 none)
  std::function<int(int slot)> menuMusicMode;        // System settings L10[slot]
  std::function<std::string(int number)> musicFile;  // Bgm database entry's file (CP932), "" when none
  std::function<void(int number)> setStageMusic;     // game record nStageMusic = number
  std::function<int()> stageMusicMode;               // game record nStageMusicMode
};

// Installs the handlers of WM_GAME_PLAYSE and WM_GAME_BGM.
void AudioInstallServices(cMusicSources sources);

// The services themselves (main thread).
// WM_GAME_PLAYSE: wParam = sound-table index.
intptr_t AudioServicePlaySe(uintptr_t wParam, intptr_t lParam);
// WM_GAME_BGM: wParam = music slot 0..4, lParam = Bgm database index for slot 4.
intptr_t AudioServiceBgm(uintptr_t wParam, intptr_t lParam);

// A music play mode (System settings L10, nStageMusicMode: the loop flag of
// the music command) to the loop flag of BGM_Play.
inline bool MusicModeLoops(int mode) { return mode != 0; }

}  // namespace k4
