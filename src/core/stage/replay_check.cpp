/*
 * Keeps a switch and one result for the whole program while a replay is checked. The first attempt
 * end reported copies the stage's figures into the result and caps the frame count; later ones
 * change nothing. The JSON text and the exit code are both read from that result, so they must be
 * taken before ResetReplayCheck wipes it.
 */
#include "stage/replay_check.h"

#include "base/config.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/winmsg.h"
#include "data/game_record.h"
#include "input/replay.h"
#include "stage/stage.h"

namespace k4 {

namespace {
bool s_on = false;
cReplayCheck s_check;
}  // namespace

bool ReplayCheckOn() { return s_on; }
void ReplayCheckEnable(bool on) { s_on = on; }

bool ReplayCheckAttemptEnded(cStage& s, const char* result) {
  if (!s_on) return false;
  if (!s_check.ended) {
    s_check.ended = true;
    s_check.result = result;
    s_check.framesLeft = ReplayFramesLeft(g_replay.playback);
    s_check.score = g_gameRecord.nStageScore;
    s_check.playTime = s.playTime;
    s_check.playFrames = s.playFrames;
    // No frame after this one: the game loop stops and asks to close.
    g_run.nMaxFrames = g_SceneManager.nFrameCount + 1;
  }
  return true;
}

const cReplayCheck& ReplayCheckResult() { return s_check; }

std::string ReplayCheckFields() {
  if (!s_check.ended) return {};
  return StrPrintf("\"result\":\"%s\",\"framesLeft\":%lld,\"replayScore\":%d,\"playTime\":%d,\"playFrames\":%lld",
                   s_check.result.c_str(), s_check.framesLeft, s_check.score, s_check.playTime, s_check.playFrames);
}

// A run that stops before any attempt ended gives 1, as does a death with 40 recorded frames left.
int ReplayCheckExitCode() { return s_check.ended && s_check.framesLeft == 0 ? 0 : 1; }

void ResetReplayCheck() {
  s_on = false;
  s_check = cReplayCheck{};
}

}  // namespace k4
