// Helpers of the end-to-end tests: where the built programs and the sources are,
// shell quoting, and reading a number out of a state-log line.
#pragma once
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace k4e2e {

inline std::filesystem::path BinDir() {
  const char* e = std::getenv("K4_BIN_DIR");
  return e && *e ? std::filesystem::path(e) : std::filesystem::path(K4_TEST_BIN_DIR);
}
inline std::filesystem::path SourceDir() {
  const char* e = std::getenv("K4_SOURCE_DIR");
  return e && *e ? std::filesystem::path(e) : std::filesystem::path(K4_TEST_SOURCE_DIR);
}

inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The number after "key": at or after position from; NaN when the key is missing.
inline double Num(const std::string& line, const std::string& key, size_t from = 0) {
  size_t at = line.find("\"" + key + "\":", from);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

}  // namespace k4e2e
