/*
 * Converts the key table between memory and a fixed little-endian layout, and loads or saves it as
 * a file. Twelve entries of 8 bytes come first, then three 32-bit values at offsets 96, 100 and
 * 104. Reading keeps numbers as they are, even odd ones; ButtonCount and JoystickCount limit them
 * on use, and Problems reports them. LoadKeyConfig fills the global table, while SaveKeyConfig
 * writes whichever table it is given.
 */
#include "data/key_config.h"

#include <cstdio>
#include <cstring>

#include "base/file_replace.h"
#include "base/log.h"
#include "data/path.h"

namespace k4 {

cKeyConfig g_keyConfig;

namespace {

int32_t GetI32(const uint8_t* p) {
  // Widening to unsigned before the shift keeps a top byte of 128 or more from overflowing a
  // signed int. The result does not depend on the host's byte order.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int16_t GetI16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
void PutI32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}
void PutI16(uint8_t* p, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace

void cKeyConfig::SetDefaults() {
  static const int16_t kCodes[KEYCONFIG_ENTRIES] = {37, 39, 38, 40, 'Z', 'X', 'C', 'V', 'A', 'S', 'D', 'F'};
  for (int i = 0; i < KEYCONFIG_ENTRIES; ++i) aEntry[i] = {KEYCONFIG_KEYBOARD, kCodes[i], 0};
  nCount = KEYCONFIG_ENTRIES;
  nJoyCount = 1;
  bMapping = 0;
}

void cKeyConfig::Clear() {
  // Zero does not mean unassigned: device 0 is the first joystick.
  for (auto& e : aEntry) e = {0, 0, 0};
  nCount = 0;
  nJoyCount = 0;
  bMapping = 0;
}

size_t cKeyConfig::ReadBytes(const uint8_t* data, size_t size) {
  uint8_t raw[KEYCONFIG_FILE_SIZE] = {};
  // Extra bytes are ignored and missing ones read as zero. With 100 bytes, the entries and nCount
  // are filled, while nJoyCount and bMapping become 0.
  size_t n = size < KEYCONFIG_FILE_SIZE ? size : KEYCONFIG_FILE_SIZE;
  if (n > 0) std::memcpy(raw, data, n);
  for (int i = 0; i < KEYCONFIG_ENTRIES; ++i) {
    const uint8_t* p = raw + 8 * i;
    aEntry[i].nDevice = GetI32(p);
    aEntry[i].nCode = GetI16(p + 4);
    aEntry[i].nReserved = GetI16(p + 6);
  }
  nCount = GetI32(raw + 96);
  nJoyCount = GetI32(raw + 100);
  bMapping = GetI32(raw + 104);
  return n;
}

std::vector<uint8_t> cKeyConfig::WriteBytes() const {
  std::vector<uint8_t> out(KEYCONFIG_FILE_SIZE, 0);
  for (int i = 0; i < KEYCONFIG_ENTRIES; ++i) {
    uint8_t* p = out.data() + 8 * i;
    PutI32(p, aEntry[i].nDevice);
    PutI16(p + 4, aEntry[i].nCode);
    // The reserved value is written back too, so a full table survives reading and writing
    // unchanged.
    PutI16(p + 6, aEntry[i].nReserved);
  }
  PutI32(out.data() + 96, nCount);
  PutI32(out.data() + 100, nJoyCount);
  PutI32(out.data() + 104, bMapping);
  return out;
}

int cKeyConfig::ButtonCount() const {
  // The first four entries are not counted as buttons: 12 gives 8, and 5 gives 1. The wider type
  // keeps the subtraction from overflowing for a hugely negative count.
  long long n = static_cast<long long>(nCount) - 4;
  if (n < 0) return 0;
  if (n > 8) return 8;
  return static_cast<int>(n);
}

int cKeyConfig::JoystickCount() const {
  if (nJoyCount < 0) return 0;
  if (nJoyCount > 8) return 8;
  return nJoyCount;
}

std::vector<std::string> cKeyConfig::Problems() const {
  std::vector<std::string> out;
  if (nCount != KEYCONFIG_ENTRIES)
    out.push_back(StrPrintf("entry count is %d, expected 12 (the readers use %d buttons)", nCount, ButtonCount()));
  if (nJoyCount < 0 || nJoyCount > 8)
    out.push_back(StrPrintf("joystick count %d is outside 0..8", nJoyCount));
  for (int i = 0; i < KEYCONFIG_ENTRIES; ++i) {
    const auto& e = aEntry[i];
    // An entry gets at most one message. The polling test uses the limited joystick count and
    // applies only when bMapping is set: with one joystick, device 1 is reported.
    if (e.nDevice < 0 || e.nDevice > KEYCONFIG_KEYBOARD)
      out.push_back(StrPrintf("entry %d: device %d is neither the keyboard (8) nor a joystick (0..7)", i, e.nDevice));
    else if (e.nDevice != KEYCONFIG_KEYBOARD && e.nDevice >= JoystickCount() && bMapping)
      out.push_back(StrPrintf("entry %d: joystick %d is not polled (%d joysticks); it never counts as pressed", i,
                              e.nDevice, JoystickCount()));
  }
  return out;
}

// Compares the stored form, so reserved values and unlimited counts matter as well.
bool cKeyConfig::operator==(const cKeyConfig& o) const { return WriteBytes() == o.WriteBytes(); }

bool LoadKeyConfig(const char* path) {
  // A null or empty path is treated like a file that cannot be opened: defaults are set and the
  // result is false.
  FILE* f = (path && *path) ? std::fopen(ResolvePath(path).c_str(), "rb") : nullptr;
  if (!f) {
    g_keyConfig.SetDefaults();
    return false;
  }
  uint8_t raw[KEYCONFIG_FILE_SIZE];
  // A short read is accepted. An empty file still returns true, with every value zero rather than
  // the defaults.
  size_t n = std::fread(raw, 1, sizeof raw, f);
  std::fclose(f);
  g_keyConfig.Clear();
  g_keyConfig.ReadBytes(raw, n);
  return true;
}

bool SaveKeyConfig(const char* path, const cKeyConfig& config) {
  if (!path || !*path) return false;
  // Through a temporary file, so a failed write leaves the old table in place.
  const std::string host = ResolvePath(path);
  // Needs a name of its own: the string_view below does not own the bytes, so they must live
  // through the call.
  const auto bytes = config.WriteBytes();
  return ReplaceFileDurably(host, host + ".k4tmp",
                            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace k4
