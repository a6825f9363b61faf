/*
 * Keeps one ranking table in memory, along with the play mode and stage path it belongs to, and
 * enters the results of a cleared stage in it. The stage clear first asks for insert positions
 * through the service set up in InstallRankings, which loads the matching table. RegisterRanking
 * then obtains a name, inserts the scores at those positions, saves, and blocks while a separate
 * thread shows the window. Code that reads or changes g_ranking should call EnsureRankingLoaded
 * first, since another stage's table may be loaded.
 */
#include "modes/ranking.h"

#include <algorithm>

#include "base/clock.h"
#include "base/config.h"
#include "base/frame_hooks.h"
#include "base/frame_timer.h"
#include "base/log.h"
#include "base/scene.h"
#include "base/shell.h"
#include "base/sjis.h"
#include "base/thread.h"
#include "base/winmsg.h"
#include "data/game_record.h"
#include "data/option_settings.h"
#include "data/system_settings.h"
#include "gfx/dd.h"
#include "gfx/font_game.h"
#include "gfx/gfx_glue.h"
#include "gfx/surface_table.h"
#include "gfx/window_frame.h"
#include "input/input_devices.h"
#include "stage/clear.h"
#include "stage/stage.h"
#include "stage/stage_hud.h"
#include "ui/name_entry.h"

namespace k4 {

cRanking g_ranking;
std::function<bool(std::string& name)> g_pfnRankingNameEntry;

namespace {

// Matches none of the play modes 0-2, so the first EnsureRankingLoaded for one of them loads its
// table.
int s_loadedMode = -1;
std::string s_loadedPath;

constexpr int kWindowW = 270, kWindowH = 350;
// The ranking window over the stage after a registration: centred.
constexpr int kStageRankX = (640 - kWindowW) / 2, kStageRankY = (480 - kWindowH) / 2;
constexpr int SE_DECIDE_SOUND = 1, SE_GENRE = 6;

const char* SystemText(int index) {
  const cSystemSettings& ss = g_systemSettings;
  return index >= 0 && index < ss.vTexts.size() ? ss.Text(index).c_str() : "";
}

// The printed width, including a minus sign: 0 gives 1 and -45 gives 3. The wider type is needed
// because the lowest int has no positive counterpart.
int Digits(int v) {
  long long x = v < 0 ? -static_cast<long long>(v) : v;
  int d = v < 0 ? 2 : 1;
  while (x >= 10) {
    x /= 10;
    ++d;
  }
  return d;
}

// Five genres of twenty entries whatever the file held, so that an insertion
// never reaches outside them.
void Normalise(cRanking& r) {
  // Default directions by genre; only genre 2, which DrawRanking shows as a clear time, is better
  // when lower.
  static const int32_t kOrder[RANK_GENRES] = {1, 1, 0, 1, 1};
  auto& genres = r.vGenres.raw();
  while (genres.size() < RANK_GENRES) {
    cRankGenre g;
    // The current size is the index of the genre being added: a file with three genres gets
    // kOrder[3] and then kOrder[4].
    g.bHigherBetter = kOrder[genres.size()];
    genres.push_back(g);
  }
  if (genres.size() > RANK_GENRES) genres.resize(RANK_GENRES);
  for (auto& g : genres) {
    if (g.bHigherBetter != 0 && g.bHigherBetter != 1) g.bHigherBetter = 1;
    g.vEntries.raw().resize(RANK_ENTRIES);
  }
}

bool GenreOnFor(int playMode, int genre) {
  const cSystemSettings& ss = g_systemSettings;
  return ss.vRankModes.InRange(playMode) && ss.GenreOn(playMode, genre);
}

// Cuts a name to three characters (a double-byte character counts as one).
std::string LimitName(const std::string& name) {
  size_t i = 0;
  for (int chars = 0; i < name.size() && chars < 3; ++chars) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // A lead byte at the very end counts as one byte, so i never passes the end. A double-byte
    // character followed by "ABC" is cut after 2 + 1 + 1 = 4 bytes.
    i += (IsSjisLead(c) && i + 1 < name.size()) ? 2 : 1;
  }
  return name.substr(0, i);
}

// The display loop after a registration (on thRanking): the stage's picture
// and the ranking window of the genre shown with the new entry marked, until the
// confirm button.
void RankingDisplay(cStage& s) {
  const int mode = g_SceneManager.nPlayMode;
  NextRankGenre(mode, 0);
  // Captures the stage by reference, which holds because the function waits for the thread before
  // returning.
  auto loop = [&s, mode](void*) -> uint32_t {
    uint16_t prev = 0xFFFF;  // buttons held when the loop starts are not fresh presses
    for (;;) {
      MSG msg;
      bool quit = false;
      while (cThread::PeekThreadMessage(msg))
        if (msg.message == WM_QUIT) quit = true;
      if (quit || cThread::CurrentQuitRequested() || s.quitRequest) break;
      if (!g_run.bHeadless)
        while (!FrameWaitSimple(g_SceneManager.nFrameRate)) Sleep(1);
      FrameStart();
      if (g_frameHooks.lostSurfaceCheck && !g_frameHooks.lostSurfaceCheck()) break;
      if (g_frameHooks.readInput) g_frameHooks.readInput();
      const uint16_t b = Player1Input().buttons;
      // The first reading becomes its own predecessor: with confirm held, b and prev are both 1
      // and fresh is 0, so the button must be released and pressed again.
      if (prev == 0xFFFF) prev = b;
      const uint16_t fresh = static_cast<uint16_t>(b & ~prev);
      prev = b;
      bool done = false;
      if ((fresh & 8) && CountRankGenres(mode) >= 2) {
        s.PlaySound(SE_GENRE);
        NextRankGenre(mode, 1);
      }
      if (fresh & 1) {
        s.PlaySound(SE_DECIDE_SOUND);
        done = true;
      }
      s.DrawStage();
      const int genre = g_gameRecord.nRankGenre;
      // The new entry's row in the genre shown, or -1 for no mark where this clear did not place.
      const int row = s.rankingResult.InRange(genre) ? s.rankingResult[genre] : -1;
      DrawRanking(DDBackBuffer(), kStageRankX, kStageRankY, genre, row);
      if (g_frameHooks.present) g_frameHooks.present(g_SceneManager.nFrameRate);
      // The display's frames count as frames of the run, so that a run limited
      // to a number of frames (--frames) ends here too, and are shot when asked.
      GfxScreenshotAfterFrame(g_SceneManager.nFrameCount++);
      // Tested after presenting, so the last frame still appears.
      if (done || (g_run.nMaxFrames > 0 && g_SceneManager.nFrameCount >= g_run.nMaxFrames)) break;
    }
    return 0;
  };
  // Without the thread only the display is skipped; RegisterRanking has already tried to save.
  if (!thRanking.Start(loop, nullptr)) return;
  thRanking.PostThreadMessage(WM_APP);
  thRanking.Wait();
}

}  // namespace

bool LoadRanking(int playMode, const std::string& stagePath) {
  // Recorded before the load and kept when it fails, so a missing file is not tried again on every
  // EnsureRankingLoaded; the defaults serve instead.
  s_loadedMode = playMode;
  s_loadedPath = stagePath;
  const std::string path = RankingPath(playMode, stagePath);
  bool ok = !path.empty() && g_ranking.LoadFromFile(path.c_str()) != 0;
  if (!ok) g_ranking.SetDefaults();
  Normalise(g_ranking);
  return ok;
}

bool SaveRanking(int playMode, const std::string& stagePath) {
  const std::string path = RankingPath(playMode, stagePath);
  if (path.empty()) return false;
  Normalise(g_ranking);
  return g_ranking.SaveToFile(path.c_str()) != 0;
}

void EnsureRankingLoaded(int playMode, const std::string& stagePath) {
  // A matching table is left alone, which also keeps insertions that have not been saved.
  if (playMode != s_loadedMode || stagePath != s_loadedPath) LoadRanking(playMode, stagePath);
}

// Relies on the used entries standing best first with the unused ones behind them. The comparison
// is strict: with 500, 300, 300, 100 and higher better, a new 300 gets index 3, behind its equals.
int RankInsertPosition(const cRanking& r, int genre, int value) {
  if (!r.vGenres.InRange(genre)) return -1;
  const cRankGenre& g = r.vGenres.raw()[static_cast<size_t>(genre)];
  const auto& entries = g.vEntries.raw();
  for (size_t i = 0; i < entries.size(); ++i) {
    const cRankEntry& e = entries[i];
    if (!e.bUsed) return static_cast<int>(i);
    if (g.bHigherBetter ? e.nValue < value : e.nValue > value) return static_cast<int>(i);
  }
  return -1;
}

int RankInsertPosition(int genre, int value) { return RankInsertPosition(g_ranking, genre, value); }

// Does not check the order, so the position should come from RankInsertPosition for the same table
// and value.
void RankInsertAt(cRanking& r, int genre, int position, const std::string& name, int value) {
  if (!r.vGenres.InRange(genre) || position < 0 || position >= RANK_ENTRIES) return;
  auto& entries = r.vGenres.raw()[static_cast<size_t>(genre)].vEntries.raw();
  cRankEntry e;
  e.bUsed = 1;
  e.szName = name;
  e.nValue = value;
  entries.insert(entries.begin() + std::min<long>(position, static_cast<long>(entries.size())), e);
  // Drops the entry pushed beyond the twentieth place.
  entries.resize(RANK_ENTRIES);
}

void RankInsert(int genre, const std::string& name, int value) {
  const int at = RankInsertPosition(genre, value);
  if (at >= 0) RankInsertAt(g_ranking, genre, at, name, value);
}

int CountRankGenres(int playMode) {
  int n = 0;
  for (int i = 0; i < RANK_GENRES; ++i) n += GenreOnFor(playMode, i) ? 1 : 0;
  return n;
}

void NextRankGenre(int playMode, int steps) {
  // With no genre switched on, the skipping loops below would never end.
  if (CountRankGenres(playMode) == 0) return;
  int& genre = g_gameRecord.nRankGenre;
  if (genre < 0 || genre >= RANK_GENRES) genre = 0;
  const int dir = steps < 0 ? -1 : 1;
  // Adding RANK_GENRES keeps the dividend from going negative: backwards from 0 gives (0 - 1 + 5)
  // % 5 = 4.
  auto advance = [&] { genre = (genre + dir + RANK_GENRES) % RANK_GENRES; };
  if (steps == 0) {
    while (!GenreOnFor(playMode, genre)) advance();
    return;
  }
  // Each step moves at least once, then skips genres that are off. With 0, 2 and 4 on, one step
  // from 2 passes 3 and stops at 4; a single active genre leads back to itself.
  for (int k = 0; k < (steps < 0 ? -steps : steps); ++k) {
    advance();
    while (!GenreOnFor(playMode, genre)) advance();
  }
}

void DrawRanking(DDSURFACEDATA* dst, int x, int y, int genre, int highlighted) {
  Font& f = MediumFont();
  if (!dst || !f.IsReady() || !g_ranking.vGenres.InRange(genre)) return;
  DrawWindowFrame(dst, x + 1, y + 1, kWindowW, kWindowH, 1, 240);
  const char* label = SystemText(STXT_GENRE_FIRST + genre);
  if (g_config.nEnglish) f.DrawF(dst, x, y, "Ranking     %s", label);
  else f.DrawF(dst, x, y, SJ("ランキング    %s"), label);
  const auto& entries = g_ranking.vGenres.raw()[static_cast<size_t>(genre)].vEntries.raw();
  // The first entry's width sets the number column for all rows.
  const int firstDigits = entries.empty() ? 1 : Digits(entries[0].nValue);
  int last = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const cRankEntry& e = entries[i];
    if (!e.bUsed) continue;
    const int ry = y + 16 * (static_cast<int>(i) + 1);
    f.DrawF(dst, x + 16, ry, "%d", static_cast<int>(i) + 1);
    f.Draw(dst, x + 64, ry, e.szName.c_str());
    if (genre == 2) f.Draw(dst, x + 144, ry, ClearTimeText(e.nValue).c_str());
    else f.DrawF(dst, x + 16 * (9 + firstDigits - Digits(e.nValue)), ry, "%d", e.nValue);
    last = static_cast<int>(i);
  }
  if (CountRankGenres(g_SceneManager.nPlayMode) > 1) {
    const char* hint = SystemText(STXT_GENRE_HINT);
    int w = 0, h = 0;
    f.Measure(hint, &w, &h);
    // Leaves one empty row after the last used entry: with last 4, drawn at y + 80, the hint is at
    // y + 112. With no entries last is -1 and the hint is at y + 32.
    f.Draw(dst, x + 136 - w / 2, y + 16 * (last + 2) + 16, hint);
  }
  if (highlighted != -1) DDBltFast(dst, x, y + 16 * highlighted + 16, 16, 16, &g_aSurface[SURFACE_SYSTEM], 16, 48, 1);
}

std::string RankingName() {
  const int mode = g_optionSettings.nRankingMode;
  if (mode == 1 || mode == 3) return LimitName(g_optionSettings.szRankingName);
  std::string name = g_gameRecord.szLastName;
  // The result can be ignored, because a cancelled entry leaves the last name in place.
  if (g_pfnRankingNameEntry) g_pfnRankingNameEntry(name);
  name = LimitName(name);
  g_gameRecord.szLastName = name;
  return name;
}

void RegisterRanking(cStage& s) {
  const int mode = g_SceneManager.nPlayMode;
  const std::string& stagePath = g_gameRecord.szStagePath;
  EnsureRankingLoaded(mode, stagePath);
  const std::string name = RankingName();
  s.PlaySound(SE_RANKING);
  for (int i = 0; i < RANK_GENRES; ++i) {
    // Positions were found before any insertion; they stay valid because each genre receives at
    // most one entry.
    const int at = s.rankingResult.InRange(i) ? s.rankingResult[i] : -1;
    if (at != -1) RankInsertAt(g_ranking, i, at, name, s.rankingScores[i]);
  }
  // A failed save is only logged; the display still shows the table in memory.
  if (!SaveRanking(mode, stagePath)) ReportLog("%s", RankingPath(mode, stagePath).c_str());
  s.registered = 1;
  RankingDisplay(s);
}

void InstallRankings() {
  // The dialog runs on the main thread, which owns the window; the game thread waits for it.
  SetServiceHandler(WM_GAME_NAMEENTRY, [](uintptr_t wParam, intptr_t) -> intptr_t {
    auto* name = reinterpret_cast<std::string*>(wParam);
    return name && ui::RunNameEntry(*name) ? 1 : 0;
  });
  g_pfnRankingNameEntry = [](std::string& name) {
    // When no dialog can run, the name stays unchanged and no message is sent.
    if (!ui::CanRunModal()) return false;
    return SendMessage(WM_GAME_NAMEENTRY, reinterpret_cast<uintptr_t>(&name)) != 0;
  };
  g_clearServices.rankInsertPosition = [](int mode, const std::string& path, int genre, int value) {
    // A mode without a ranking folder is turned away before it can replace the loaded table.
    if (!RankingFolder(mode)) return -1;
    EnsureRankingLoaded(mode, path);
    return RankInsertPosition(genre, value);
  };
  g_clearServices.registerRanking = [](cStage& s) { RegisterRanking(s); };
}

}  // namespace k4
