// The reader of "System.ini", the machine's settings. The file is a run of
// key=value entries read byte by byte; it must end with the line "Exit" (or a
// byte 0), otherwise the read fails and the caller applies the defaults again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/config.h"

namespace k4 {

// One key of the project's key table: the key's name and its default. The
// meaning of a key is bound to its position in the table, not to its name.
struct cIniKeyDef {
  std::string szName;
  int nDefault = 0;
  std::string szDefaultText;  // position 8 (the free stage) only
};

// Positions of the table.
enum eIniKey : int {
  INI_DIRECT3D = 0,
  INI_WINDOWMODE = 1,
  INI_BPP = 2,
  INI_VSYNC = 3,
  INI_D3D_FONTCACHE = 4,
  INI_DD_FONTCACHE = 5,
  INI_DD_VIDEOSTRETCH = 6,
  INI_SHOWFPS = 7,
  INI_FREESTAGE = 8,
  INI_ENGLISH = 9,
  INI_KEYS = 10,
};

// The table a new project has.
std::vector<cIniKeyDef> DefaultIniKeys();

// Defaults of positions 0-7 into the integer values, the default text of
// position 8 into the free stage, English off.
void SetIniDefaults(cConfig& values, const std::vector<cIniKeyDef>& keys);

// Reads the bytes of a "System.ini" over the values. Returns false when the
// bytes end before the line "Exit" or a byte 0. Keys and values longer than
// 2047 bytes are cut there; the rest of such a text is skipped.
bool ReadSystemIni(const uint8_t* data, size_t size, cConfig& values, const std::vector<cIniKeyDef>& keys);
// The same from a file; false also when it does not open.
bool LoadSystemIni(const char* path, cConfig& values, const std::vector<cIniKeyDef>& keys);

}  // namespace k4
