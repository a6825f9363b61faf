#include "base/system_ini.h"

#include <climits>
#include <cstdio>
#include <string_view>

namespace k4 {

namespace {

constexpr size_t kTextMax = 2047;  // a key or value buffer holds 2048 bytes with the NUL
constexpr int kMaxEntries = 10000;

// atoi without its overflow: optional blanks and sign, then digits; the value
// saturates at the int range; no digits give 0.
int ToInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

int* IntField(cConfig& c, int position) {
  switch (position) {
    case INI_DIRECT3D: return &c.nDirect3D;
    case INI_WINDOWMODE: return &c.nWindowMode;
    case INI_BPP: return &c.nBpp;
    case INI_VSYNC: return &c.nVSync;
    case INI_D3D_FONTCACHE: return &c.nD3DFontCache;
    case INI_DD_FONTCACHE: return &c.nDDFontCache;
    case INI_DD_VIDEOSTRETCH: return &c.nDDVideoStretch;
    case INI_SHOWFPS: return &c.nShowFps;
    case INI_ENGLISH: return &c.nEnglish;
    default: return nullptr;
  }
}

void Apply(const std::string& key, const std::string& value, cConfig& values, const std::vector<cIniKeyDef>& keys) {
  for (size_t p = 0; p < keys.size(); ++p) {
    if (keys[p].szName != key) continue;
    const int position = static_cast<int>(p);
    if (position == INI_FREESTAGE) {
      if (value.size() >= 2 && value.size() <= 259) values.szFreeStage = value;
    } else if (int* field = IntField(values, position)) {
      *field = ToInt(value);
    }
    return;  // the first match decides
  }
}

}  // namespace

std::vector<cIniKeyDef> DefaultIniKeys() {
  return {{"Direct3D", 2, ""},      {"WindowMode", 0, ""},    {"Bpp", 0, ""},
          {"VSync", 2, ""},         {"D3D_FontCache", 0, ""}, {"DD_FontCache", 1, ""},
          {"DD_VideoStretch", 0, ""}, {"ShowFps", 1, ""},     {"FreeStage", 0, ""},
          {"English", 0, ""}};
}

void SetIniDefaults(cConfig& values, const std::vector<cIniKeyDef>& keys) {
  for (int p = 0; p < INI_FREESTAGE && p < static_cast<int>(keys.size()); ++p)
    *IntField(values, p) = keys[static_cast<size_t>(p)].nDefault;
  values.szFreeStage = keys.size() > INI_FREESTAGE ? keys[INI_FREESTAGE].szDefaultText : std::string();
  values.nEnglish = 0;
}

bool ReadSystemIni(const uint8_t* data, size_t size, cConfig& values, const std::vector<cIniKeyDef>& keys) {
  size_t pos = 0;
  std::string key, value;
  for (int entry = 0; entry < kMaxEntries; ++entry) {
    key.clear();
    bool hasValue = false;
    // The key: blanks, tabs and carriage returns are skipped; a line feed ends
    // the entry (a line without "=" is ignored), "=" starts the value.
    for (;;) {
      if (pos >= size) return key == "Exit";  // a last line "Exit" without its line feed counts
      const uint8_t c = data[pos++];
      if (c == 0) return true;
      if (c == '\r' || c == ' ' || c == '\t') continue;
      if (c == '\n') {
        if (key == "Exit") return true;
        break;
      }
      if (c == '=') {
        hasValue = true;
        break;
      }
      if (key.size() < kTextMax) key.push_back(static_cast<char>(c));
    }
    if (!hasValue) continue;
    // The value ends at a blank, tab, "/", line feed, carriage return or byte 0;
    // what follows a blank or "/" is read as the next entry. A byte 0 is left
    // for the key reader, which ends the file there.
    value.clear();
    while (pos < size) {
      const uint8_t c = data[pos];
      if (c == 0) break;
      ++pos;
      if (c == ' ' || c == '\t' || c == '/' || c == '\n' || c == '\r') break;
      if (value.size() < kTextMax) value.push_back(static_cast<char>(c));
    }
    Apply(key, value, values, keys);
  }
  return true;
}

bool LoadSystemIni(const char* path, cConfig& values, const std::vector<cIniKeyDef>& keys) {
  FILE* f = (path && *path) ? std::fopen(path, "rb") : nullptr;
  if (!f) return false;
  std::string bytes;
  char buffer[4096];
  size_t n = 0;
  // The reader stops after 10000 entries; a file larger than that many
  // maximal lines is not read further.
  constexpr size_t kMaxBytes = 64u << 20;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() < kMaxBytes) bytes.append(buffer, n);
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) return false;
  return ReadSystemIni(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), values, keys);
}

}  // namespace k4
