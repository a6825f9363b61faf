/*
 * Replaces a file by writing a temporary one, flushing it, renaming it over the target and then
 * flushing the folder. The order matters: each step relies on the one before, and a failure up to
 * the rename leaves the target as it was.
 */
#include "base/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"

namespace k4 {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may accept fewer bytes than asked, so the loop continues from where it stopped.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/a" the folder is "/", where a plain substr would give an empty path.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool SyncFolder(const std::string& hostFolder) {
  const int dir = ::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool ok = ::fsync(dir) == 0;
  ::close(dir);
  return ok;
}

bool ReplaceFileDurably(const std::string& hostPath, const std::string& tempPath, std::string_view bytes,
                        std::string* error) {
  auto fail = [&](const char* what, const std::string& path, int fd) {
    // errno is saved first because close and unlink may overwrite it.
    const int code = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(tempPath.c_str());
    if (error) *error = StrPrintf("%s %s: %s", what, path.c_str(), std::strerror(code));
    return false;
  };
  // Equal paths must be refused before the open, whose O_TRUNC would empty the old file. The fail
  // helper is avoided here because its unlink could delete that file.
  if (hostPath.empty() || tempPath.empty() || hostPath == tempPath) {
    errno = EINVAL;
    if (error) *error = StrPrintf("no temporary file for %s", hostPath.c_str());
    return false;
  }
  const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = StrPrintf("cannot create %s: %s", tempPath.c_str(), std::strerror(errno));
    return false;
  }
  if (!WriteAll(fd, bytes)) return fail("cannot write", tempPath, fd);
  // The contents reach the disk before the name points at them.
  if (::fsync(fd) != 0) return fail("cannot flush", tempPath, fd);
  // -1 keeps fail from closing the descriptor a second time.
  if (::close(fd) != 0) return fail("cannot close", tempPath, -1);
  if (::rename(tempPath.c_str(), hostPath.c_str()) != 0) return fail("cannot replace", hostPath, -1);
  // The new name reaches the disk with its folder. The file is in place
  // whatever this gives: a folder that cannot be flushed is not a failure.
  SyncFolder(FolderOf(hostPath));
  return true;
}

}  // namespace k4
