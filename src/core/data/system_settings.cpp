/*
 * Holds the project-wide settings record: its new-project defaults, its versioned file layout and
 * the steps that bring older files up to date. Construction fills the lists and then selects a
 * layout. On loading, Read lets the base record take in the data and then runs ApplyFixups when
 * the file is older than DATA_VERSION. The shared state is g_systemSettings; LoadSystemSettings
 * fills it and derives g_bKeepDebugFlows from it, so it has to run before any stage is read.
 * Built-in Japanese texts are UTF-8 here and pass through Utf8ToSjis on their way into the record.
 */
#include "data/system_settings.h"

#include <mutex>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/sjis.h"
#include "data/flow_records.h"

namespace k4 {

// A global with a constructor: the defaults are built during static initialisation, so
// g_dwDataVersion and Utf8ToSjis must already be usable at that point.
cSystemSettings g_systemSettings;

namespace {

// Project files store a face as its index in this table (nFontFace), so entries must keep their
// positions; new ones can only go at the end, with SYSTEM_FONT_FACES raised to match.
const char* const kFontFacesUtf8[SYSTEM_FONT_FACES] = {
    "System", "Terminal", "FixedSys", "Roman", "Script", "Modern", "Small Fonts", "MS Serif", "WST_Czec",
    "WST_Engl", "WST_Fren", "WST_Germ", "WST_Ital", "WST_Span", "WST_Swed", "Courier", "MS Sans Serif", "Marlett",
    "Arial", "Arial CE", "Arial CYR", "Arial Greek", "Arial TUR", "Arial Baltic", "Courier New", "Courier New CE",
    "Courier New CYR", "Courier New Greek", "Courier New TUR", "Courier New Baltic", "Lucida Console",
    "Lucida Sans Unicode", "Times New Roman", "Times New Roman CE", "Times New Roman CYR", "Times New Roman Greek",
    "Times New Roman TUR", "Times New Roman Baltic", "Wingdings", "Symbol", "Verdana", "Arial Black",
    "Comic Sans MS", "Impact", "Georgia", "Franklin Gothic Medium", "Palatino Linotype", "Tahoma", "Trebuchet MS",
    "Webdings", "Estrangelo Edessa", "Gautami", "Latha", "Mangal", "MV Boli", "Raavi", "Shruti", "Tunga", "Sylfaen",
    "ＭＳ ゴシック", "ＭＳ Ｐゴシック", "MS UI Gothic", "ＭＳ 明朝", "ＭＳ Ｐ明朝", "Microsoft Sans Serif", "Gulim",
    "GulimChe", "Dotum", "DotumChe", "Batang", "BatangChe", "Gungsuh", "GungsuhChe", "SimSun", "NSimSun",
    "SimSun-PUA", "SimHei", "MingLiU", "PMingLiU", "Arial Narrow", "Book Antiqua", "Bookman Old Style", "Century",
    "Century Gothic", "Garamond", "MS Outlook", "HGｺﾞｼｯｸE", "HGPｺﾞｼｯｸE", "HGSｺﾞｼｯｸE", "HG丸ｺﾞｼｯｸM-PRO",
    "HG創英角ｺﾞｼｯｸUB", "HGP創英角ｺﾞｼｯｸUB", "HGS創英角ｺﾞｼｯｸUB", "HG創英角ﾎﾟｯﾌﾟ体", "HGP創英角ﾎﾟｯﾌﾟ体",
    "HGS創英角ﾎﾟｯﾌﾟ体", "HG正楷書体-PRO", "InMusicSym", "Kartika", "Vrinda", "メイリオ", "MT Extra", "HGｺﾞｼｯｸM",
    "HGPｺﾞｼｯｸM", "HGSｺﾞｼｯｸM", "HG行書体", "HGP行書体", "HGS行書体", "HG教科書体", "HGP教科書体", "HGS教科書体",
    "HG明朝B", "HGP明朝B", "HGS明朝B", "HG明朝E", "HGP明朝E", "HGS明朝E", "HG創英ﾌﾟﾚｾﾞﾝｽEB", "HGP創英ﾌﾟﾚｾﾞﾝｽEB",
    "HGS創英ﾌﾟﾚｾﾞﾝｽEB", "OCRB", "Sydnie"};

const std::vector<std::string>& FontFaces() {
  // Converted once, on the first call. The vector never changes afterwards, so the c_str()
  // pointers handed out by FontFaceName stay valid.
  static const std::vector<std::string> faces = [] {
    std::vector<std::string> v;
    for (const char* f : kFontFacesUtf8) v.push_back(Utf8ToSjis(f));
    return v;
  }();
  return faces;
}

// Message texts of a new project, as UTF-8 (converted on use).
const char* const kDefaultTextsUtf8[STXT_COUNT] = {
    "ワールド", "ステージ", "スコア", "ハイスコア", "トータルスコア", "スコア", "残り時間", "クリア時間", "残りHP", "残りSP",
    "ステージに挑む", "やっぱりやめる", "セーブする", "やっぱりやめる", "オートセーブＯＮ", "オートセーブＯＦＦ",
    "保存先が不明です！一度は「セーブ」して下さい！", "タイトルへ戻る", "やっぱりやめる", "しゅうりょう", "つづける",
    "リトライ", "リトライ", "マップへ戻る", "Vキーでジャンルの切り替え", "スペースキーでタイトルへ戻る",
    "スペースキーで終了", "F3キーでランキングへ登録"};

std::string DefaultText(int i) { return Utf8ToSjis(kDefaultTextsUtf8[i]); }

cRankMode MakeRankMode(bool on) {
  cRankMode m;
  m.bRankingOn = on ? 1 : 0;
  // The parentheses matter: they ask for five equal entries, where braces would make a two-entry
  // list holding 5 and the switch.
  m.vGenreOn = cGuardedVector<uint8_t>(5, on ? 1 : 0);
  return m;
}

// Inserts value at pos and moves later entries up by one. A list shorter than pos is first padded
// with default entries, so the value lands exactly at pos: inserting at 4 into a list of 2 gives 5
// entries, with 2 and 3 blank.
template <class V, class T>
void InsertAt(V& v, size_t pos, const T& value) {
  auto& raw = v.raw();
  if (raw.size() < pos) raw.resize(pos);
  raw.insert(raw.begin() + static_cast<long>(pos), value);
}

}  // namespace

const char* FontFaceName(int index) {
  const auto& faces = FontFaces();
  // Entry 60, "ＭＳ Ｐゴシック", is the default face and also stands in for an index outside the table.
  if (index < 0 || index >= SYSTEM_FONT_FACES) return faces[60].c_str();
  return faces[index].c_str();
}

cSystemSettings::cSystemSettings() {
  InitLists();
  // Inside a constructor this virtual call reaches this class's Setup, not an override in a
  // derived class.
  Setup(g_dwDataVersion);
}

// The order of these calls is the order of the data in the file, so a new field goes where the
// format has it, not at the end. The number is the first file version that holds the field: a
// version 200 file has nFontSwitchB (170) but no nFontFace (205), which ApplyFixups then sets. The
// numbers need not rise down the list.
void cSystemSettings::Describe(cLayoutBuilder& b) {
  b.Field(K4_F(bExtraLives), 185);
  b.Field(K4_F(nExtraLifeInterval));
  b.Field(K4_F(bHideStageOnPause));
  b.Field(K4_F(nFontSwitchA));
  b.Field(K4_F(nFontFace), 205);
  b.Field(K4_F(nFontSwitchB), 170);
  b.Field(K4_F(bKeepDebugFlows), 113);
  b.Field(K4_F(bReplayRecording), 184);
  b.Field(K4_F(bTitleMenuPicture), 157);
  b.Field(K4_F(bStoryKeepLives));
  b.Field(K4_F(bStoryFailureMenu), 191);
  b.Field(K4_F(bMapShowLives), 191);
  b.Field(K4_F(nChallengeCount));
  b.Field(K4_F(bAllChallengesOpen));
  b.Field(K4_F(bMapShowBestScore), 167);
  b.Field(K4_F(bMapMenuShowTotal), 167);
  b.Field(K4_F(bStoryCommitVariables), 188);
  b.Field(K4_F(bStoryRetryWhenCleared), 224);
  b.Field(K4_F(bChallengeShowBest), 167);
  b.Field(K4_F(bChallengeShowTotal), 167);
  b.Field(K4_F(bChallengeCommitVariables), 188);
  b.Field(K4_F(bChallengeRetryWhenCleared), 224);
  b.Field(K4_F(bFreeCommitVariables), 188);
  b.Field(K4_F(bCommandLineCommitVariables), 192);
  b.Field(K4_F(bFullColor), 187);
  b.Field(K4_F(nTransRed), 187);
  b.Field(K4_F(nTransGreen), 187);
  b.Field(K4_F(nTransBlue), 187);
  // (files of versions 221-259 carry one more word here; see Setup)
  b.Field(K4_F(bOldSubStepSpeed), 214);
  b.Field(K4_F(nScaleReplaceRule), 261);
  b.Field(K4_F(bDeathPlays), 272);
  b.Field(K4_F(nCharaDrawOption), 287);
  b.Field(K4_F(nColorAnimSpeed), 515);
  b.Field(K4_F(bColorAnim), 289);
  b.Field(K4_F(bMultiTrigger), 525);
  b.Field(K4_F(bOldEdgeOffsets), 555);
  b.Field(K4_F(bStrictSummonProtect), 637);
  b.Field(K4_F(bOldKeyGapSearch), 669);
  b.Field(K4_F(bLandWhileRising), 677);
  b.Field(K4_F(bKeepNegativeDuration), 695);
  b.Field(K4_F(bCompat696), 696);
  b.Field(K4_F(bPreStartAllCharas), 697);
  b.Field(K4_F(bDiagonalWarpSides), 721);
  b.Field(K4_F(nD3DFullDepth), 670);
  b.Field(K4_F(nDDFullDepth), 670);
  b.String(K4_F(szTitle));

  b.PodList(K4_F(vCarryOver));
  b.PodList(K4_F(vCarryReset), 501);
  b.RecordList(K4_F(vStatusItems));
  b.PodList(K4_F(vInitialLives));
  b.PodList(K4_F(vInfiniteLives), 191);
  b.RecordList(K4_F(vRankModes), false, 186);
  // An inline list is stored by its own class: cStringList::Read and Write handle the count and
  // the strings.
  b.Inline(K4_F(vTexts));
  b.Inline(K4_F(vSystemSounds));
  b.PodList(K4_F(vMenuMusic));
  b.PodList(K4_F(vMenuMusicMode), 202);
  b.RecordList(K4_F(vTitleMenu));
  b.RecordList(K4_F(vMapMenu));
  b.RecordList(K4_F(vOptionMenu));
  b.Inline(K4_F(vRankingModeNames), 674);
  b.RecordList(K4_F(vIniKeys));
}

// Picks the layout for a file version. For 221-259 it swaps the base layout for a copy with one
// extra field, built on first use and then shared by later records with the same base layout.
void cSystemSettings::Setup(uint32_t version) {
  // Must come first: it sets m_pLayout, which is both the key for the lookup below and the source
  // of the copy.
  cRecordOf<cSystemSettings>::Setup(version);
  if (version < 221 || version > 259) return;
  // Files of these versions hold one more int32 after the transparent colour,
  // read and thrown away. The base layouts of this class never hold it.
  static std::mutex s_lock;
  static std::vector<std::pair<const cRecordLayout*, cRecordLayout>> s_layouts;
  std::lock_guard<std::mutex> guard(s_lock);
  for (auto& [base, layout] : s_layouts)
    if (base == m_pLayout) {
      m_pLayout = &layout;
      return;
    }
  cRecordLayout l = *m_pLayout;
  // Offsets are counted from the cRecord part of the object, the same origin as nOffset in the
  // field table; otherwise the comparison below would not find the field.
  const uint32_t blueOffset = static_cast<uint32_t>(reinterpret_cast<const char*>(&nTransBlue) -
                                                    reinterpret_cast<const char*>(static_cast<cRecord*>(this)));
  // The extra word needs a real place in the object to be read into; m_nDiscarded serves only for
  // that.
  const uint32_t discardOffset = static_cast<uint32_t>(reinterpret_cast<const char*>(&m_nDiscarded) -
                                                       reinterpret_cast<const char*>(static_cast<cRecord*>(this)));
  for (size_t i = 0; i < l.fields.size(); ++i)
    if (l.fields[i].nOffset == blueOffset) {
      l.fields.insert(l.fields.begin() + static_cast<long>(i) + 1,
                      RECFIELD{"nDiscarded", 221, discardOffset, 1, 4, eFieldType::I32});
      break;
    }
  // The reader copies adjacent fields in runs: rebuild them for the new table.
  l.nFieldBytes = 0;
  l.runs.clear();
  for (const RECFIELD& f : l.fields) {
    const size_t bytes = static_cast<size_t>(f.nCount) * f.nSize;
    l.nFieldBytes += bytes;
    // A field that starts where the last run ends extends that run. The three colour bytes follow
    // bFullColor directly and join its run; m_nDiscarded lies elsewhere in the object, so it
    // starts a new run, and so does bOldSubStepSpeed after it.
    if (!l.runs.empty() && l.runs.back().nOffset + l.runs.back().nBytes == f.nOffset)
      l.runs.back().nBytes += static_cast<uint32_t>(bytes);
    else
      l.runs.push_back({f.nOffset, static_cast<uint32_t>(bytes)});
  }
  // Records keep pointers to these elements, so the vector must not move them. Should more than 8
  // base layouts ever occur, this number has to grow.
  s_layouts.reserve(8);  // 221-223 and 224-259: two layouts; never reallocated
  s_layouts.emplace_back(m_pLayout, std::move(l));
  m_pLayout = &s_layouts.back().second;
}

// Assigning a fresh object also restores the plain fields from their initialisers in the header,
// so a new field needs its default only there or in InitLists.
void cSystemSettings::SetDefaults() { *this = cSystemSettings(); }

void cSystemSettings::InitLists() {
  vCarryOver = cGuardedVector<uint8_t>(SYSTEM_CARRY_VALUES, 0);
  for (int i : {0, 1, 13, 14, 16, 17, 19, 20, 21}) vCarryOver[i] = 1;
  vCarryReset = cGuardedVector<uint8_t>(SYSTEM_CARRY_VALUES, 0);
  vCarryReset[11] = vCarryReset[12] = 1;
  vStatusItems.clear();
  const char* labels[5] = {"スコア", "スコア", "HP", "SP", "人"};
  const int widths[5] = {4, 3, 0, 0, 2};
  for (int i = 0; i < 5; ++i) vStatusItems.push_back(cStatusItem(Utf8ToSjis(labels[i]), widths[i]));
  // This list and the next two are indexed by ePlayModeIndex: story, challenge, free, replay.
  // Replay starts with 99 lives and has its ranking off.
  vInitialLives = {5, 5, 5, 99};
  vInfiniteLives = {1, 1, 1, 1};
  vRankModes = {MakeRankMode(true), MakeRankMode(true), MakeRankMode(true), MakeRankMode(false)};
  vTexts.vText.clear();
  for (int i = 0; i < STXT_COUNT; ++i) vTexts.vText.push_back(DefaultText(i));
  vSystemSounds.vText = cGuardedVector<std::string>(SYSTEM_SOUNDS);
  vMenuMusic = {0, 0, 0, 0};
  vMenuMusicMode = {0, 0, 0, 0};
  vTitleMenu.clear();
  for (const char* t : {"はじめから", "つづきから", "チャレンジ", "フリー", "リプレイ", "オプション", "しゅうりょう"})
    vTitleMenu.push_back(cMenuItem(1, Utf8ToSjis(t)));
  vMapMenu.clear();
  for (const char* t : {"セーブ", "オートセーブ", "もどる", "タイトルへ"}) vMapMenu.push_back(cMenuItem(1, Utf8ToSjis(t)));
  vOptionMenu.clear();
  for (const char* t : {"BGM", "SE", "ランキング登録", "ランキング登録名", "もどる", ""})
    vOptionMenu.push_back(cMenuItem(1, Utf8ToSjis(t)));
  vRankingModeNames.vText.clear();
  for (const char* t : {"手動登録（登録名入力）", "手動登録（登録名固定）", "自動登録（登録名入力）", "自動登録（登録名固定）"})
    vRankingModeNames.vText.push_back(Utf8ToSjis(t));
  // Keys are found by position, and ApplyFixups inserts missing ones at fixed positions. Changing
  // this order means changing those steps as well.
  vIniKeys = {cIniKey("Direct3D", 2),      cIniKey("WindowMode", 0),      cIniKey("Bpp", 0),
              cIniKey("VSync", 2),         cIniKey("D3D_FontCache", 0),   cIniKey("DD_FontCache", 1),
              cIniKey("DD_VideoStretch", 0), cIniKey("ShowFps", 1),       cIniKey("FreeStage", 0),
              cIniKey("English", 0)};
}

void cSystemSettings::Read(cRecordFile& file) {
  // The data must be in place first, because the fixups insert into and overwrite what was loaded.
  cRecord::Read(file);
  if (g_dwFileVersion < DATA_VERSION) ApplyFixups(g_dwFileVersion);
}

// Brings data of file version v up to the current form. The steps run from the oldest change to
// the newest, and a file takes each step whose version is above its own. List positions in a step
// count on the earlier insertions having been made, so the order must stay. Values set here may
// differ from those of a new project: bOldSubStepSpeed becomes 1 for an old file but starts as 0.
void cSystemSettings::ApplyFixups(uint32_t v) {
  auto text = [](const char* utf8) { return Utf8ToSjis(utf8); };
  // Only lengthens a list, so that the indexed writes after it hit real entries; a longer list is
  // left alone.
  auto grow = [](auto& list, size_t n) { if (list.raw().size() < n) list.raw().resize(n); };
  if (v < 113) bKeepDebugFlows = 0;
  if (v < 157) bTitleMenuPicture = 0;
  if (v < 167) bMapShowBestScore = bMapMenuShowTotal = bChallengeShowBest = bChallengeShowTotal = 1;
  if (v < 168) {
    // One carry-over value was added at index 16.
    grow(vCarryOver, 16);
    // With 24 loaded values, the old 16-23 move to 17-24 and the list has 25. The resize then
    // brings any other length to 25 too.
    InsertAt(vCarryOver, 16, uint8_t{1});
    vCarryOver.resize(SYSTEM_CARRY_VALUES);
  }
  if (v < 169) {
    // The auto-save entry joined the map menu as its second entry, and its three
    // texts joined the message list after the save dialog (12, 13).
    InsertAt(vMapMenu, 1, cMenuItem(1, text("オートセーブ")));
    vMapMenu.resize(4);
    // Each text goes in at the same index and pushes the previous one up, so the list is given
    // backwards: the result is ON at 14, OFF at 15 and the no-save-slot message at 16.
    for (const char* t : {"保存先が不明です！一度は「セーブ」して下さい！", "オートセーブＯＦＦ", "オートセーブＯＮ"})
      InsertAt(vTexts.vText, STXT_AUTOSAVE_ON, text(t));
  }
  if (v < 170) nFontSwitchB = 0;
  if (v < 181) {
    for (auto& m : vRankModes) {
      grow(m.vGenreOn, 5);
      m.vGenreOn[3] = m.vGenreOn[4] = 0;
    }
    grow(vTexts.vText, 10);
    vTexts[8] = text("残りHP");
    vTexts[9] = text("残りSP");
  }
  if (v < 184) bReplayRecording = 1;
  if (v < 185) bExtraLives = 1;
  if (v < 187) {
    bFullColor = 0;
    nTransRed = 0;
    // Gives 0x00B100 in TransparentRGB, while a new project starts with black.
    nTransGreen = 177;
    nTransBlue = 0;
  }
  if (v < 188) bStoryCommitVariables = bChallengeCommitVariables = bFreeCommitVariables = 1;
  if (v < 191) {
    // Only replay has infinite lives here, whereas a new project has them in all four modes.
    vInfiniteLives = {0, 0, 0, 1};
    bStoryFailureMenu = bMapShowLives = 0;
  }
  if (v < 192) bCommandLineCommitVariables = 1;
  if (v < 193) {
    // Indices 22 and 23 are right only once the three auto-save texts are in the list, which the
    // step for 169 has seen to.
    InsertAt(vTexts.vText, STXT_FAIL_RETRY, text("リトライ"));
    InsertAt(vTexts.vText, STXT_FAIL_TOMAP, text("マップへ戻る"));
  }
  if (v < 201) { grow(vCarryOver, SYSTEM_CARRY_VALUES); vCarryOver[14] = 1; }
  if (v < 202) vMenuMusicMode = {0, 0, 0, 0};
  if (v < 205) nFontFace = 60;
  // Value 9 is switched on for old files, though InitLists leaves it off in a new project.
  if (v < 210) { grow(vCarryOver, SYSTEM_CARRY_VALUES); vCarryOver[9] = 1; }
  if (v < 214) bOldSubStepSpeed = 1;
  if (v < 224) bStoryRetryWhenCleared = bChallengeRetryWhenCleared = 0;
  if (v < 261) nScaleReplaceRule = 1;
  if (v < 272) bDeathPlays = 0;
  if (v < 286) {
    InsertAt(vIniKeys, 0, cIniKey("Direct3D", 1));
    // VSync is at index 3 only after Direct3D has been inserted in front. Its default is capped at
    // 2.
    if (vIniKeys.size() > 3 && vIniKeys[3].nDefault > 2) vIniKeys[3].nDefault = 2;  // VSync
  }
  if (v < 287) nCharaDrawOption = 0;
  // Relies on bFullColor being settled: files before 187 had it set to 0 above, so they always get
  // colour animation. With full colour on, bColorAnim is left as it is.
  if (v < 289 && bFullColor == 0) bColorAnim = 1;
  if (v < 501) vCarryReset = cGuardedVector<uint8_t>(SYSTEM_CARRY_VALUES, 0);
  if (v < 515) nColorAnimSpeed = 16;
  if (v < 525) bMultiTrigger = 1;
  if (v < 555) bOldEdgeOffsets = 1;
  if (v < 567) InsertAt(vIniKeys, 4, cIniKey("DD_VideoStretch", 0));
  if (v < 568) {
    // These two go in before DD_VideoStretch, which the step for 567 put at 4, and move it to 6,
    // its place in InitLists.
    InsertAt(vIniKeys, 4, cIniKey("D3D_FontCache", 0));
    InsertAt(vIniKeys, 5, cIniKey("DD_FontCache", 1));
  }
  if (v < 587) {
    grow(vStatusItems, 5);
    vStatusItems[2].nLowThreshold = 33;
    vStatusItems[4].nLowThreshold = 33;
    vStatusItems[3].nLowThreshold = 1;
  }
  // Versions up to 616 get 1, and 617-636 get 0.
  if (v < 637) bStrictSummonProtect = v <= 616 ? 1 : 0;
  if (v < 669) bOldKeyGapSearch = 1;
  if (v < 670) {
    nD3DFullDepth = 0;
    nDDFullDepth = 2;
  }
  if (v < 672) InsertAt(vIniKeys, 9, cIniKey("English", 0));
  if (v < 677) bLandWhileRising = 1;
  if (v < 695) bKeepNegativeDuration = 1;
  if (v < 696) bCompat696 = 1;
  if (v < 697) bPreStartAllCharas = 1;
  if (v < 721) bDiagonalWarpSides = 1;
  // A list that is still short of what this build indexes gets the defaults of
  // the missing entries, so no menu or text of an old project falls on entry 0.
  for (int i = vTexts.size(); i < STXT_COUNT; ++i) vTexts.vText.push_back(DefaultText(i));
  while (vSystemSounds.size() < SYSTEM_SOUNDS) vSystemSounds.vText.push_back(std::string());
}

// Valid numbers are 0 to musicCount - 1: with 10 pieces, 10 and -1 both become 0. With a count of
// 0 every slot becomes 0.
void cSystemSettings::ClampMenuMusic(int musicCount) {
  for (auto& m : vMenuMusic)
    if (m < 0 || m >= musicCount) m = 0;
}

bool cSystemSettings::GenreOn(int playMode, int genre) const {
  const cRankMode& m = vRankModes[playMode];
  // The mode's main switch overrides the genre switches. InRange makes an unknown genre count as
  // off instead of falling back to entry 0.
  return m.bRankingOn && m.vGenreOn.InRange(genre) && m.vGenreOn[genre] != 0;
}

// The k4:: is needed: a plain FontFaceName would find this member, which takes no argument.
const char* cSystemSettings::FontFaceName() const { return k4::FontFaceName(nFontFace); }

void ResetSystemSettings() { g_systemSettings.SetDefaults(); }

// The clamp and the debug-flow flag are applied even when loading fails, using whatever
// g_systemSettings then holds.
bool LoadSystemSettings(const char* path, int musicCount) {
  int ok = g_systemSettings.LoadFromFile(path);
  if (musicCount >= 0) g_systemSettings.ClampMenuMusic(musicCount);
  // Flows marked for debugging are dropped from every stage read after this,
  // unless the project keeps them.
  g_bKeepDebugFlows = g_systemSettings.bKeepDebugFlows ? 1 : 0;
  return ok != 0;
}

}  // namespace k4
