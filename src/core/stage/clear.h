// The stage clear: the run totals and extra lives booked when a clear is
// requested, the clear phase (banner, result window, ranking registration) and
// the choice of the scene that follows (the next part of a multi-part stage, the
// world map, the challenge list, the title or the same stage again).
#pragma once
#include <array>
#include <functional>
#include <string>

namespace k4 {

class cStage;

// What the clear needs from the modes above the stage: the rankings and the
// world map. Installed by them; empty members mean "not there" (no ranking
// place is ever reached, no registration, variant choice 0).
struct cClearServices {
  // Insert position of value in the loaded ranking of the play mode (loading it
  // first when another stage's ranking is loaded); -1 when it does not qualify.
  std::function<int(int playMode, const std::string& stagePath, int genre, int value)> rankInsertPosition;
  // Name, sound, insertion, saving and the ranking display for this clear.
  std::function<void(cStage&)> registerRanking;
  // The after-clear choice of the world-map point variant entered (0 back to
  // the map, 1 next loop, 2 to the title).
  std::function<int()> playedVariantAfterClear;
  // The 30-frame halt of an extra life (default: the stage's wait loop).
  std::function<void(cStage&)> extraLifeWait;
};
extern cClearServices g_clearServices;

inline constexpr int CLEAR_LEAVE_COUNT = 200;
inline constexpr int CLEAR_BANNER_STEP = 4;
inline constexpr int EXTRA_LIVES_MAX = 99;
inline constexpr int SE_CLEAR = 14, SE_EXTRA_LIFE = 15, SE_RANKING = 16;

// Extra lives earned when the total goes from before to after with interval e
// (0 when e is 0).
int ExtraLivesEarned(int before, int after, int interval);
// The file of part p of a multi-part stage: the path given by the clear command
// with the stage extension appended, else the stored stage path (cut after its
// base name and a dot) without the dot, "-" p and the extension.
std::string NextPartFile(const std::string& storedStagePath, int part, const std::string& pathFromCommand);
// The clear-time text of a ranking value in hundredths of a second: "MM:SS.hh"
// (minutes at least two digits).
std::string ClearTimeText(int hundredths);
// Horizontal offset of strip row (4 pixels high) of the sliding clear banner
// for the banner counter b: 0 once b ≥ 96, else −(96 − b) or +(96 − b) alternately.
int ClearBannerStripOffset(int row, int b);
// Which genres the result window and the ranking consider for this run: those
// on in the play mode's ranking list (started from the command line: the
// stage's own switches).
std::array<bool, 5> ClearShownGenres(const cStage& s);

// RequestClear's work, before the stage enters phase 4.
void ClearRequest(cStage& s);
// One frame of phase 4.
void ClearPhaseFrame(cStage& s);
// The ranking entry of a clear (only when it qualifies and is not registered yet).
void ClearRankingEntry(cStage& s);
// The scene after the clear (0 title, 1 world map, 3 challenge list, 4 stage).
int NextSceneAfterClear(cStage& s);
// Installs the clear into the stage's hooks.
void InstallStageClear();

}  // namespace k4
