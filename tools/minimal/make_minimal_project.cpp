// Writes the smallest project the player starts on: every data file with its
// default contents (entry 0 "none" in each database), a grey 256-colour palette
// picture, a debug picture and a plain picture for every fixed picture the
// scenes load (title, stage sheets, status window …), so that every scene starts.
// Usage: make_minimal_project DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/shell.h"
#include "base/sjis.h"
#include "gfx/surface_table.h"
#include "data/common_palette.h"
#include "data/database.h"
#include "data/record.h"
#include "data/system_settings.h"
#include "data/world_map_data.h"

namespace fs = std::filesystem;
using namespace k4;

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An 8-bit BMP: palette entry 0 is the transparent colour (magenta), entry i the
// grey or hue of the index; pixel (x, y) takes pick(x, y).
bool WriteBmp8(const fs::path& path, int w, int h, uint8_t (*pick)(int, int)) {
  const int stride = (w + 3) & ~3;
  std::vector<uint8_t> b;
  const uint32_t dataOffset = 14 + 40 + 256 * 4;
  b.push_back('B');
  b.push_back('M');
  Put32(b, dataOffset + static_cast<uint32_t>(stride * h));
  Put32(b, 0);
  Put32(b, dataOffset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(stride * h));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 256);
  Put32(b, 0);
  for (int i = 0; i < 256; ++i) {
    uint8_t r = static_cast<uint8_t>(i), g = static_cast<uint8_t>(i), bl = static_cast<uint8_t>(i);
    if (i == 0) r = 255, g = 0, bl = 255;  // transparent
    if (i == 16) r = 0, g = 0, bl = 0;     // the background colour of cleared screens
    b.push_back(bl);
    b.push_back(g);
    b.push_back(r);
    b.push_back(0);
  }
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) b.push_back(pick(x, y));
    for (int x = w; x < stride; ++x) b.push_back(0);
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

bool WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_minimal_project DIR\n");
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  for (const char* sub : {"data/database", "data/stg4", "bmp/plt", "user_data", "wave", "bgm"})
    fs::create_directories(dir / sub);
  g_shell.szProjectDir = dir.string() + "/";
  g_dwDataVersion = DATA_VERSION;

  bool ok = true;
  cDatabases db;
  db.vAnimeSets.resize(1);
  db.vAnimes.resize(1);
  db.vCharaExcs.resize(1);
  db.vSwordTypes.resize(1);
  db.vEffects.resize(1);
  db.vCharaEffects.resize(1);
  db.vScrEffects.resize(1);
  db.vPictures.resize(1);
  db.vSounds.resize(1);
  db.vBgms.resize(1);
  for (int i = 0; i < static_cast<int>(eDatabase::Count); ++i) {
    const auto k = static_cast<eDatabase>(i);
    ok &= WriteBytes(dir / "data" / "database" / DatabaseFileName(k), WriteDatabaseBytes(k, db));
  }
  ok &= g_systemSettings.SaveToFile("data\\System.dat") != 0;
  ok &= WriteBytes(dir / "System.ini", "Direct3D=2\r\nWindowMode=1\r\nBpp=0\r\nExit\r\n");
  ok &= g_worldMap.SaveToFile("data\\WorldMap.dat") != 0;
  ok &= g_commonPalette.SaveToFile("data\\CommonPalette.cplt4") != 0;
  ok &= WriteBmp8(dir / "bmp" / "plt" / "Palette.bmp", 16, 24, [](int x, int y) { return static_cast<uint8_t>(y < 16 ? y * 16 + x : 0); });
  ok &= WriteBmp8(dir / "bmp" / "Debug.bmp", 64, 32, [](int x, int y) { return static_cast<uint8_t>((x / 8 + y / 8) % 2 ? 200 : 0); });
  // The fixed pictures: screen-sized for the title and the window body, a sheet of
  // 256 × 480 for the others (block sheet: 15 tiles a column).
  BuildSurfaceTable();
  for (int i = 0; i < NUMBERED_SURFACE_COUNT; ++i) {
    const std::string name = g_aSurfaceDesc[static_cast<size_t>(i)].szFileName;
    if (name.empty() || name == "E" || (i >= 55 && i <= 62)) continue;  // 55-62: the stages' own backgrounds
    std::string rel = SjisToUtf8(name);
    for (char& c : rel)
      if (c == '\\') c = '/';
    const fs::path path = dir / rel;
    if (fs::exists(path)) continue;
    const bool screen = rel == "bmp/Title.bmp" || rel == "bmp/Window.bmp";
    ok &= WriteBmp8(path, screen ? 640 : 256, screen ? 480 : 480,
                    [](int x, int y) { return static_cast<uint8_t>(((x / 32 + y / 32) % 2) ? 96 : 64); });
  }
  if (!ok) {
    std::fprintf(stderr, "make_minimal_project: could not write the project in %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
