#include "platform/single_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/log.h"
#include "base/sjis.h"
#include "base/winmsg.h"

namespace k4 {
namespace {

int g_lockFd = -1;
constexpr int kCloseRequestWaitMs = 5000;
volatile sig_atomic_t g_closeSignal = 0;

// The first signal asks for the normal close; a second one while that is still
// pending ends the process at once (a copy that hangs can still be stopped).
void OnCloseSignal(int sig) {
  if (g_closeSignal) _exit(128 + sig);
  g_closeSignal = 1;
}

bool TryLock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

void WriteOwner(int fd) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%d\n", static_cast<int>(getpid()));
  if (ftruncate(fd, 0) == 0 && pwrite(fd, buf, static_cast<size_t>(n), 0) == n) fsync(fd);
}

pid_t ReadOwner(int fd) {
  char buf[32] = {};
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  const long pid = std::strtol(buf, nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

bool AcquireSingleInstance(const std::string& folder) {
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + kInstanceLockName;
  g_lockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (g_lockFd < 0) return true;  // a folder we cannot write: nothing to guard
  if (TryLock(g_lockFd)) {
    WriteOwner(g_lockFd);
    return true;
  }
  const int answer = MessageBoxRouted(
      SJ("既に起動しています。\n実行中のプログラムを閉じて再起動しますか？\n\nRunning this program now. Restart?"),
      SJ("二重起動"), MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) {
    ReleaseSingleInstance();
    return false;
  }
  const pid_t owner = ReadOwner(g_lockFd);
  if (owner <= 0 || owner == getpid()) return true;  // still starting: go on without ending anything
  // First a close request, so that the old copy closes as if its window were
  // closed (and keeps what it saves then); a copy that does not answer is killed.
  auto waitForLock = [](int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (TryLock(g_lockFd)) {
        WriteOwner(g_lockFd);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  if (kill(owner, SIGTERM) != 0 && errno != ESRCH) {
    MessageBoxRouted(SJ("プログラムの終了に失敗しました。"), SJ("二重起動"), MB_OK);
    ReleaseSingleInstance();
    return false;
  }
  if (waitForLock(kCloseRequestWaitMs)) return true;
  ReportLog("Instance : %d did not close on request; it is ended", static_cast<int>(owner));
  if (kill(owner, SIGKILL) != 0 && errno != ESRCH) {
    MessageBoxRouted(SJ("プログラムの終了に失敗しました。"), SJ("二重起動"), MB_OK);
    ReleaseSingleInstance();
    return false;
  }
  // Wait at most 500 ms for the old copy to end and let go of the lock.
  waitForLock(500);
  return true;
}

void InstallCloseSignal() {
  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool TakeCloseSignal() {
  if (!g_closeSignal) return false;
  g_closeSignal = 0;
  return true;
}

void ReleaseSingleInstance() {
  if (g_lockFd < 0) return;
  flock(g_lockFd, LOCK_UN);
  close(g_lockFd);
  g_lockFd = -1;
}

}  // namespace k4
