// The music manager: music numbers 0 title, 1 world map, 2 challenge,
// 3 options, 4 stage. Each number has an Ogg file, a MIDI file or both; the
// file's extension picks the decoder, with a fall-back from Ogg to MIDI when
// the extension does not decide. Called on the main thread only.
#pragma once
#include <string>
#include <vector>

namespace k4 {

constexpr int kMusicNumbers = 5;

// The names every music number has before any BGM_SetFile.
extern const char* const g_szDefaultOggNames[kMusicNumbers];
extern const char* const g_szDefaultMidiNames[kMusicNumbers];

bool BGM_Init(int nChannels, const char* const* oggNames, const char* const* midiNames, int nCount);
// Stores path (CP932) as the number's file by its extension: "mid"/"MID" MIDI
// only, "ogg"/"OGG" Ogg only, another extension both (Ogg first); without an
// extension the number is cleared and false returned.
bool BGM_SetFile(int nNumber, const std::string& path);
bool BGM_Play(int nChannel, int nNumber, bool bLoop, int nMidiStopMode = 0, bool bForce = false);
void BGM_Stop();
void BGM_Release();

// Inspection (tests, diagnostics).
bool BGM_IsStarted();
int BGM_Current();                 // music number playing, -1 none
int BGM_ChannelState(int channel);  // 0 nothing, 1 Ogg, 2 MIDI
int BGM_Kind(int nNumber);         // 0 Ogg then MIDI, 1 Ogg only, 2 MIDI only
std::string BGM_OggName(int nNumber);
std::string BGM_MidiName(int nNumber);
class cVox;
class cMidiPlayer;
cVox* BGM_Vox(int channel);
cMidiPlayer* BGM_Midi(int channel);

}  // namespace k4
