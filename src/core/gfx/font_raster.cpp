/*
 * Turns a stored face name and a pixel height into an open pair of FreeType faces, then renders
 * single characters from them as one-byte-per-pixel ink. Open resolves the name through
 * fontconfig, sizes the primary face to the text line and adds a second face for characters the
 * first lacks. Render and Advance look in the primary face first and then in the second, so both
 * take a given character from the same face. The faces belong to the FreeType library object held
 * beside them, and Close ends them in that order.
 */
#include "gfx/font_raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <mutex>

#include "base/log.h"
#include "base/sjis.h"

namespace k4 {

namespace {

std::mutex g_fcMutex;  // fontconfig's shared configuration is used by one thread at a time

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool Contains(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which UTF-8 bytes from 0x80 up would give where char is signed.
std::string LowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool SameFamily(const std::string& a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }

// The English names of the Windows Japanese faces, which installed copies also carry.
std::string EnglishAlias(const std::string& name) {
  static const struct { const char* ja; const char* en; } kAlias[] = {
      {"ＭＳ ゴシック", "MS Gothic"}, {"ＭＳ Ｐゴシック", "MS PGothic"}, {"ＭＳ 明朝", "MS Mincho"},
      {"ＭＳ Ｐ明朝", "MS PMincho"},  {"メイリオ", "Meiryo"},
  };
  // The comparison is exact, full-width letters and spaces included; a name not in the table gives
  // an empty string, which ResolveFontFace takes as no alias.
  for (const auto& a : kAlias)
    if (name == a.ja) return a.en;
  return std::string();
}

struct cMatch {
  std::string file, family;
  std::vector<std::string> families;  // every family name of the matched face
  int index = 0;
};

// fontconfig's best face for a list of families (first preferred) and a language.
bool FcBest(const std::vector<std::string>& families, const char* lang, cMatch* out) {
  std::lock_guard<std::mutex> lock(g_fcMutex);
  // fontconfig answers with its nearest face even when none of the families is installed, so
  // success here does not mean that a requested family was found. Callers that need a particular
  // one check the result with HasFamily.
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  for (const std::string& f : families)
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.c_str()));
  if (lang) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  // Both substitutions have to run on the pattern before FcFontMatch: they add the configured
  // rules and fill in the values the pattern leaves open.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    // The strings belong to the match pattern, so they are copied before it is destroyed below.
    out->file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out->index = index;
    FcChar8* fam = nullptr;
    // A face can list several family names, often one per language. All are kept, so that a face
    // can be recognised by its Japanese or its English name.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
      out->families.push_back(reinterpret_cast<const char*>(fam));
    if (!out->families.empty()) out->family = out->families[0];
  }
  FcPatternDestroy(match);
  return ok;
}

bool HasFamily(const cMatch& m, const std::string& name) {
  for (const std::string& f : m.families)
    if (SameFamily(f, name)) return true;
  return false;
}

}  // namespace

// Sorts by name alone, without looking at installed fonts. Japanese is decided first, then mincho
// or gothic and fixed or proportional; other names go through the Latin lists. "MS PMincho" is in
// the mincho list and in the proportional test, so it gives JaPMincho; an empty name ends as
// LatinSans.
eFaceClass ClassifyFaceName(const std::string& n) {
  const bool mincho = Contains(n, "明朝") || Contains(n, "Mincho") || Contains(n, "行書") || Contains(n, "教科書") ||
                      Contains(n, "楷書") || Contains(n, "ﾌﾟﾚｾﾞﾝｽ");
  static const char* const kCjkGothic[] = {"Gulim", "GulimChe", "Dotum", "DotumChe", "SimHei", "MS Gothic",
                                           "MS UI Gothic", "MS PGothic", "Meiryo"};
  static const char* const kCjkMincho[] = {"Batang", "BatangChe", "Gungsuh", "GungsuhChe", "SimSun", "NSimSun",
                                           "SimSun-PUA", "MingLiU", "PMingLiU", "MS Mincho", "MS PMincho"};
  bool japanese = StartsWith(n, "HG");
  // One byte outside ASCII is enough, so a name in any non-Latin script is handled as Japanese.
  for (unsigned char c : n)
    if (c >= 0x80) japanese = true;
  // Names such as "SimSun" do not contain "Mincho", so the list sets this flag to bring them into
  // the mincho classes.
  bool cjkMincho = false;
  for (const char* f : kCjkGothic)
    if (n == f) japanese = true;
  for (const char* f : kCjkMincho)
    if (n == f) japanese = cjkMincho = true;
  if (japanese) {
    // Only the full-width Ｐ is searched for anywhere in the name; the ASCII names have to be
    // listed whole, since a plain P proves nothing.
    const bool prop = Contains(n, "Ｐ") || StartsWith(n, "HGP") || StartsWith(n, "HGS") || n == "MS UI Gothic" ||
                      n == "MS PGothic" || n == "MS PMincho" || n == "PMingLiU" || n == "メイリオ" || n == "Meiryo";
    if (mincho || cjkMincho) return prop ? eFaceClass::JaPMincho : eFaceClass::JaMincho;
    return prop ? eFaceClass::JaPGothic : eFaceClass::JaGothic;
  }
  // From here case is ignored, unlike in the comparisons above. The prefix test also takes longer
  // names such as "Courier New".
  const std::string l = LowerAscii(n);
  if (StartsWith(l, "courier") || l == "lucida console" || l == "terminal" || l == "fixedsys" || l == "modern" ||
      l == "ocrb")
    return eFaceClass::LatinMono;
  if (StartsWith(l, "times new roman") || l == "georgia" || l == "palatino linotype" || l == "book antiqua" ||
      l == "bookman old style" || l == "century" || l == "garamond" || l == "ms serif" || l == "roman" ||
      l == "script" || l == "sylfaen")
    return eFaceClass::LatinSerif;
  return eFaceClass::LatinSans;
}

// Three attempts, each looser than the last: the named face, a small pixel-style face for Japanese
// at heights 8 to 11, then a substitute for the class of the name. Only the first sets bExact, and
// only the second sets bSmallBitmap.
cFaceChoice ResolveFontFace(const char* szFaceSjis, int nHeight) {
  const std::string name = szFaceSjis ? SjisToUtf8(szFaceSjis) : std::string();
  const eFaceClass cls = ClassifyFaceName(name);
  cFaceChoice choice;
  // The named face itself (under its Windows name or its English one).
  if (!name.empty()) {
    std::vector<std::string> names{name};
    const std::string alias = EnglishAlias(name);
    if (!alias.empty()) names.push_back(alias);
    cMatch m;
    // Without the family check, fontconfig's nearest face would pass for the named one and the
    // later attempts would never run.
    if (FcBest(names, nullptr, &m) && (HasFamily(m, name) || (!alias.empty() && HasFamily(m, alias)))) {
      choice.szFile = m.file;
      choice.nIndex = m.index;
      choice.szFamily = m.family;
      choice.bExact = true;
      return choice;
    }
  }
  // Small Japanese text reads better in a face drawn on an 8-pixel grid.
  if (IsJapaneseClass(cls) && nHeight >= 8 && nHeight < 12) {
    const bool mincho = cls == eFaceClass::JaMincho || cls == eFaceClass::JaPMincho;
    cMatch m;
    const std::vector<std::string> fams = mincho ? std::vector<std::string>{"MisakiMincho", "MisakiGothic"}
                                                 : std::vector<std::string>{"MisakiGothic"};
    // Either family will do, so a mincho name can end in the gothic face when that is the one
    // installed. If neither is found, the outline substitutes below take over.
    if (FcBest(fams, "ja", &m) && (HasFamily(m, "MisakiGothic") || HasFamily(m, "MisakiMincho"))) {
      choice.szFile = m.file;
      choice.nIndex = m.index;
      choice.szFamily = m.family;
      choice.bSmallBitmap = true;
      return choice;
    }
  }
  std::vector<std::string> fams;
  const char* lang = nullptr;
  switch (cls) {
    case eFaceClass::JaGothic: fams = {"IPAGothic", "IPAPGothic"}; lang = "ja"; break;
    case eFaceClass::JaPGothic: fams = {"IPAPGothic", "IPAGothic"}; lang = "ja"; break;
    case eFaceClass::JaMincho: fams = {"IPAMincho", "IPAGothic"}; lang = "ja"; break;
    case eFaceClass::JaPMincho: fams = {"IPAPMincho", "IPAPGothic", "IPAGothic"}; lang = "ja"; break;
    case eFaceClass::LatinSans: fams = {name, "sans-serif"}; break;
    case eFaceClass::LatinSerif: fams = {name, "serif"}; break;
    case eFaceClass::LatinMono: fams = {name, "monospace"}; break;
  }
  // A Latin class with no name would put an empty family first; dropping it lets the generic
  // family lead.
  if (!fams.empty() && fams[0].empty()) fams.erase(fams.begin());
  cMatch m;
  // Here any match is accepted, whatever its family, so text still gets a face when none of the
  // preferred ones is installed.
  if (FcBest(fams, lang, &m)) {
    choice.szFile = m.file;
    choice.nIndex = m.index;
    choice.szFamily = m.family;
  }
  return choice;
}

// The second face is useful only if it differs from the primary, so a match in the same file is
// rejected. If the Japanese and the sans-serif match both fall on the primary's file, the choice
// stays empty and OpenFace then declines it.
cFaceChoice ResolveFallbackFace(const cFaceChoice& primary, int nHeight) {
  cFaceChoice choice;
  cMatch m;
  // Japanese text: the small bitmap-style face for small sizes, IPA Gothic otherwise;
  // when the primary is already that face, a Latin face fills in the rest.
  const bool small = nHeight >= 8 && nHeight < 12;
  std::vector<std::string> fams;
  if (small && !primary.bSmallBitmap) fams = {"MisakiGothic", "IPAGothic"};
  else fams = {"IPAGothic"};
  if (FcBest(fams, "ja", &m) && m.file != primary.szFile) {
    choice.szFile = m.file;
    choice.nIndex = m.index;
    choice.szFamily = m.family;
    // Taken from the face really matched, not from the request, because OpenFace rounds the size
    // to a multiple of 8 when this is set.
    choice.bSmallBitmap = HasFamily(m, "MisakiGothic");
    return choice;
  }
  if (FcBest({"sans-serif"}, nullptr, &m) && m.file != primary.szFile) {
    choice.szFile = m.file;
    choice.nIndex = m.index;
    choice.szFamily = m.family;
  }
  return choice;
}

// ---------------------------------------------------------------- rasteriser

namespace {
struct cFace {
  FT_Face face = nullptr;
  int nBaseline = 0;  // from the top of the text line
  bool bBitmapStyle = false;
};
}  // namespace

// Keeps the FreeType types out of the header. Both faces are created from lib and must be closed
// before it.
struct cFontRasterizer::cImpl {
  FT_Library lib = nullptr;
  cFace primary, fallback;
  cFaceChoice choice;
  int nHeight = 0;
};

cFontRasterizer::cFontRasterizer() : m_p(new cImpl) {}
// Has to be defined here, where cImpl is complete, for the unique_ptr to delete it; Close releases
// the FreeType objects, which cImpl itself does not.
cFontRasterizer::~cFontRasterizer() { Close(); }

namespace {

// Writes *out only on success, so after a failure the target cFace keeps its null face.
bool OpenFace(FT_Library lib, const cFaceChoice& c, int nWidth, int nHeight, cFace* out) {
  if (c.szFile.empty()) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, c.szFile.c_str(), c.nIndex, &face) != 0 || !face) return false;
  // A face without a Unicode table falls back to its first character map, so that lookups have
  // some map to use.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
  int ppemY = nHeight;
  int ppemX = nHeight;
  const bool scalable = FT_IS_SCALABLE(face);
  // The value 1 keeps the divisions below defined for faces without an em size. FreeType gives the
  // descender as a negative number, so it is negated to make asc + desc the line height.
  const int upem = scalable && face->units_per_EM > 0 ? face->units_per_EM : 1;
  const int asc = scalable ? face->ascender : 0;
  const int desc = scalable ? -face->descender : 0;
  if (c.bSmallBitmap) {
    // Whole multiples of 8 keep the pixel grid intact: heights 8 to 11 all give 8, and the spare
    // rows are shared out in the baseline below.
    ppemY = ppemX = std::max(8, (nHeight / 8) * 8);
  } else if (scalable && asc + desc > 0) {
    // The height is that of the whole text line (ascent + descent), as the
    // system fonts took it.
    ppemY = std::max(1, static_cast<int>((static_cast<int64_t>(nHeight) * upem + (asc + desc) / 2) / (asc + desc)));
    // A half-width character is taken as half an em, so a width of half the height leaves the
    // shape undistorted. With ppemY 14 and height 16, width 8 gives 14, and width 6 gives 10, a
    // narrower face.
    ppemX = nWidth > 0 ? std::max(1, ppemY * 2 * nWidth / std::max(1, nHeight)) : ppemY;
  }
  // A face with fixed bitmap sizes refuses sizes it does not have; its first size is then used.
  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(ppemX), static_cast<FT_UInt>(ppemY)) != 0) {
    if (face->num_fixed_sizes > 0) FT_Select_Size(face, 0);
  }
  int ascPx, lineH;
  if (scalable && asc + desc > 0) {
    // Continuing the example, 14 pixels per em give an ascent of 13 and a line of 16 pixels.
    ascPx = static_cast<int>((static_cast<int64_t>(asc) * ppemY + upem / 2) / upem);
    lineH = static_cast<int>((static_cast<int64_t>(asc + desc) * ppemY + upem / 2) / upem);
  } else {
    // These metrics are in 1/64 pixel, hence the shift by 6.
    ascPx = static_cast<int>(face->size->metrics.ascender >> 6);
    lineH = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
  }
  out->face = face;
  // Centres the face's own line in the requested height. A line taller than nHeight makes the
  // difference negative and moves the baseline up.
  out->nBaseline = ascPx + (nHeight - lineH) / 2;
  out->bBitmapStyle = c.bSmallBitmap;
  return true;
}

// Accepts a face that was never opened, and the reset makes a second call harmless.
void CloseFace(cFace& f) {
  if (f.face) FT_Done_Face(f.face);
  f = cFace{};
}

}  // namespace

// Closes first, so the object can be reopened with another face, and a refused size also leaves it
// closed. A width of 0 is allowed and keeps the face's own proportions.
bool cFontRasterizer::Open(const char* szFaceSjis, int nWidth, int nHeight) {
  Close();
  if (nHeight <= 0 || nHeight > 1024 || nWidth < 0 || nWidth > 1024) return false;
  if (FT_Init_FreeType(&m_p->lib) != 0) {
    m_p->lib = nullptr;
    return false;
  }
  m_p->nHeight = nHeight;
  m_p->choice = ResolveFontFace(szFaceSjis, nHeight);
  if (!OpenFace(m_p->lib, m_p->choice, nWidth, nHeight, &m_p->primary)) {
    // The chosen file would not open: any face fontconfig offers for Japanese.
    cFaceChoice none;
    // The empty primary has no file name, so no match can be rejected as a duplicate.
    m_p->choice = ResolveFallbackFace(none, nHeight);
    if (!OpenFace(m_p->lib, m_p->choice, nWidth, nHeight, &m_p->primary)) {
      Close();
      return false;
    }
  }
  const cFaceChoice fb = ResolveFallbackFace(m_p->choice, nHeight);
  // The result is ignored on purpose: a missing second face only means that fewer characters are
  // found, and Pick skips it.
  OpenFace(m_p->lib, fb, nWidth, nHeight, &m_p->fallback);
  return true;
}

// Faces go before the library, because FT_Done_FreeType destroys the faces still open and would
// leave their pointers dangling. The choice and the height are kept, so Face and Height still
// answer with the last values.
void cFontRasterizer::Close() {
  CloseFace(m_p->primary);
  CloseFace(m_p->fallback);
  if (m_p->lib) FT_Done_FreeType(m_p->lib);
  m_p->lib = nullptr;
}

bool cFontRasterizer::IsOpen() const { return m_p->primary.face != nullptr; }
const cFaceChoice& cFontRasterizer::Face() const { return m_p->choice; }
int cFontRasterizer::Height() const { return m_p->nHeight; }

namespace {

// The face that has cp, and its glyph index.
const cFace* Pick(const cFace& a, const cFace& b, uint32_t cp, FT_UInt* gi) {
  // Index 0 is FreeType's mark for a character the face lacks. The index is valid only for the
  // face returned with it.
  if (a.face && (*gi = FT_Get_Char_Index(a.face, cp)) != 0) return &a;
  if (b.face && (*gi = FT_Get_Char_Index(b.face, cp)) != 0) return &b;
  return nullptr;
}

}  // namespace

// The result is reset before anything can fail, and clear keeps the buffer's capacity for the next
// glyph. The pixels are copied out because the face's glyph slot is overwritten by the next load.
bool cFontRasterizer::Render(uint32_t cp, cGlyph* out) {
  out->nLeft = out->nTop = out->nWidth = out->nHeight = out->nAdvance = 0;
  out->aInk.clear();
  FT_UInt gi = 0;
  const cFace* f = Pick(m_p->primary, m_p->fallback, cp, &gi);
  if (!f) return false;
  // The target flag selects hinting meant for one-bit output, and the monochrome flag asks for a
  // one-bit bitmap.
  if (FT_Load_Glyph(f->face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return false;
  const FT_GlyphSlot g = f->face->glyph;
  const FT_Bitmap& bm = g->bitmap;
  // Advances are in 1/64 pixel; adding 32 rounds to the nearest, so 544 (8.5 pixels) gives 9.
  out->nAdvance = static_cast<int>((g->advance.x + 32) >> 6);
  out->nLeft = g->bitmap_left;
  // bitmap_top counts upwards from the baseline, nTop downwards from the top of the line: baseline
  // 13 and bitmap_top 11 give 2. Tall glyphs can make it negative.
  out->nTop = f->nBaseline - g->bitmap_top;
  const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  // A blank such as a space succeeds with its advance set and no ink, so the pen still moves.
  if (w <= 0 || h <= 0 || !bm.buffer) return true;
  out->nWidth = w;
  out->nHeight = h;
  out->aInk.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    // Rows are stepped by pitch, not width, since FreeType may pad them.
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    uint8_t* dst = out->aInk.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) {
      switch (bm.pixel_mode) {
        // Eight pixels to a byte, leftmost in the highest bit: x = 10 reads byte 1, shifted right
        // by 5.
        case FT_PIXEL_MODE_MONO: dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        case FT_PIXEL_MODE_GRAY: dst[x] = row[x] >= 128 ? 1 : 0; break;
        // Colour glyphs are reduced to their alpha, the fourth byte, with the same half-way
        // threshold as grey.
        case FT_PIXEL_MODE_BGRA: dst[x] = row[x * 4 + 3] >= 128 ? 1 : 0; break;
        default: dst[x] = 0; break;
      }
    }
  }
  return true;
}

// Loads with the same hinting flags and rounding as Render but draws no bitmap, so measured widths
// agree with the nAdvance of drawn glyphs.
int cFontRasterizer::Advance(uint32_t cp) {
  FT_UInt gi = 0;
  const cFace* f = Pick(m_p->primary, m_p->fallback, cp, &gi);
  if (!f) return 0;
  if (FT_Load_Glyph(f->face, gi, FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return 0;
  return static_cast<int>((f->face->glyph->advance.x + 32) >> 6);
}

}  // namespace k4
