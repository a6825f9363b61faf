// Shift-JIS (code page 932) helpers. Text stays CP932 bytes inside the program;
// it is converted only at the edges (to show it through the platform, to hand a
// path to the file system, to rasterise it).
#pragma once
#include <string>
#include <string_view>

namespace k4 {

// Convert between UTF-8 and CP932. Bytes that do not convert become '?'.
std::string Utf8ToSjis(std::string_view utf8);
std::string SjisToUtf8(std::string_view sjis);

// True when byte c starts a double-byte character in CP932.
inline bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace k4

// A literal written in UTF-8 in the source, used as CP932 by the program.
// Converted once on first use and kept for the life of the process.
#define SJ(lit) \
  ([]() -> const char* { static const std::string s_text = ::k4::Utf8ToSjis(lit); return s_text.c_str(); }())
