// The player's key configuration "user_data\KeyConfig.dat": a raw 108-byte table,
// little-endian, no header. The player only reads it; the writer serves the data tool.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace k4 {

// One mapped input: device 8 is the keyboard (code = virtual-key code), 0-7 a
// joystick (code = axis code 256/512/1024/2048 or a button mask).
struct KEYCONFIGENTRY {
  int32_t nDevice = 8;
  int16_t nCode = 0;
  int16_t nReserved = 0;  // not read by the player; kept so the file survives a rewrite
};

inline constexpr int KEYCONFIG_ENTRIES = 12;  // left, right, up, down, buttons 1-8
inline constexpr size_t KEYCONFIG_FILE_SIZE = 108;
inline constexpr int32_t KEYCONFIG_KEYBOARD = 8;

struct cKeyConfig {
  KEYCONFIGENTRY aEntry[KEYCONFIG_ENTRIES]{};
  int32_t nCount = 0;     // entry count (12); the readers take count - 4 buttons
  int32_t nJoyCount = 0;  // number of joysticks to poll
  int32_t bMapping = 0;   // 0: the fixed default reader is used

  // The table used when the file cannot be opened.
  void SetDefaults();
  // Everything zero: the state a read starts from.
  void Clear();
  // Reads up to 108 bytes over the table; the rest stays zero. Returns the bytes used.
  size_t ReadBytes(const uint8_t* data, size_t size);
  // The 108 bytes of the file.
  std::vector<uint8_t> WriteBytes() const;

  // Buttons the readers may look at: count - 4 kept within 0..8, whatever the file says.
  int ButtonCount() const;
  // Joysticks the readers may poll, kept within 0..8.
  int JoystickCount() const;
  // Problems a reader would meet (for the data tool's check); empty when none.
  std::vector<std::string> Problems() const;

  bool operator==(const cKeyConfig& o) const;
};

extern cKeyConfig g_keyConfig;

// Paths are written as the program writes them ("user_data\KeyConfig.dat") and
// resolved against the project folder.
// Start-up: the file when it opens (a short file is read as far as it goes), else
// the defaults. Returns true when the file was read.
bool LoadKeyConfig(const char* path);
// The player never writes this file; the data tool does.
bool SaveKeyConfig(const char* path, const cKeyConfig& config);

}  // namespace k4
