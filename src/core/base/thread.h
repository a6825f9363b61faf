// A worker thread with a message queue of its own. A thread loop polls its
// queue (PeekThreadMessage) and ends on WM_QUIT; Exit asks it to, and gives up
// waiting after 200 polls of 1 ms (the thread is then left to end with the process).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/msgqueue.h"

namespace k4 {

class cThread {
 public:
  using Procedure = std::function<uint32_t(void* argument)>;

  cThread() = default;
  ~cThread();
  cThread(const cThread&) = delete;
  cThread& operator=(const cThread&) = delete;

  bool Start(Procedure procedure, void* argument = nullptr);
  // Quit request, 1 ms polls; from the 200th poll on the thread is abandoned.
  void Exit();
  // Waits until the thread has ended by itself.
  void Wait();
  // Suspension is cooperative: a suspended thread stops at its next poll point.
  bool Suspend();
  bool Resume();

  // Safe from any thread, also while another thread closes this one.
  bool IsRunning() const;
  bool HasEnded() const;
  uint32_t Id() const;
  void PostThreadMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
  // Polls made by the last Exit (for tests) and whether it had to abandon the thread.
  int LastExitPolls() const { return m_nLastExitPolls; }
  bool LastExitAbandoned() const { return m_bLastExitAbandoned; }

  // Waits up to timeoutMs for every thread that an Exit abandoned; true when
  // none is left running (the display and the engines may then go).
  static bool WaitForAbandoned(int timeoutMs);

  // Called from inside a thread loop.
  static bool PeekThreadMessage(MSG& out);
  static bool CurrentQuitRequested();
  // The quit request of the calling thread, readable from any other thread (a
  // helper thread that the caller waits for ends when the caller is asked to).
  static std::function<bool()> CurrentQuitProbe();
  static void CheckSuspend();

  struct cState {
    std::thread thread;
    cMsgQueue queue;
    std::atomic<bool> bEnded{false};
    std::atomic<bool> bQuit{false};
    std::atomic<bool> bSuspended{false};
    uint32_t nId = 0;
    std::thread::id tid;
  };

 private:
  std::shared_ptr<cState> State() const;
  void Close(const std::shared_ptr<cState>& state, bool abandon);
  mutable std::mutex m_mutex;  // guards m_state
  std::shared_ptr<cState> m_state;
  int m_nLastExitPolls = 0;
  bool m_bLastExitAbandoned = false;
};

extern cThread thGame, thPause, thLoad, thRanking;
void SuspendAllThreads();
void ResumeAllThreads();

}  // namespace k4
