/*
 * Finds, loads and saves game record files and fills in their time stamps and lives. A save
 * resolves the path, turns the record into bytes and passes them to WriteFileReplacing, which
 * clears leftovers of that target before it writes through a temporary file named after the
 * process. That name is what later lets RemoveLeftoverTemporaries tell a dead writer's file from a
 * live one's.
 */
#include "data/save_files.h"

#include "base/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/log.h"
#include "data/path.h"

namespace k4 {

std::string StorySlotPath(int slot) {
  if (slot < 0 || slot >= STORY_SLOTS) return std::string();
  return StrPrintf("%s%s.dat", STORY_SLOT_PREFIX, StrPrintf("%02d", slot + 1).c_str());
}

bool LoadGameRecordFile(const char* path, cGameRecord& record) {
  // The read goes into a local record, so one that fails halfway has touched nothing of the
  // caller's.
  cGameRecord read;
  if (read.LoadFromFile(path) == 0) return false;
  record = read;
  return true;
}

namespace {

// The process id of a temporary file name "<name>.<digits>.tmp" (with a
// non-empty name), or 0.
long TemporaryOwner(const std::string& fileName, std::string* name) {
  constexpr std::string_view kTail = ".tmp";
  if (fileName.size() <= kTail.size() || fileName.compare(fileName.size() - kTail.size(), kTail.size(), kTail) != 0)
    return 0;
  const std::string stem = fileName.substr(0, fileName.size() - kTail.size());
  const size_t dot = stem.rfind('.');
  // The dot and at most ten digits may follow the name. "Story01.dat.4321.tmp" has its last stem
  // dot at 11 and a stem of 16 characters, so 5 pass the limit and the result is 4321 with the
  // name "Story01.dat".
  if (dot == std::string::npos || dot == 0 || dot + 1 == stem.size() || stem.size() - dot > 11) return 0;
  long pid = 0;
  for (size_t i = dot + 1; i < stem.size(); ++i) {
    if (stem[i] < '0' || stem[i] > '9') return 0;
    pid = pid * 10 + (stem[i] - '0');
  }
  if (name) *name = stem.substr(0, dot);
  return pid;
}

bool ProcessRunning(long pid) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  // Signal 0 delivers nothing and only tests that the process exists. EPERM means it exists but
  // belongs to another user, so it counts as running.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

int RemoveLeftoverTemporaries(const std::string& hostFolder, const std::string& onlyFor) {
  namespace fs = std::filesystem;
  std::error_code ec;
  int removed = 0;
  const long self = static_cast<long>(::getpid());
  // A folder that cannot be opened sets ec and ends the loop at once, giving 0.
  for (fs::directory_iterator it(hostFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    std::string name;
    const long pid = TemporaryOwner(it->path().filename().string(), &name);
    // Our own name is reused (and truncated) by our next write; a running
    // writer's file is its own.
    if (pid == 0 || pid == self || (!onlyFor.empty() && name != onlyFor) || ProcessRunning(pid)) continue;
    std::error_code gone;
    if (fs::remove(it->path(), gone)) ++removed;
  }
  return removed;
}

bool WriteFileReplacing(const std::string& hostPath, std::string_view bytes, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path target(hostPath);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  // An error here is not returned by itself; the result is that of ReplaceFileDurably alone.
  fs::create_directories(folder, ec);
  RemoveLeftoverTemporaries(folder.string(), target.filename().string());
  // A name of its own per process, so that two players never write the same temporary file.
  const std::string temp = hostPath + StrPrintf(".%ld.tmp", static_cast<long>(::getpid()));
  return ReplaceFileDurably(hostPath, temp, bytes, error);
}

bool SaveGameRecordFile(const char* path, cGameRecord& record, std::string* error) {
  if (!path || !*path) {
    if (error) *error = "no file name";
    return false;
  }
  return WriteFileReplacing(ResolvePath(path), record.WriteToBytes(), error);
}

std::string SaveTimeText(const cSaveTime& t) {
  return StrPrintf("%04d/%02d/%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

cSaveTime SaveTimeNow() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  const std::time_t secs = ts.tv_sec;
  localtime_r(&secs, &tm);
  cSaveTime t;
  // The C library counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2 and
  // is stored as 2024 and 3.
  t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.wDay = static_cast<uint16_t>(tm.tm_mday);
  t.wHour = static_cast<uint16_t>(tm.tm_hour);
  t.wMinute = static_cast<uint16_t>(tm.tm_min);
  t.wSecond = static_cast<uint16_t>(tm.tm_sec);
  // Taken from the same clock reading as the seconds, so the two belong together; 987654321 ns
  // gives 987.
  t.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
  return t;
}

void ApplyLivesRule(cGameRecord& g, bool infiniteLives, int initialLives) {
  if (infiniteLives) {
    // A finite count loaded into a mode with finite lives matches neither branch and stays as
    // saved.
    g.nLivesAtStart = g.nLives = LIVES_INFINITE;
  } else if (g.nLives == LIVES_INFINITE) {
    g.nLives = initialLives;
  }
}

}  // namespace k4
