/*
 * Runs procedures on worker threads whose shared cState carries the message queue and the quit,
 * suspend and ended flags. Start publishes that state in m_state; controlling threads set flags or
 * post messages through it, and the worker reaches the same state through t_current when it polls.
 * Wait and Exit watch bEnded and then hand the thread to Close, which joins or detaches it.
 * Threads given up while still running are kept in g_abandoned until WaitForAbandoned sees them
 * end.
 */
#include "base/thread.h"

#include <chrono>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "base/thread_end.h"

namespace k4 {
namespace {
std::atomic<uint32_t> g_nextThreadId{100};
// Set only inside a thread begun by Start; elsewhere it is null, so the static polling functions
// report no message and no quit.
thread_local std::shared_ptr<cThread::cState> t_current;

void SleepReal1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
std::mutex g_abandonedMutex;
std::vector<std::shared_ptr<cThread::cState>> g_abandoned;
std::atomic<void (*)()> g_threadEndHook{nullptr};
}  // namespace

void SetThreadEndHook(void (*hook)()) { g_threadEndHook = hook; }

bool cThread::WaitForAbandoned(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(g_abandonedMutex);
      std::erase_if(g_abandoned, [](const std::shared_ptr<cState>& s) { return s->bEnded.load(); });
      if (g_abandoned.empty()) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    SleepReal1ms();
  }
}

cThread thGame, thPause, thLoad, thRanking;

cThread::~cThread() {
  if (std::shared_ptr<cState> st = m_state) Close(st, true);
}

std::shared_ptr<cThread::cState> cThread::State() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state;
}

bool cThread::Start(Procedure procedure, void* argument) {
  // A finished thread keeps its slot until it is closed, so it is joined here; one still running
  // makes Start fail.
  if (std::shared_ptr<cState> old = State()) {
    if (!old->bEnded) return false;
    Close(old, false);
  }
  auto state = std::make_shared<cState>();
  state->nId = g_nextThreadId++;
  try {
    // The lambda owns a reference to the state, so a detached thread can go on using its queue and
    // flags after the cThread is gone. bEnded is set after the hook, so whoever sees it knows the
    // hook has returned.
    state->thread = std::thread([state, procedure = std::move(procedure), argument]() {
      t_current = state;
      procedure(argument);
      if (void (*hook)() = g_threadEndHook.load()) hook();
      state->bEnded = true;
      t_current.reset();
    });
  } catch (...) {
    return false;
  }
  state->tid = state->thread.get_id();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_state = std::move(state);
  return true;
}

// The thread of `st` is closed once: the close sequence (main thread) and a
// waiting thread may both get here for the same thread, and only the first
// one takes it over.
void cThread::Close(const std::shared_ptr<cState>& st, bool abandon) {
  std::shared_ptr<cState> mine;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!st || m_state != st) return;
    mine = std::move(m_state);
    m_state.reset();
  }
  if (!mine->thread.joinable()) return;
  if (mine->tid == std::this_thread::get_id()) {
    mine->thread.detach();  // never wait on ourselves
  } else if (abandon && !mine->bEnded) {
    // Destroying a joinable std::thread terminates the process, so a running thread is detached
    // before its state is listed.
    mine->thread.detach();
    std::lock_guard<std::mutex> lock(g_abandonedMutex);
    g_abandoned.push_back(mine);
  } else {
    mine->thread.join();
  }
}

void cThread::Exit() {
  m_nLastExitPolls = 0;
  m_bLastExitAbandoned = false;
  const std::shared_ptr<cState> st = State();
  if (!st) return;
  Trace("Exit A");
  st->bSuspended = false;
  Trace("Exit B");
  st->bQuit = true;
  st->queue.Post(WM_QUIT);
  Trace("Exit C");
  int polls = 0;
  // Never wait on ourselves.
  const bool self = st->tid == std::this_thread::get_id();
  while (!self && !st->bEnded) {
    SleepReal1ms();
    ++polls;
    st->queue.Post(WM_QUIT);
    // At the 200th poll the wait ends and Close detaches instead of joining, since a join could
    // block for as long as the procedure runs.
    if (polls >= 200) {
      m_bLastExitAbandoned = true;
      break;
    }
  }
  m_nLastExitPolls = polls;
  Trace("Exit D");
  Close(st, m_bLastExitAbandoned);
  Trace("Exit E");
}

void cThread::Wait() {
  const std::shared_ptr<cState> st = State();
  if (!st) return;
  while (!st->bEnded) SleepReal1ms();
  Close(st, false);
}

bool cThread::Suspend() {
  if (const std::shared_ptr<cState> st = State()) st->bSuspended = true;
  return true;
}

bool cThread::Resume() {
  if (const std::shared_ptr<cState> st = State()) st->bSuspended = false;
  return true;
}

bool cThread::IsRunning() const { return State() != nullptr; }

bool cThread::HasEnded() const {
  const std::shared_ptr<cState> st = State();
  return !st || st->bEnded;
}

uint32_t cThread::Id() const {
  const std::shared_ptr<cState> st = State();
  return st ? st->nId : 0;
}

void cThread::PostThreadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const std::shared_ptr<cState> st = State();
  if (!st) return;
  // The flag lets code that does not read the queue see the quit, and it also releases a suspended
  // thread.
  if (message == WM_QUIT) st->bQuit = true;
  st->queue.Post(message, wParam, lParam);
}

bool cThread::PeekThreadMessage(MSG& out) {
  CheckSuspend();
  if (!t_current) return false;
  return t_current->queue.Peek(out);
}

bool cThread::CurrentQuitRequested() { return t_current && t_current->bQuit; }

std::function<bool()> cThread::CurrentQuitProbe() {
  // The state is captured here because t_current, read on another thread, would give that thread's
  // own state.
  std::shared_ptr<cState> state = t_current;
  return [state] { return state && state->bQuit.load(); };
}

void cThread::CheckSuspend() {
  if (!t_current) return;
  while (t_current->bSuspended && !t_current->bQuit) SleepReal1ms();
}

void SuspendAllThreads() {
  thGame.Suspend();
  thPause.Suspend();
  thRanking.Suspend();
  thLoad.Suspend();
}

void ResumeAllThreads() {
  thGame.Resume();
  thPause.Resume();
  thRanking.Resume();
  thLoad.Resume();
}

}  // namespace k4
