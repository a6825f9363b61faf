// The rankings: the ranking file of the stage being played (loaded for the play
// mode), the insert position of a result, the registration after a clear with
// its name and its display loop, the ranking window, and the genre shown.
#pragma once
#include <functional>
#include <string>

#include "data/ranking.h"

namespace k4 {

class cStage;
struct DDSURFACEDATA;

// The loaded ranking.
extern cRanking g_ranking;

// Loads the ranking of play mode 0-2 for the stored stage path; other modes and
// unreadable files leave the default ranking and give false.
bool LoadRanking(int playMode, const std::string& stagePath);
// Writes the loaded ranking through a temporary file that replaces the old one
// only when complete. False when it could not be written (the old file stays).
bool SaveRanking(int playMode, const std::string& stagePath);
// Makes the loaded ranking that of this play mode and stage (loads it when another is loaded).
void EnsureRankingLoaded(int playMode, const std::string& stagePath);

// The first entry an equal or worse value would displace: an empty entry or,
// for higher-is-better, a lower value (lower-is-better: a higher one); equal
// values keep the older entry first. -1 when the value does not qualify.
int RankInsertPosition(const cRanking& r, int genre, int value);
int RankInsertPosition(int genre, int value);
// Inserts {used, name, value} at position; the genre keeps 20 entries.
void RankInsertAt(cRanking& r, int genre, int position, const std::string& name, int value);
// Inserts at the value's own position (nothing when it does not qualify).
void RankInsert(int genre, const std::string& name, int value);

// Genres switched on for the play mode (0 when its ranking is off).
int CountRankGenres(int playMode);
// Moves the game record's genre shown: steps > 0 forward to the next genres
// switched on, 0 to the first switched-on genre from the current one, < 0 backwards.
void NextRankGenre(int playMode, int steps);

// The ranking window of one genre with its top left at (x, y); highlighted row or -1.
void DrawRanking(DDSURFACEDATA* dst, int x, int y, int genre, int highlighted);

// The name of a registration: the options' fixed name with ranking modes 1 and
// 3, else the name entered (starting from the game record's last name, which
// becomes the entered name).
std::string RankingName();
// Registers this clear: name, sound 16, insertion in the genres reached, saving,
// the ranking display until the confirm button.
void RegisterRanking(cStage& s);

// The name entry: edits name in place (at most 3 characters); false when
// cancelled (the name stays). Installed by the window's dialog; without it (a
// headless run) the name stays as it is.
extern std::function<bool(std::string& name)> g_pfnRankingNameEntry;

// Connects the rankings to the stage clear.
void InstallRankings();

}  // namespace k4
