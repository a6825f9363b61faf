#include "data/save_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  cGameRecord read;
  if (read.LoadFromFile(path) == 0) return false;
  record = read;
  return true;
}

namespace {

std::string Reason(const char* what, const std::string& path) {
  return StrPrintf("%s %s: %s", what, path.c_str(), std::strerror(errno));
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::string& hostPath, std::string_view bytes, std::string* error) {
  namespace fs = std::filesystem;
  const fs::path target(hostPath);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  // A name of its own per process, so that two players never write the same temporary file.
  const std::string temp = hostPath + StrPrintf(".%ld.tmp", static_cast<long>(::getpid()));
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    ::unlink(temp.c_str());
    return false;
  };
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(Reason("cannot create", temp));
  if (!WriteAll(fd, bytes)) {
    const std::string why = Reason("cannot write", temp);
    ::close(fd);
    return fail(why);
  }
  if (::fsync(fd) != 0) {
    const std::string why = Reason("cannot flush", temp);
    ::close(fd);
    return fail(why);
  }
  if (::close(fd) != 0) return fail(Reason("cannot close", temp));
  if (::rename(temp.c_str(), hostPath.c_str()) != 0) return fail(Reason("cannot replace", hostPath));
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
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
  t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.wDay = static_cast<uint16_t>(tm.tm_mday);
  t.wHour = static_cast<uint16_t>(tm.tm_hour);
  t.wMinute = static_cast<uint16_t>(tm.tm_min);
  t.wSecond = static_cast<uint16_t>(tm.tm_sec);
  t.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
  return t;
}

void ApplyLivesRule(cGameRecord& g, bool infiniteLives, int initialLives) {
  if (infiniteLives) {
    g.nLivesAtStart = g.nLives = LIVES_INFINITE;
  } else if (g.nLives == LIVES_INFINITE) {
    g.nLives = initialLives;
  }
}

}  // namespace k4
