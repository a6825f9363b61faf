// Replays: recording the attempts of a stage as two run-length streams, the
// current and the previous attempt, saving them (F1 / F2), loading a replay file
// and playing it back frame by frame.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "data/replay_file.h"

namespace k4 {

class cInputState;

// The attempt logs of live play and the log being played back.
struct cReplayRecorder {
  cReplayLog current, previous;
  cReplayHeader currentHeader, previousHeader;
  int nSaveCooldown = 0;     // frames until the buzzer may sound again
  bool bSaveKeyHeld = false;  // F1/F2 must be released before the next save
  // Playback: the log and header of the loaded file.
  cReplayLog playback;
  cReplayHeader playbackHeader;
  bool bPlaybackHeader = false;  // the loaded file had a header (version above 172)
};
extern cReplayRecorder g_replay;

// ---------------------------------------------------------------------------
// Streams

// Appends one frame to a log's two streams.
void ReplayRecordFrame(cReplayLog& log, uint16_t dirFlags, uint16_t buttons);
// Back to the first frame of a log.
void ReplayRewind(cReplayLog& log);
// The next frame of a log; false (values untouched) once either stream is used up.
bool ReplayNextFrame(cReplayLog& log, uint16_t& dirFlags, uint16_t& buttons);
// Frames of a stream (sum of its run lengths; runs below 1 count as 1, as they play).
int64_t ReplayStreamFrames(const cReplayLog& log, bool buttons);
// Frames not yet played from the playback position (the shorter stream counts).
int64_t ReplayFramesLeft(const cReplayLog& log);
// Empties the streams (the seed stays).
void ReplayClearStreams(cReplayLog& log);

// ---------------------------------------------------------------------------
// Live play

// The seed of a new attempt: the millisecond clock, except that the first
// attempt takes the seed fixed by ReplayFixFirstSeed (--seed).
uint32_t ReplayNextSeed();
void ReplayFixFirstSeed(uint32_t seed);
// A new attempt: the current log and header become the previous ones, the
// header takes the game record as it is now, the current log is emptied and
// gets the seed. Returns the seed (the stage seeds its generator with it).
uint32_t ReplayStartAttempt(cReplayRecorder& r, const cGameRecord& progressNow);
uint32_t ReplayStartAttempt(cReplayRecorder& r, const cGameRecord& progressNow, uint32_t seed);

enum eReplaySaveCheck : int {
  REPLAY_SAVE_NONE = 0,    // no save key, or the buzzer sounded: go on with the frame
  REPLAY_SAVE_HANDLED = 1,  // a save was asked for: the stage skips the rest of the frame
};
// What the save check asks of the rest of the program (defaults: a system sound
// through WM_GAME_PLAYSE, the save through WM_GAME_SAVEREPLAY).
struct cReplaySaveHooks {
  std::function<void(int systemSound)> playSound;
  std::function<void(int which)> requestSave;  // 0 current, 1 previous; returns when done
};
// F1 / F2 test of a play frame or a waiting loop (live play, recording on).
int ReplaySaveCheck(cReplayRecorder& r, bool f1Down, bool f2Down, const cReplaySaveHooks& hooks = {});
// The same with the keys read from the keyboard state.
int ReplaySaveCheckKeys(cReplayRecorder& r);

// ---------------------------------------------------------------------------
// Playback

// One play frame of a replay: the recorded values replace player 1's input, the
// direction code follows from them and the histories are updated. False at the
// end of the log (the input is then left cleared).
bool ReplayPlayFrame(cReplayLog& log, cInputState& s);

// ---------------------------------------------------------------------------
// Files

// The path saves start from: the stage or replay file being played.
void ReplaySetCurrentPath(const std::string& path);
const std::string& ReplayCurrentPath();
// The proposed name of a save: "user_data\rpl4\" + the file name of the current
// path with the replay extension and "_ij" (00 … 88) before it, the first that
// does not exist (the last tried when all do).
std::string ReplayDefaultName(const std::string& currentPath,
                              const std::function<bool(const std::string&)>& exists);
std::string ReplayDefaultName(const std::string& currentPath);

// Writes a replay file. False (and an existing file left as it was) when it
// could not be written.
bool ReplayWriteFile(const std::string& path, const cStageData& stage, const cReplayLog& log,
                     const cReplayHeader& header);
// Reads a replay file. False with a message when it does not open or ends early
// or is damaged; the outputs are then unspecified.
bool ReplayReadFile(const std::string& path, cReplayFile& out, std::string* error);
bool ReplayReadBytes(std::string_view bytes, cReplayFile& out, std::string* error);

// Loads a replay for playback: its log becomes the playback log (rewound), its
// stage is handed to the stage hook, and for files above version 172 its header
// becomes the game record. False with a report line when the file cannot be used.
bool ReplayLoadForPlayback(const std::string& path);

// Hooks the stage provides.
// The stage a save stores (its stored settings and placements), or null when no stage runs.
extern std::function<const cStageData*()> g_pfnReplayStageToSave;
// Takes the stage of a loaded replay as the stage to play.
extern std::function<void(cStageData&& stage)> g_pfnReplayStageLoaded;
// The save-file dialog: gets the proposed path, returns false when cancelled
// (path then unchanged). Null: the proposed name is taken without asking (headless runs).
extern std::function<bool(std::string& path, const char* title, const char* filter)> g_pfnReplaySaveDialog;

// The save question of this program: the proposed name is shown in a Yes/No box
// (in full screen too, which is restored after it); Yes saves under that name, No cancels.
// A name that already exists (all 81 names taken) is asked as an overwrite.
// Without a screen the box is answered by --answer (default No).
bool ReplayConfirmSaveName(std::string& path, const char* title, const char* filter);

// The main-thread side of WM_GAME_SAVEREPLAY: wParam 0 saves the current attempt,
// 1 the previous. Sets the dialog flags; a write failure asks to close.
intptr_t ReplaySaveService(uintptr_t wParam, intptr_t lParam);
// Installs ReplaySaveService for WM_GAME_SAVEREPLAY and the save question.
void ReplayInstallServices();

// Start-up with a replay file (--replay FILE): the file is loaded for playback
// and the stage scene opens on it in replay mode (as the title's replay choice
// does), looping until the player leaves. False, after an error box, when the
// file cannot be used.
bool ReplayStartPlayback(const std::string& path);
// Back to the state at process start (tests).
void ResetReplay();

}  // namespace k4
