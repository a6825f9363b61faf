/*
 * Turns a path in the program's own spelling into one the host can open. ResolvePath changes the
 * separators, picks the starting folder and then walks the components, asking MatchEntry for the
 * real spelling of each one in the folder built so far. From the first component that is not
 * found, the rest is appended without looking at the disk.
 */
#include "data/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include "base/shell.h"
#include "base/sjis.h"

namespace k4 {
namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Case folding of ASCII letters; bytes of CP932 double-byte characters are left
// alone (their second byte may look like a letter).
std::string FoldSjis(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsSjisLead(c)) {
      // Steps over the second byte too; a value such as 0x41 there would otherwise be folded as
      // the letter A and change the character.
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// UTF-8 multi-byte sequences never contain ASCII bytes.
std::string FoldUtf8(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Finds the entry of dir that matches name; "" when none.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  const std::string asUtf8 = IsAscii(name) ? name : SjisToUtf8(name);
  // An exact spelling wins, first as the bytes given, then as UTF-8. If the folder has to be
  // scanned and several names differ by case alone, the first one readdir returns is taken.
  if (Exists(dir + name)) return name;
  if (asUtf8 != name && Exists(dir + asUtf8)) return asUtf8;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  const std::string foldSjis = FoldSjis(name);
  const std::string foldUtf8 = FoldUtf8(asUtf8);
  std::string found;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (FoldUtf8(entry) == foldUtf8 || FoldSjis(entry) == foldSjis) {
      found = entry;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  // A backslash can be the second byte of a double-byte character in CP932
  // (e.g. "表"); put those back.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    if (IsSjisLead(static_cast<unsigned char>(path[i]))) {
      p[i + 1] = path[i + 1];
      ++i;
    }
  }
  std::string out;
  size_t pos = 0;
  if (!p.empty() && p[0] == '/') {
    out.assign(1, '/');
    pos = 1;
  } else {
    out = g_shell.szProjectDir;
    if (!out.empty() && out.back() != '/') out += '/';
  }
  bool missing = false;
  // The bound is inclusive so that a trailing separator ends cleanly: for "data\" the second round
  // starts at pos 5, finds an empty last component and stops, with the slash already in the
  // result.
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    std::string comp = p.substr(pos, next - pos);
    const bool last = next == p.size();
    pos = next + 1;
    if (comp.empty() || comp == ".") {
      if (last) break;
      continue;
    }
    std::string match = (missing || comp == "..") ? std::string() : MatchEntry(out, comp);
    if (comp == "..") match = comp;
    if (match.empty()) {
      // Nothing can be found below a missing folder, so later components skip the directory scan.
      missing = true;
      match = IsAscii(comp) ? comp : SjisToUtf8(comp);
    }
    out += match;
    if (!last) out += '/';
    if (last) break;
  }
  return out;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace k4
