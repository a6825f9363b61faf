/*
 * Turns the project's CP932 file names into paths that open here, and reads whole files with a
 * size limit. AudioNativePath tries the exact name first and walks the folders with MatchInFolder
 * only when that fails. AudioExtension works on the CP932 form, before any conversion.
 */
#include "audio/audio_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "base/shell.h"
#include "base/sjis.h"

namespace k4 {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Finds name in folder dir ignoring letter case; returns the stored spelling or name.
std::string MatchInFolder(const std::string& dir, const std::string& name) {
  // opendir rejects an empty name, so an empty dir means the current folder.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string AudioNativePath(const std::string& sjisPath) {
  std::string p = SjisToUtf8(sjisPath);
  // Done after the conversion: in CP932 a backslash byte can be half of a character, in UTF-8 it
  // cannot.
  for (char& c : p)
    if (c == '\\') c = '/';
  std::string base;
  // Joined without a separator, so a non-empty szProjectDir has to end with a slash. A path that
  // starts with a slash is taken as absolute.
  if (p.empty() || p[0] != '/') base = g_shell.szProjectDir;
  std::string full = base + p;
  if (Exists(full) || p.empty()) return full;

  // Part by part, without regard to letter case.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) slash = p.size();
    // Empty parts from doubled slashes are dropped: "wave//Jump.wav" gives "wave" and "Jump.wav".
    if (slash > start) parts.push_back(p.substr(start, slash - start));
    start = slash + 1;
  }
  std::string cur = p[0] == '/' ? std::string("/") : base;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string candidate = cur + parts[i];
    // A part without a match keeps its given spelling, so the walk still returns a complete path.
    if (!Exists(candidate)) candidate = cur + MatchInFolder(cur, parts[i]);
    cur = candidate;
    if (i + 1 < parts.size()) cur += '/';
  }
  return cur;
}

bool AudioReadFile(const std::string& nativePath, std::string& out, size_t maxBytes) {
  out.clear();
  FILE* f = std::fopen(nativePath.c_str(), "rb");
  if (!f) return false;
  bool ok = true;
  if (std::fseek(f, 0, SEEK_END) != 0) ok = false;
  long size = ok ? std::ftell(f) : -1;
  // The negative test comes first, because -1 cast to unsigned would be a huge size.
  if (size < 0 || static_cast<unsigned long>(size) > maxBytes) ok = false;
  if (ok && std::fseek(f, 0, SEEK_SET) != 0) ok = false;
  if (ok) {
    out.resize(static_cast<size_t>(size));
    if (size > 0 && std::fread(out.data(), 1, out.size(), f) != out.size()) ok = false;
  }
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

std::string AudioExtension(const std::string& path) {
  // CP932: the second byte of a double-byte character may look like '\\'.
  size_t nameStart = 0, dot = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsSjisLead(c) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') {
      nameStart = i + 1;
      // A dot in a folder name does not count: "a.b\song" has no extension, while
      // "a.b\song.old.mid" gives "mid".
      dot = std::string::npos;
    } else if (c == '.') {
      dot = i;
    }
  }
  if (dot == std::string::npos || dot < nameStart) return std::string();
  return path.substr(dot + 1);
}

}  // namespace k4
