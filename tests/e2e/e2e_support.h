// Helpers of the end-to-end tests: where the built programs and the sources are,
// shell quoting, running a command quietly, reading a file, and reading a number
// out of a state-log line.
#pragma once
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// Runs a shell command with its output thrown away; its exit code, -1 when it did not exit.
inline int RunQuiet(const std::string& cmd) {
  const int r = std::system((cmd + " > /dev/null 2>&1").c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// The whole file; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The number after "key": at or after position from; NaN when the key is missing.
inline double Num(const std::string& line, const std::string& key, size_t from = 0) {
  size_t at = line.find("\"" + key + "\":", from);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

}  // namespace k4e2e
