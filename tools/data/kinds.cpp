/*
 * Turns game data files into JSON documents and back, and lists what is wrong with a file, with
 * the caller naming the sort of data by a short kind string. DumpBytes, BuildBytes and CheckBytes
 * branch in the same order: the key configuration, then the database lists found by FindDb and
 * reached through WithDbList, then the single records made by MakeRecord. Problems in the bytes
 * are collected as texts, while a malformed document throws cJsonError. File and data versions
 * travel in globals, so a file must be opened before its version is looked at, and the data
 * version set before anything is written.
 */
#include "kinds.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

#include "base/log.h"
#include "data/common_palette.h"
#include "data/database.h"
#include "data/stage.h"
#include "data/replay_file.h"
#include "data/boot_settings.h"
#include "data/game_record.h"
#include "data/key_config.h"
#include "data/option_settings.h"
#include "data/ranking.h"
#include "data/system_settings.h"
#include "data/window_placement.h"
#include "data/world_map_data.h"

using namespace k4;

namespace k4tool {

namespace {

struct cDbKind {
  const char* szKind;
  eDatabase db;
};
// A kind listed here also needs a case in WithDbList; without one the callback is not called and
// the dump shows an empty record list.
const cDbKind kDbKinds[] = {
    {"animeset", eDatabase::AnimeSet}, {"anime", eDatabase::Anime},           {"charaexc", eDatabase::CharaExc},
    {"swordtype", eDatabase::SwordType}, {"effect", eDatabase::Effect},       {"charaeffect", eDatabase::CharaEffect},
    {"screffect", eDatabase::ScrEffect}, {"picture", eDatabase::Picture},     {"sound", eDatabase::Sound},
    {"bgm", eDatabase::Bgm}};

// Exact, case-sensitive match. The result points into the static table, so nobody frees it; null
// means that the kind is not a database list, and callers then go on to MakeRecord.
const cDbKind* FindDb(const std::string& kind) {
  for (const auto& d : kDbKinds)
    if (kind == d.szKind) return &d;
  return nullptr;
}

// Gives a new record at its class defaults, owned by the caller. Database kinds and "keyconfig"
// yield null here just as an unknown name does, so callers must deal with those before they report
// null as an unknown kind.
std::unique_ptr<cRecord> MakeRecord(const std::string& kind) {
  if (kind == "system") return std::make_unique<cSystemSettings>();
  if (kind == "worldmap") return std::make_unique<cWorldMap>();
  if (kind == "option") return std::make_unique<cOptionSettings>();
  if (kind == "boot") return std::make_unique<cBootSettings>();
  if (kind == "window") return std::make_unique<cWindowPlacement>();
  if (kind == "save") return std::make_unique<cGameRecord>();
  if (kind == "ranking") return std::make_unique<cRanking>();
  if (kind == "replay") return std::make_unique<cReplayFile>();
  if (kind == "stage") return std::make_unique<cStageData>();
  if (kind == "palette") return std::make_unique<cCommonPalette>();
  return nullptr;
}

// Calls fn with the list of database kind k inside db.
template <class F>
void WithDbList(eDatabase k, cDatabases& db, F&& fn) {
  // The lists have different element types, so fn is instantiated once per case and has to be
  // generic, such as a lambda taking auto&. fn runs at most once.
  switch (k) {
    case eDatabase::AnimeSet: fn(db.vAnimeSets); break;
    case eDatabase::Anime: fn(db.vAnimes); break;
    case eDatabase::CharaExc: fn(db.vCharaExcs); break;
    case eDatabase::SwordType: fn(db.vSwordTypes); break;
    case eDatabase::Effect: fn(db.vEffects); break;
    case eDatabase::CharaEffect: fn(db.vCharaEffects); break;
    case eDatabase::ScrEffect: fn(db.vScrEffects); break;
    case eDatabase::Picture: fn(db.vPictures); break;
    case eDatabase::Sound: fn(db.vSounds); break;
    case eDatabase::Bgm: fn(db.vBgms); break;
    default: break;
  }
}

// The cast to unsigned char matters: where char is signed, bytes above 0x7F are negative, and
// passing those to tolower is undefined.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// rec must be the record MakeRecord gives for the same kind, because the cast to cReplayFile is
// not checked at run time. A replay is written as its three parts rather than through one layout.
json RecordDocument(const std::string& kind, cRecord& rec) {
  if (kind == "replay") {
    auto& r = static_cast<cReplayFile&>(rec);
    json o = json::object();
    o["stage"] = RecordToJson(r.stage);
    o["log"] = RecordToJson(r.log);
    // The key stays in the document even without a header, with null as its value. Wrapping
    // nullptr in json gives both arms of the conditional the same type.
    o["header"] = r.bHasHeader ? RecordToJson(r.header) : json(nullptr);
    return o;
  }
  return RecordToJson(rec);
}

// Counterpart of RecordDocument, with the same demand that rec fits kind. The last argument to
// JsonToRecord becomes the start of the path in error messages, such as "record.stage".
void RecordFromDocument(const std::string& kind, const json& j, cRecord& rec) {
  if (kind == "replay") {
    auto& r = static_cast<cReplayFile&>(rec);
    if (!j.is_object()) throw cJsonError("record: an object with \"stage\", \"log\" and \"header\" is expected");
    // Unknown keys are refused before any part is filled, so a misspelt "haeder" is an error
    // rather than a part silently left at its defaults.
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "stage" && it.key() != "log" && it.key() != "header")
        throw cJsonError("record." + it.key() + ": not a part of a replay file");
    if (j.contains("stage")) JsonToRecord(j["stage"], r.stage, "record.stage");
    if (j.contains("log")) JsonToRecord(j["log"], r.log, "record.log");
    // A null header is what RecordDocument writes for a replay without one, so it is accepted and
    // r.header keeps its values.
    if (j.contains("header") && !j["header"].is_null()) JsonToRecord(j["header"], r.header, "record.header");
    return;
  }
  JsonToRecord(j, rec, "record");
}

json KeyConfigToJson(const cKeyConfig& k) {
  json entries = json::array();
  // Each inner brace pair starts with a string, which makes nlohmann::json build an object from
  // the list rather than an array of arrays.
  for (const auto& e : k.aEntry)
    entries.push_back(json{{"nDevice", e.nDevice}, {"nCode", e.nCode}, {"nReserved", e.nReserved}});
  json o = json::object();
  o["aEntry"] = entries;
  o["nCount"] = k.nCount;
  o["nJoyCount"] = k.nJoyCount;
  o["bMapping"] = k.bMapping;
  return o;
}

// Starts from the defaults and overwrites only what the object names, so a missing member keeps
// its default. Unknown names throw, both at the top level and inside an entry.
cKeyConfig KeyConfigFromJson(const json& j) {
  cKeyConfig k;
  k.SetDefaults();
  if (!j.is_object()) throw cJsonError("keyconfig: an object is expected");
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    std::string w = "keyconfig." + key;
    if (key == "aEntry") {
      // The array must be complete because entries are matched by position; a shorter one could
      // not tell which keys it leaves out. Inside an entry, members may still be missing.
      if (!it->is_array() || it->size() != KEYCONFIG_ENTRIES) throw cJsonError(w + ": an array of 12 entries is expected");
      for (size_t i = 0; i < KEYCONFIG_ENTRIES; ++i) {
        const json& e = (*it)[i];
        std::string we = w + "[" + std::to_string(i) + "]";
        if (!e.is_object()) throw cJsonError(we + ": an object is expected");
        for (auto m = e.begin(); m != e.end(); ++m) {
          // The field type passed here must match the member's real width, since JsonToValue gets
          // only a raw pointer: nDevice is written as 32 bits, nCode and nReserved as 16. The
          // range check follows from the same type.
          if (m.key() == "nDevice") JsonToValue(*m, &k.aEntry[i].nDevice, eFieldType::I32, 0, we + ".nDevice");
          else if (m.key() == "nCode") JsonToValue(*m, &k.aEntry[i].nCode, eFieldType::I16, 0, we + ".nCode");
          else if (m.key() == "nReserved") JsonToValue(*m, &k.aEntry[i].nReserved, eFieldType::I16, 0, we + ".nReserved");
          else throw cJsonError(we + "." + m.key() + ": not a member of a key entry");
        }
      }
    } else if (key == "nCount") {
      JsonToValue(*it, &k.nCount, eFieldType::I32, 0, w);
    } else if (key == "nJoyCount") {
      JsonToValue(*it, &k.nJoyCount, eFieldType::I32, 0, w);
    } else if (key == "bMapping") {
      JsonToValue(*it, &k.bMapping, eFieldType::I32, 0, w);
    } else {
      throw cJsonError(w + ": not a member of the key configuration");
    }
  }
  return k;
}

// Call it after reading, because the state and the number of bytes left depend on how far the
// reader got. Only the first matching failure is reported, a specific problem text before the
// general ones. Leftover bytes count only if reading did not stop, since after a stop they are
// merely unread data.
void AddFileProblems(const cRecordFile& f, std::vector<std::string>& problems) {
  if (!f.Problem().empty()) problems.push_back(f.Problem());
  else if (f.Short()) problems.push_back("the file ends before its data");
  else if (f.Fault()) problems.push_back("the data does not match the record layout");
  if (!f.Stopped() && f.Left() > 0)
    problems.push_back(StrPrintf("%zu bytes after the end of the data (not read by the player)", f.Left()));
}

// Appends a message for each entry whose template reference or flag count does not fit. own is the
// size of the stage palette that holds templates for this sort of entry. Only table 2 has its
// index checked, as only the stage's own palettes are at hand: with own 3, indices 0 to 2 pass,
// while 3 and -1 are reported.
template <class V>
void CheckTemplates(const V& list, const char* what, int blockPal, int charaPal, int itemPal, int own,
                    std::vector<std::string>& out) {
  for (int i = 0; i < list.size(); ++i) {
    const auto& r = list.raw()[static_cast<size_t>(i)];
    if (r.nTemplateTable > 2)
      out.push_back(StrPrintf("%s %d: template table %d (0 none, 1 common, 2 stage)", what, i, r.nTemplateTable));
    else if (r.nTemplateTable == 2 && (r.nTemplateIndex < 0 || r.nTemplateIndex >= own))
      out.push_back(StrPrintf("%s %d: template index %d, the stage palette has %d", what, i, r.nTemplateIndex, own));
    // The expected count comes from the element type itself, so the same template serves blocks,
    // charas and items. The reference has to be stripped first, because decltype(r) is a reference
    // type and cannot be used before "::".
    if (r.vInherit.size() != std::remove_reference_t<decltype(r)>::kInheritFlags)
      out.push_back(StrPrintf("%s %d: %d inherit flags, expected %d", what, i, r.vInherit.size(),
                              std::remove_reference_t<decltype(r)>::kInheritFlags));
  }
  (void)blockPal, (void)charaPal, (void)itemPal;
}

// Checks references and positions within one stage, for stage files and for the stage inside a
// replay. It only appends to out, so messages already there are kept.
void CheckStage(const cStageData& s, std::vector<std::string>& out) {
  const int nb = s.vBlockPalette.size(), nc = s.vCharaPalette.size(), ni = s.vItemPalette.size();
  CheckTemplates(s.vBlockPalette, "block palette entry", nb, nc, ni, nb, out);
  CheckTemplates(s.vCharaPalette, "chara palette entry", nb, nc, ni, nc, out);
  CheckTemplates(s.vItemPalette, "item palette entry", nb, nc, ni, ni, out);
  CheckTemplates(s.vBlocks, "placed block", nb, nc, ni, nb, out);
  CheckTemplates(s.vCharas, "placed chara", nb, nc, ni, nc, out);
  CheckTemplates(s.vItems, "placed item", nb, nc, ni, ni, out);
  // Blocks can also name an item, and table 2 again means the stage's own palette, so the limit is
  // the item count ni and not the block count. Palette blocks and placed blocks both have to be
  // usable as cBlockData.
  auto checkItemRef = [&](const auto& list, const char* what) {
    for (int i = 0; i < list.size(); ++i) {
      const cBlockData& b = list.raw()[static_cast<size_t>(i)];
      if (b.nItemTable == 2 && (b.nItemIndex < 0 || b.nItemIndex >= ni))
        out.push_back(StrPrintf("%s %d: item index %d, the stage item palette has %d", what, i, b.nItemIndex, ni));
    }
  };
  checkItemRef(s.vBlockPalette, "block palette entry");
  checkItemRef(s.vBlocks, "placed block");
  if (s.nWidth <= 0 || s.nHeight <= 0) out.push_back(StrPrintf("stage size %d x %d is empty", s.nWidth, s.nHeight));
  // Positions count from 0, so on a stage 20 wide nX may be 0 to 19. If the width or height is 0
  // or less, no position fits and each placed thing is reported along with the empty size.
  auto checkPlaced = [&](const auto& list, const char* what) {
    for (int i = 0; i < list.size(); ++i) {
      const auto& r = list.raw()[static_cast<size_t>(i)];
      if (r.nX < 0 || r.nY < 0 || r.nX >= s.nWidth || r.nY >= s.nHeight)
        out.push_back(StrPrintf("%s %d at (%d, %d) lies outside the %d x %d stage", what, i, r.nX, r.nY, s.nWidth, s.nHeight));
    }
  };
  checkPlaced(s.vBlocks, "placed block");
  checkPlaced(s.vCharas, "placed chara");
  checkPlaced(s.vItems, "placed item");
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. The
// second text is for people to read; some rows hold a pattern or two paths. A new kind needs a row
// here as well as an entry in MakeRecord or the database table, and one in KindFromFileName if its
// name should be recognised.
const std::vector<cKindInfo>& Kinds() {
  static const std::vector<cKindInfo> kinds = {
      {"system", "data\\System.dat"},
      {"worldmap", "data\\WorldMap.dat"},
      {"palette", "data\\CommonPalette.cplt4"},
      {"stage", "stage files *.stg4_NNN"},
      {"animeset", "data\\database\\AnimeSet.dat"},
      {"anime", "data\\database\\Anime.dat"},
      {"charaexc", "data\\database\\Bmp_CharaExc.dat"},
      {"swordtype", "data\\database\\SwordType.dat"},
      {"effect", "data\\database\\Effect.dat"},
      {"charaeffect", "data\\database\\CharaEffect.dat"},
      {"screffect", "data\\database\\ScrEffect.dat"},
      {"picture", "data\\database\\Picture.dat"},
      {"sound", "data\\database\\Sound.dat"},
      {"bgm", "data\\database\\Bgm.dat"},
      {"option", "user_data\\Option.dat"},
      {"keyconfig", "user_data\\KeyConfig.dat"},
      {"boot", "user_data\\Boot.dat"},
      {"window", "user_data\\Window.dat"},
      {"save", "user_data\\story\\StoryNN.dat, user_data\\challenge\\Challenge.dat"},
      {"ranking", "ranking files *.rkg"},
      {"replay", "replay files *.rpl4_NNN"},
  };
  return kinds;
}

bool IsKnownKind(const std::string& kind) {
  for (const auto& k : Kinds())
    if (kind == k.szName) return true;
  return false;
}

// Judges by the name alone, without opening the file, and returns an empty string if the name says
// nothing. For "data\\database\\Bmp_CharaExc.dat" the extension is "dat" and the base
// "bmp_charaexc", which gives "charaexc".
std::string KindFromFileName(const std::string& path) {
  // Both separators are accepted, so Windows paths are also split correctly on other systems.
  size_t cut = path.find_last_of("/\\");
  std::string name = Lower(cut == std::string::npos ? path : path.substr(cut + 1));
  size_t dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  if (ext == "json") return std::string();
  if (ext == "rkg") return "ranking";
  if (ext == "cplt4") return "palette";
  // rfind with position 0 tests for a prefix, so a numbered extension such as "stg4_012" matches
  // whatever its number.
  if (ext.rfind("stg4", 0) == 0) return "stage";
  if (ext.rfind("rpl4", 0) == 0) return "replay";
  if (ext != "dat") return std::string();
  static const std::pair<const char*, const char*> names[] = {
      {"system", "system"},       {"worldmap", "worldmap"},     {"option", "option"},       {"keyconfig", "keyconfig"},
      {"boot", "boot"},           {"window", "window"},         {"challenge", "save"},      {"animeset", "animeset"},
      {"anime", "anime"},         {"bmp_charaexc", "charaexc"}, {"swordtype", "swordtype"}, {"effect", "effect"},
      {"charaeffect", "charaeffect"}, {"screffect", "screffect"}, {"picture", "picture"}, {"sound", "sound"},
      {"bgm", "bgm"}};
  for (const auto& [b, k] : names)
    if (base == b) return k;
  // The length test is needed because all_of is true for an empty range: without it plain
  // "story.dat" would count as a save. "story01" passes, "story1a" does not.
  if (base.size() > 5 && base.rfind("story", 0) == 0 &&
      std::all_of(base.begin() + 5, base.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return "save";
  return std::string();
}

// Shows as much as could be read: damage is added to problems and the document is still returned,
// with the values reached so far. Only an unknown kind throws.
json DumpBytes(const std::string& kind, const std::string& bytes, std::vector<std::string>& problems) {
  json doc = json::object();
  doc["kind"] = kind;
  // A key configuration does not go through cRecordFile, so its document has no version.
  if (kind == "keyconfig") {
    cKeyConfig k;
    k.Clear();
    k.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (bytes.size() != KEYCONFIG_FILE_SIZE)
      problems.push_back(StrPrintf("the file has %zu bytes, a key configuration has %zu", bytes.size(), KEYCONFIG_FILE_SIZE));
    doc["keyconfig"] = KeyConfigToJson(k);
    return doc;
  }
  auto f = cRecordFile::FromBytes(bytes);
  // Has to follow FromBytes, since the global then describes this file. BuildBytes accepts the key
  // but does not use it.
  doc["version"] = g_dwFileVersion;
  if (const cDbKind* d = FindDb(kind)) {
    cDatabases db;
    json records = json::array();
    WithDbList(d->db, db, [&](auto& list) {
      if (!f->Stopped()) ReadRecordArray(list, *f);
      for (auto& r : list) records.push_back(RecordToJson(r));
    });
    AddFileProblems(*f, problems);
    doc["records"] = records;
    return doc;
  }
  auto rec = MakeRecord(kind);
  if (!rec) throw cJsonError("unknown kind \"" + kind + "\"");
  // A file of the current version is shown as it is stored: the top-level
  // clean-ups a reader applies (palette entry 0, clamps, normalisation) are left
  // out so that build gives back the same bytes. Older files are shown after
  // their fix-ups, in the current layout.
  const bool current = g_dwFileVersion == DATA_VERSION;
  if (!f->Stopped()) {
    if (kind == "replay") {
      auto& r = static_cast<cReplayFile&>(*rec);
      // Copied before any part is read, so the header decision below rests on the version of the
      // replay file as it was opened.
      const uint32_t version = g_dwFileVersion;
      // The qualified name calls the base class reader directly and bypasses the stage's own Read
      // with its clean-ups. The log and header go through their own Read for either version.
      if (current) r.stage.cRecord::Read(*f); else r.stage.Read(*f);
      if (!f->Stopped()) r.log.Read(*f);
      // Presence follows from the version alone: 172 has no header, 173 has one.
      r.bHasHeader = version > 172;
      if (r.bHasHeader && !f->Stopped()) r.header.Read(*f);
    } else if (current) {
      rec->cRecord::Read(*f);
    } else {
      rec->Read(*f);
    }
  }
  AddFileProblems(*f, problems);
  doc["record"] = RecordDocument(kind, *rec);
  return doc;
}

// The kind argument decides what is built; the document's own "kind" and "version" are allowed as
// keys but not compared. Bad input throws before any bytes are returned, so the caller never gets
// half a file.
std::string BuildBytes(const std::string& kind, const json& document) {
  if (!document.is_object()) throw cJsonError("the document must be a JSON object");
  for (auto it = document.begin(); it != document.end(); ++it) {
    const std::string& key = it.key();
    if (key != "kind" && key != "version" && key != "record" && key != "records" && key != "keyconfig")
      throw cJsonError(key + ": not a part of a data document (kind, version, record, records, keyconfig)");
  }
  // Set before the writers run, because output is in the current layout whatever version the
  // document came from. The global keeps this value afterwards.
  g_dwDataVersion = DATA_VERSION;
  if (kind == "keyconfig") {
    if (!document.contains("keyconfig")) throw cJsonError("keyconfig: missing");
    auto bytes = KeyConfigFromJson(document["keyconfig"]).WriteBytes();
    return std::string(bytes.begin(), bytes.end());
  }
  if (const cDbKind* d = FindDb(kind)) {
    if (!document.contains("records") || !document["records"].is_array())
      throw cJsonError("records: an array of records is expected");
    const json& arr = document["records"];
    cDatabases db;
    WithDbList(d->db, db, [&](auto& list) {
      // The list starts empty, so resizing creates new records and members missing from the JSON
      // keep their class defaults. The index goes into the path, so an error in the third record
      // starts with "records[2]".
      list.resize(arr.size());
      for (size_t i = 0; i < arr.size(); ++i) JsonToRecord(arr[i], list[static_cast<long long>(i)], "records[" + std::to_string(i) + "]");
    });
    return WriteDatabaseBytes(d->db, db);
  }
  auto rec = MakeRecord(kind);
  if (!rec) throw cJsonError("unknown kind \"" + kind + "\"");
  if (!document.contains("record")) throw cJsonError("record: missing");
  RecordFromDocument(kind, document["record"], *rec);
  return rec->WriteToBytes();
}

// Reads the bytes as the player would and returns the problems found, empty if there are none.
// Unlike DumpBytes it produces no document and looks at the values too, not just at whether the
// data can be read.
std::vector<std::string> CheckBytes(const std::string& kind, const std::string& bytes) {
  std::vector<std::string> problems;
  const int savedStrip = g_bStripCR;
  g_bStripCR = 1;  // as the player reads
  // The destructor puts the old setting back on each way out, including the early returns and the
  // throw for an unknown kind.
  struct Restore {
    int v;
    ~Restore() { g_bStripCR = v; }
  } restore{savedStrip};

  if (kind == "keyconfig") {
    cKeyConfig k;
    k.Clear();
    k.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (bytes.size() < KEYCONFIG_FILE_SIZE)
      problems.push_back(StrPrintf("the file has %zu bytes, a key configuration has %zu (the rest reads as 0)",
                                   bytes.size(), KEYCONFIG_FILE_SIZE));
    else if (bytes.size() > KEYCONFIG_FILE_SIZE)
      problems.push_back(StrPrintf("%zu bytes after the key configuration (not read)", bytes.size() - KEYCONFIG_FILE_SIZE));
    for (auto& p : k.Problems()) problems.push_back(p);
    return problems;
  }
  // Stops here because there is no version to go by. The trailer check below also relies on at
  // least 4 bytes when it subtracts 4 from the size.
  if (bytes.size() < 4) {
    problems.push_back(StrPrintf("the file has %zu bytes, shorter than its version word", bytes.size()));
    return problems;
  }
  auto f = cRecordFile::FromBytes(bytes);
  const uint32_t version = g_dwFileVersion;
  // Only a message: the checks go on, so a newer file may bring further problems after this one.
  if (version > DATA_VERSION)
    problems.push_back(StrPrintf("data version %u is newer than this player (%u)", version, DATA_VERSION));
  if (const cDbKind* d = FindDb(kind)) {
    cDatabases db;
    std::string problem;
    bool ok = ReadDatabaseBytes(d->db, bytes, db, &problem);
    // A failure without a text of its own still has to appear in the list, hence the general
    // message.
    if (!ok) problems.push_back(problem.empty() ? "the file ends before its data" : problem);
    // Re-read to find what follows the data.
    WithDbList(d->db, db, [&](auto& list) { if (!f->Stopped()) ReadRecordArray(list, *f); });
    if (ok && f->Left() > 0)
      problems.push_back(StrPrintf("%zu bytes after the end of the data (not read by the player)", f->Left()));
    return problems;
  }
  auto rec = MakeRecord(kind);
  if (!rec) throw cJsonError("unknown kind \"" + kind + "\"");
  // From version 174 on, the final 4 bytes are compared with the trailer; in a 100-byte file those
  // are bytes 96 to 99. memcpy is used because that offset need not be aligned for a 32-bit read.
  // The stage inside a replay is not tested for this.
  if (kind == "stage" && version >= 174) {
    uint32_t last = 0;
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    if (last != STAGE_TRAILER)
      problems.push_back(StrPrintf("the last word is %u, not the trailer %u: the player refuses this stage", last, STAGE_TRAILER));
  }
  // The virtual Read is used even for the current version, so the checks below see the values
  // after the reader's clean-ups, not those DumpBytes shows.
  rec->Read(*f);
  AddFileProblems(*f, problems);
  std::vector<std::string> more;
  if (kind == "system") {
    auto& s = static_cast<cSystemSettings&>(*rec);
    if (s.vTexts.size() < STXT_COUNT) more.push_back(StrPrintf("%d message texts, expected %d", s.vTexts.size(), STXT_COUNT));
    if (s.vSystemSounds.size() < SYSTEM_SOUNDS)
      more.push_back(StrPrintf("%d system sound names, expected %d", s.vSystemSounds.size(), SYSTEM_SOUNDS));
    // Reports only lists that are too short; extra entries are accepted. With 3 initial lives and
    // 4 wanted there is a message, with 5 there is none.
    auto need = [&](int have, int want, const char* what) {
      if (have < want) more.push_back(StrPrintf("%s: %d entries, the player uses %d", what, have, want));
    };
    need(s.vCarryOver.size(), SYSTEM_CARRY_VALUES, "carry-over switches");
    need(s.vCarryReset.size(), SYSTEM_CARRY_VALUES, "reset switches");
    need(s.vInitialLives.size(), 4, "initial lives");
    need(s.vInfiniteLives.size(), 4, "infinite lives");
    need(s.vRankModes.size(), 4, "ranking modes");
    need(s.vMenuMusic.size(), 4, "menu music numbers");
    need(s.vMenuMusicMode.size(), 4, "menu music modes");
    need(s.vTitleMenu.size(), 7, "title menu");
    need(s.vMapMenu.size(), 4, "world-map menu");
    need(s.vOptionMenu.size(), 6, "options menu");
    need(s.vRankingModeNames.size(), 4, "ranking mode names");
    need(s.vIniKeys.size(), 10, "System.ini keys");
    // Goes over the modes present, as a short mode list was reported above. The temporary string
    // behind c_str() lives until the call ends, which is long enough because need formats it at
    // once.
    for (int m = 0; m < s.vRankModes.size(); ++m)
      need(s.vRankModes.raw()[static_cast<size_t>(m)].vGenreOn.size(), 5, StrPrintf("ranking genres of mode %d", m).c_str());
    if (s.nFontFace < 0 || s.nFontFace >= SYSTEM_FONT_FACES)
      more.push_back(StrPrintf("font face %d outside 0..%d", s.nFontFace, SYSTEM_FONT_FACES - 1));
    if (s.nChallengeCount < 0) more.push_back(StrPrintf("challenge count %d is negative", s.nChallengeCount));
  } else if (kind == "worldmap") {
    more = static_cast<cWorldMap&>(*rec).Problems();
  } else if (kind == "save") {
    more = static_cast<cGameRecord&>(*rec).Problems();
  } else if (kind == "ranking") {
    more = static_cast<cRanking&>(*rec).Problems();
  } else if (kind == "replay") {
    auto& r = static_cast<cReplayFile&>(*rec);
    // This assignment replaces the content of more, so it must come before CheckStage and the
    // header loop, which append.
    more = r.log.Problems();
    CheckStage(r.stage, more);
    // The prefix tells header messages from those of the log, which go into the same list.
    if (r.bHasHeader) for (auto& p : r.header.Problems()) more.push_back("header: " + p);
  } else if (kind == "option") {
    auto& o = static_cast<cOptionSettings&>(*rec);
    // hi is the largest allowed value, not a count, so the music switch with hi 1 accepts 0 and 1.
    auto range = [&](int v, int hi, const char* what) {
      if (v < 0 || v > hi) more.push_back(StrPrintf("%s %d outside 0..%d", what, v, hi));
    };
    range(o.nPaletteVariant, cOptionSettings::kMaxPaletteVariant, "palette variant");
    range(o.bMusicOn, 1, "music switch");
    range(o.nSeVolume, cOptionSettings::kMaxSeVolume, "sound volume");
    range(o.nRankingMode, cOptionSettings::kMaxRankingMode, "ranking mode");
  } else if (kind == "stage") {
    CheckStage(static_cast<cStageData&>(*rec), more);
  }
  // Added last, so that file-level problems come before those about the values.
  for (auto& p : more) problems.push_back(p);
  return problems;
}

}  // namespace k4tool
