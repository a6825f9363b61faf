// Sound effects in numbered slots. Slots 0-16 hold the system sounds, project
// sound n (n >= 1) lives in slot n + 16. A slot holds several copies of its
// sound so that it can overlap itself; each play restarts the next copy in turn.
// All of it runs on the main thread (the game thread asks with WM_GAME_PLAYSE).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "audio/mixer.h"

namespace k4 {

constexpr int kSystemSoundSlots = 16;   // built-in entries before the project's sounds
constexpr int kMaxSoundCopies = 32;
constexpr int kDefaultSoundCopies = 4;

// What a slot is made from.
struct cSoundDesc {
  std::string szName;   // CP932 project path of the WAV file
  int nCount = kDefaultSoundCopies;  // copies (polyphony)
  int nVolume = 0;      // hundredths of a decibel, 0 = full, -10000 = silent
  int nFlag = 0;
};

struct cSoundSlot {
  std::string szName;
  std::vector<std::shared_ptr<cMixVoice>> buffers;  // copy 0 owns the samples, the rest share them
  int nCount = 0;
  int nNext = 0;
};

// The sound table (slot list and descriptions) of the program.
extern cGuardedVector<cSoundSlot> g_soundSlots;
extern cGuardedVector<cSoundDesc> g_soundDescs;

// Volume option level 0..10 to a volume override in hundredths of a decibel.
// Level 10 gives 0: no override, each sound keeps its own volume.
int SeVolumeOverride(int level);

// Starts the sound output. The format arguments are those the game has always
// asked for; the mix itself runs at the output's own rate. When the platform's
// device cannot open, one line is logged and a silent output takes its place,
// so this succeeds whenever the mixer can run.
bool DS_Init(int nSamplesPerSec = 22050, int nBits = 8, int nChannels = 1);
void DS_Release();
bool DS_IsStarted();
// Name of the output in use ("sdl", "silent", "manual"), "" when not started.
const char* DS_OutputName();

// Creates every slot that has no buffers yet from the description at the same
// index; the volume is the override when non-zero, else the description's.
void DS_LoadSounds(cGuardedVector<cSoundSlot>& slots, const cGuardedVector<cSoundDesc>& descs,
                   int nVolumeOverride);
// path is CP932 (a project path). volume 0 leaves every copy at full volume.
bool DS_CreateSound(cSoundSlot& slot, const std::string& path, int count, int volume);
void DS_FreeSound(cSoundSlot& slot);
void DS_Play(cSoundSlot& slot, int flags = 0);  // flags: 1 = loop
void DS_Stop(cSoundSlot& slot);
// Sets one copy's volume, clamped to -10000..0 (relative: added to its current
// volume) and returns it.
int DS_SetVolume(cSoundSlot& slot, int copy, int volume, bool relative);
// Plays the slot for a horizontal move (key bits 1, 2) when mask bit 1 is set
// and again for a vertical move (key bits 4, 8) when mask bit 2 is set.
void DS_PlayCursor(int key, int mask, cSoundSlot& slot);

// Builds the sound table: slots 0-15 from the system sound names, then one
// slot per Sound database entry (entry 0 in slot 16). When database entry 0 has
// no file, slot 16 takes system sound name 16. A name without a folder is
// looked for in "wave\".
void BuildSoundTable(const std::vector<std::string>& systemNames, const std::vector<cSoundDesc>& projectSounds);

}  // namespace k4
