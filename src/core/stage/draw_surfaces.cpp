// The pictures a stage draws from: the stage group of the numbered surfaces
// (with the stage's backgrounds in entries 55-62), the stage's own bitmaps and
// the chara bitmap exceptions; the backgrounds' run-time state.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/sjis.h"
#include "gfx/surface_table.h"
#include "data/database.h"
#include "gfx/dd.h"
#include "stage/stage.h"
#include "stage/stage_draw.h"

namespace k4 {

namespace {

constexpr int kFirstBackground = 55;
constexpr int kBackgroundSlots = 8;
// Counts from a file are not trusted beyond these.
constexpr size_t kMaxOwnPictures = 1024;
constexpr size_t kMaxExceptions = 4096;

// A picture named by the stage or a database: a bare file name lies in "bmp\".
std::string StagePicturePath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('\\') != std::string::npos || name.find('/') != std::string::npos) return name;
  return "bmp\\" + name;
}

void ReleaseAll(std::vector<DDSURFACEDATA>& v) {
  for (DDSURFACEDATA& sd : v) DDReleaseSurface(&sd);
  v.clear();
}

// Loads pictures into a fresh vector (sized once, never moved afterwards). A
// picture that cannot be loaded is traced and left empty.
template <typename NameOf>
void LoadPictures(std::vector<DDSURFACEDATA>& v, size_t count, NameOf nameOf, const char* failText) {
  ReleaseAll(v);
  v.resize(count);
  const int bpp = DDInfo().nBpp;
  for (size_t i = 0; i < count; ++i) {
    const std::string path = StagePicturePath(nameOf(i));
    if (path.empty()) continue;
    if (DDCreateSurfaceFromFile(&v[i], path.c_str(), 1, bpp, 0, DTMEMORYTYPE_VIDEO_NORT, nullptr, 0, 0, 0) != 0) {
      DDReleaseSurface(&v[i]);
      v[i] = DDSURFACEDATA{};
      Trace(failText, path.c_str());
    }
  }
}

void LoadOwn(cStageDrawState& d, const cStageData& st) {
  const size_t n = std::min(static_cast<size_t>(st.vBitmaps.size()), kMaxOwnPictures);
  LoadPictures(d.ownPictures, n, [&](size_t i) { return st.vBitmaps[static_cast<long long>(i)].szFile; },
               SJ("専用bmp %s 読み込み失敗！"));
}

void LoadExceptions(cStageDrawState& d) {
  const int size = DatabaseSize(eDatabase::CharaExc);
  const size_t n = size > 0 ? std::min(static_cast<size_t>(size), kMaxExceptions) : 0;
  LoadPictures(d.excPictures, n,
               [](size_t i) { return i == 0 ? std::string() : g_db.vCharaExcs[static_cast<long long>(i)].szFile; },
               SJ("専用bmp %s 読み込み失敗！"));
}

}  // namespace

cStageDrawState::~cStageDrawState() {
  ReleaseAll(ownPictures);
  ReleaseAll(excPictures);
  DDReleaseSurface(&lightMask);
  DDReleaseSurface(&blendScratch);
}

bool LoadStageSurfaces(cStage& s, bool fromStage) {
  // The stage being entered is the loaded one (the scene copies it at SetStage).
  const cStageData& st = g_stageData;
  for (int i = 0; i < kBackgroundSlots; ++i) {
    std::string name;
    if (i < st.vBacks.size() && !st.vBacks[i].nB01) name = StagePicturePath(st.vBacks[i].szFile);
    DDSURFACEDESCRIPTOR& d = g_aSurfaceDesc[static_cast<size_t>(kFirstBackground + i)];
    std::memset(d.szFileName, 0, sizeof d.szFileName);
    std::strncpy(d.szFileName, name.c_str(), sizeof d.szFileName - 1);
  }
  const bool ok =
      DDLoadSurfaces(g_aSurface.data(), SurfaceGroup(fromStage ? eSurfaceGroup::StageFromStage : eSurfaceGroup::StageFromScene));
  // Every stage has pictures of its own: a next part gets its own, not the last part's.
  LoadOwn(s.draw, st);
  if (!fromStage || s.draw.excPictures.empty()) LoadExceptions(s.draw);
  s.draw.lightMaskMode = 0;
  s.draw.surfacesInvalid = 0;
  return ok;
}

void ReloadOwnPictures(cStage& s) {
  LoadOwn(s.draw, s.data);
  for (DDSURFACEDATA& sd : s.draw.excPictures)
    if (sd.bLost || (sd.lpDDS && sd.lpDDS->bReportsLost)) {
      LoadExceptions(s.draw);
      break;
    }
  s.draw.lightMaskMode = 0;
}

void ReleaseStageSurfaces(cStage& s) {
  ReleaseAll(s.draw.ownPictures);
  ReleaseAll(s.draw.excPictures);
  DDReleaseSurface(&s.draw.lightMask);
  s.draw.lightMask = DDSURFACEDATA{};
  s.draw.lightMaskMode = 0;
  DDReleaseSurface(&s.draw.blendScratch);
  s.draw.blendScratch = DDSURFACEDATA{};
}

void ResetStageDrawing(cStage& s) {
  cStageDrawState& d = s.draw;
  d.backs.assign(static_cast<size_t>(std::max(0LL, static_cast<long long>(s.data.vBacks.size()))), cBackgroundState{});
  for (size_t i = 0; i < d.backs.size(); ++i) d.backs[i].shown = s.data.vBacks[static_cast<long long>(i)].nB02 ? 1 : 0;
  d.frame = 0;
  const int animes = DatabaseSize(eDatabase::Anime);
  d.blockAnimes.assign(animes > 0 ? static_cast<size_t>(animes) : 0, cBlockAnime{});
}

void StageSetBackgroundShown(cStage& s, int number, int mode) {
  if (number < 1 || static_cast<size_t>(number) > s.draw.backs.size()) return;
  int& shown = s.draw.backs[static_cast<size_t>(number) - 1].shown;
  switch (mode) {
    case 0: shown = 1; break;
    case 1: shown = 0; break;
    case 2: shown = !shown; break;
    default: break;
  }
}

}  // namespace k4
