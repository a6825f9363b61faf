/*
 * Loads the ten database files into cDatabases and derives playback timelines from them. Each
 * record class registers its fields in Describe, and some override Read to adjust values from
 * older file versions. LoadDatabases reads the files in enum order through WithList, which maps a
 * database kind to its list; BuildDatabaseTables then needs the filled lists to clean strings and
 * build the timelines. ReadDatabaseBytes and WriteDatabaseBytes take the same record path with
 * bytes in memory.
 */
#include "data/database.h"

#include <cstdint>

#include "base/log.h"
#include "base/sjis.h"

namespace k4 {

cDatabases g_db;

namespace {
// g_dwFileVersion is global state, so the Read overrides depend on it still describing the file
// being read.
bool Before(uint32_t v) { return g_dwFileVersion < v; }

// Tenths of a second to frames, saturated at the int32 limits.
int32_t TenthsToFrames(int32_t tenths) {
  // Multiplied in 64 bits so that the range checks see the true product: 15 tenths give 90 frames,
  // while 400000000 would give 2400000000 and is cut to INT32_MAX.
  int64_t f = int64_t{tenths} * 6;
  if (f > INT32_MAX) return INT32_MAX;
  if (f < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(f);
}

void StripCR(std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r') out.push_back(c);
  s.swap(out);
}

// Every string of a record and of the records nested in it.
void StripRecord(cRecord& r) {
  // Walks the layout instead of named members, so a string newly registered in Describe is covered
  // without a change here. Lists and nested records recurse: an animation set reaches its
  // animations and then their frames.
  const cRecordLayout& L = r.Layout();
  for (const RECSTRING& s : L.strings) StripCR(r.StringRef(s));
  for (const RECTAIL& t : L.tails) {
    void* m = r.TailData(t);
    switch (t.kind) {
      case eTailKind::RecordList:
      case eTailKind::PrefixedList:
        for (size_t i = 0, n = t.ops->size(m); i < n; ++i) StripRecord(*t.ops->at(m, i));
        break;
      case eTailKind::Optional:
      case eTailKind::Inline:
        if (t.ops->size(m)) StripRecord(*t.ops->at(m, 0));
        break;
      default:
        break;
    }
  }
}
}  // namespace

void cAnimeFrame::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nPattern));
  b.Field(K4_F(nDuration));
  b.Field(K4_F(bLoopMark));
}

void cAnimeData::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nSheet), 55);
  b.Field(K4_F(nSheetKind), 55);
  b.Field(K4_F(nOption), 55);
  b.String(K4_F(szName));
  b.RecordList(K4_F(vFrames));
}

void cAnimeSetData::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nA1));
  b.Field(K4_F(nA2));
  b.Field(K4_F(nA3), 119);
  b.String(K4_F(szName));
  b.RecordList(K4_F(vAnimes));
}

void cCharaExcData::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nE1), 152);
  b.Field(K4_F(nE2), 172);
  b.Field(K4_F(nE3), 172);
  b.String(K4_F(szName));
  b.String(K4_F(szFile));
}
void cCharaExcData::Read(cRecordFile& file) {
  cRecord::Read(file);
  // The field is stored from version 152, but a value from 152 itself is read and then dropped;
  // only 153 and later keep it.
  if (Before(153)) nE1 = 0;
}

void cSwordFrame::Describe(cLayoutBuilder& b) {
  // The third and fourth values (the mirror flags) arrived in version 138:
  // registered one by one. The order is the one the swords read (SWF_*).
  static const char* const kNames[10] = {"nSourceX", "nSourceY", "bMirrorX", "bMirrorY", "nPlace",
                                         "nOffsetX", "nOffsetY", "nWidth",   "nHeight",  "nTime"};
  for (int i = 0; i < 10; ++i) b.Field(kNames[i], nF[i], (i == 2 || i == 3) ? 138 : 0);
}

void cSwordTypeData::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nT1), 151);
  b.String(K4_F(szName));
  b.String(K4_F(szFile));
  b.String(K4_F(szFile2));
  b.RecordList(K4_F(vFrames));
}
void cSwordTypeData::Read(cRecordFile& file) {
  cRecord::Read(file);
  // Versions 151 and 152 store this value, yet it is zeroed here; the base read must still consume
  // it to stay in step with the file.
  if (Before(153)) nT1 = 0;
}

void cEffectFrame::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nPattern));
  b.Field(K4_F(nDuration));
}

void cEffectData::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nE1), 151);
  b.Field(K4_F(nE2));
  b.Field(K4_F(nE3));
  b.Field(K4_F(nE4));
  b.String(K4_F(szName));
  b.String(K4_F(szFile));
  b.RecordList(K4_F(vFrames));
}
void cEffectData::Read(cRecordFile& file) {
  cRecord::Read(file);
  if (Before(153)) nE1 = 0;
}

void cCharaEffectData::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nKind));
  b.Field(K4_F(nParam));
  b.String(K4_F(szName));
}
void cCharaEffectData::Read(cRecordFile& file) {
  cRecord::Read(file);
  // Files up to version 510 get the parameters below overwritten after the base read, whatever
  // they held; 511 and later keep their stored values.
  if (g_dwFileVersion > 510) return;
  // Parameters added later: the wave roughness of kinds 4 and 5, the circle roughness of 10.
  if (nKind == 4 || nKind == 5) nParam[4] = 2;
  if (nKind == 10) nParam[3] = 2;
}

void cScrEffectData::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(nKind));
  b.Field(K4_F(nParam));
  b.String(K4_F(szName));
}
void cScrEffectData::Read(cRecordFile& file) {
  cRecord::Read(file);
  if (g_dwFileVersion > 510) return;
  if (nKind == 6) nParam[4] = 8;
  if (nKind == 7) nParam[4] = 10;
  if (nKind == 10) nParam[3] = 8;
}

// --- files -----------------------------------------------------------------------

namespace {
struct cDbFile {
  const char* path;
  const char* name;
};
// Indexed by the value of eDatabase, so the rows must stay in the enum's order.
const cDbFile kFiles[] = {
    {"data\\database\\AnimeSet.dat", "AnimeSet.dat"},      {"data\\database\\Anime.dat", "Anime.dat"},
    {"data\\database\\Bmp_CharaExc.dat", "Bmp_CharaExc.dat"}, {"data\\database\\SwordType.dat", "SwordType.dat"},
    {"data\\database\\Effect.dat", "Effect.dat"},          {"data\\database\\CharaEffect.dat", "CharaEffect.dat"},
    {"data\\database\\ScrEffect.dat", "ScrEffect.dat"},    {"data\\database\\Picture.dat", "Picture.dat"},
    {"data\\database\\Sound.dat", "Sound.dat"},            {"data\\database\\Bgm.dat", "Bgm.dat"},
};

// The lists have different element types, so f has to accept each of them and return the same type
// for all. The default branch serves Bgm.
template <class F>
auto WithList(eDatabase k, cDatabases& db, F&& f) {
  switch (k) {
    case eDatabase::AnimeSet: return f(db.vAnimeSets);
    case eDatabase::Anime: return f(db.vAnimes);
    case eDatabase::CharaExc: return f(db.vCharaExcs);
    case eDatabase::SwordType: return f(db.vSwordTypes);
    case eDatabase::Effect: return f(db.vEffects);
    case eDatabase::CharaEffect: return f(db.vCharaEffects);
    case eDatabase::ScrEffect: return f(db.vScrEffects);
    case eDatabase::Picture: return f(db.vPictures);
    case eDatabase::Sound: return f(db.vSounds);
    default: return f(db.vBgms);
  }
}
}  // namespace

const char* DatabasePath(eDatabase k) { return kFiles[static_cast<int>(k)].path; }
const char* DatabaseFileName(eDatabase k) { return kFiles[static_cast<int>(k)].name; }

int DatabaseSize(eDatabase k) {
  if (!g_db.bLoaded) return -1;
  return WithList(k, g_db, [](auto& v) { return v.size(); });
}

bool LoadDatabases(cDatabases& db) {
  // Cleared first and set only after the last file, so after a failed load of g_db DatabaseSize
  // answers -1 even though some lists may already be filled.
  db.bLoaded = false;
  for (int i = 0; i < static_cast<int>(eDatabase::Count); ++i) {
    const eDatabase k = static_cast<eDatabase>(i);
    cRecordFile* f = OpenRecordFile(DatabasePath(k));
    bool ok = f != nullptr;
    if (f) {
      WithList(k, db, [&](auto& v) { ReadRecordArray(v, *f); return 0; });
      if (f->Failed()) {
        ReportLog("%s : %s", DatabasePath(k), f->Problem().c_str());
        ok = false;
      }
      CloseRecordFile(f);
    }
    if (!ok) {
      ReportLog(SJ("%s のロードに失敗！"), DatabasePath(k));
      ErrorBoxF(SJ("%s のロードに失敗！"), DatabasePath(k));
      return false;
    }
  }
  db.bLoaded = true;
  return true;
}

// Example: frames of 5 and 10 tenths, the second marked, give steps of 30 and 60 frames with bLoop
// 0 and 1, then a TIMELINE_LOOP step with bLoop 1. Without a mark the flag stays 0 to the end.
// With isNone the durations are 0 and the last step is TIMELINE_STOP.
cGuardedVector<cTimelineStep> BuildAnimeTimeline(const cAnimeData& anime, bool isNone) {
  cGuardedVector<cTimelineStep> t;
  t.reserve(anime.vFrames.raw().size() + 1);
  int loop = 0;
  for (const cAnimeFrame& f : anime.vFrames.raw()) {
    if (f.bLoopMark == 1) loop = 1;
    t.push_back({f.nPattern, isNone ? 0 : TenthsToFrames(f.nDuration), loop});
  }
  if (isNone) t.push_back({TIMELINE_STOP, 0, 1});
  else t.push_back({TIMELINE_LOOP, 0, loop});
  return t;
}

void BuildDatabaseTables(cDatabases& db) {
  WithList(eDatabase::AnimeSet, db, [](auto&) { return 0; });
  for (int i = 0; i < static_cast<int>(eDatabase::Count); ++i)
    WithList(static_cast<eDatabase>(i), db, [](auto& v) {
      for (auto& r : v.raw()) StripRecord(r);
      return 0;
    });
  // Entry 0 means "none", so its kind is forced to 0 whatever the file says.
  if (!db.vCharaEffects.empty()) db.vCharaEffects.raw()[0].nKind = 0;
  if (!db.vScrEffects.empty()) db.vScrEffects.raw()[0].nKind = 0;
  // Rebuilt from empty, so a second call does not append duplicates. Timeline i belongs to
  // animation i, and only index 0 gets the stop form.
  db.vAnimeTimelines.clear();
  db.vAnimeTimelines.reserve(db.vAnimes.raw().size());
  for (size_t i = 0; i < db.vAnimes.raw().size(); ++i)
    db.vAnimeTimelines.push_back(BuildAnimeTimeline(db.vAnimes.raw()[i], i == 0));
  // Effects play once: their timelines end with "stop".
  db.vEffectTimelines.clear();
  for (const cEffectData& e : db.vEffects.raw()) {
    cGuardedVector<cTimelineStep> t;
    for (const cEffectFrame& f : e.vFrames.raw()) t.push_back({f.nPattern, TenthsToFrames(f.nDuration), 0});
    t.push_back({TIMELINE_STOP, 0, 1});
    db.vEffectTimelines.push_back(std::move(t));
  }
}

bool ReadDatabaseBytes(eDatabase k, std::string_view bytes, cDatabases& db, std::string* problem) {
  auto f = cRecordFile::FromBytes(bytes);
  if (!f->Stopped()) WithList(k, db, [&](auto& v) { ReadRecordArray(v, *f); return 0; });
  // The text is copied out on success as well, so callers should judge by the return value.
  if (problem) *problem = f->Problem();
  return !f->Failed();
}

std::string WriteDatabaseBytes(eDatabase k, cDatabases& db) {
  auto f = cRecordFile::ForWriting();
  WithList(k, db, [&](auto& v) { WriteRecordArray(v, *f); return 0; });
  return std::string(f->Bytes());
}

}  // namespace k4
