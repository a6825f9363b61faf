// Checking a replay (--replay FILE --headless --no-draw): the attempt is played
// once, without looping, and the program ends with its result. The result goes
// into the last line of the state log and to standard output.
#pragma once
#include <string>

namespace k4 {

class cStage;

struct cReplayCheck {
  bool ended = false;       // the attempt ended (log used up, death or clear)
  std::string result;       // "end" (log used up), "death", "clear"
  long long framesLeft = 0; // recorded frames not played when it ended
  int score = 0;            // stage score
  int playTime = 0;         // play time of the attempt (hundredths of a second)
  long long playFrames = 0; // play frames of the attempt
};

// Whether this run checks a replay (set by the program's entry).
bool ReplayCheckOn();
void ReplayCheckEnable(bool on);
// Called where a replay attempt ends; true when the run checks a replay: the
// result is kept, the current frame is the last one run (the program then
// closes) and the caller must not restart the attempt.
bool ReplayCheckAttemptEnded(cStage& s, const char* result);
const cReplayCheck& ReplayCheckResult();
// The result as JSON fields (without braces), "" when nothing ended.
std::string ReplayCheckFields();
// The exit code of a check: 0 when the attempt played to its recorded end.
int ReplayCheckExitCode();
void ResetReplayCheck();

}  // namespace k4
