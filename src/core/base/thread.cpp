#include "base/thread.h"

#include <chrono>
#include <mutex>
#include <vector>

#include "base/log.h"

namespace k4 {
namespace {
std::atomic<uint32_t> g_nextThreadId{100};
thread_local std::shared_ptr<cThread::cState> t_current;

void SleepReal1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
std::mutex g_abandonedMutex;
std::vector<std::shared_ptr<cThread::cState>> g_abandoned;
}  // namespace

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
  if (m_state) Close(true);
}

bool cThread::Start(Procedure procedure, void* argument) {
  if (m_state && !m_state->bEnded) return false;
  if (m_state) Close(false);
  auto state = std::make_shared<cState>();
  state->nId = g_nextThreadId++;
  try {
    state->thread = std::thread([state, procedure = std::move(procedure), argument]() {
      t_current = state;
      procedure(argument);
      state->bEnded = true;
      t_current.reset();
    });
  } catch (...) {
    return false;
  }
  m_state = std::move(state);
  return true;
}

void cThread::Close(bool abandon) {
  if (!m_state) return;
  if (m_state->thread.joinable()) {
    if (abandon && !m_state->bEnded) {
      m_state->thread.detach();
      std::lock_guard<std::mutex> lock(g_abandonedMutex);
      g_abandoned.push_back(m_state);
    }
    else
      m_state->thread.join();
  }
  m_state.reset();
}

void cThread::Exit() {
  m_nLastExitPolls = 0;
  m_bLastExitAbandoned = false;
  if (!m_state) return;
  Trace("Exit A");
  Resume();
  Trace("Exit B");
  m_state->bQuit = true;
  m_state->queue.Post(WM_QUIT);
  Trace("Exit C");
  int polls = 0;
  while (!m_state->bEnded) {
    // Never wait on ourselves.
    if (m_state->thread.get_id() == std::this_thread::get_id()) break;
    SleepReal1ms();
    ++polls;
    m_state->queue.Post(WM_QUIT);
    if (polls >= 200) {
      m_bLastExitAbandoned = true;
      break;
    }
  }
  m_nLastExitPolls = polls;
  Trace("Exit D");
  if (m_state->thread.get_id() == std::this_thread::get_id()) {
    m_state->thread.detach();
    m_state.reset();
  } else {
    Close(m_bLastExitAbandoned);
  }
  Trace("Exit E");
}

void cThread::Wait() {
  if (!m_state) return;
  while (!m_state->bEnded) SleepReal1ms();
  Close(false);
}

bool cThread::Suspend() {
  if (m_state) m_state->bSuspended = true;
  return true;
}

bool cThread::Resume() {
  if (m_state) m_state->bSuspended = false;
  return true;
}

void cThread::PostThreadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!m_state) return;
  if (message == WM_QUIT) m_state->bQuit = true;
  m_state->queue.Post(message, wParam, lParam);
}

bool cThread::PeekThreadMessage(MSG& out) {
  CheckSuspend();
  if (!t_current) return false;
  return t_current->queue.Peek(out);
}

bool cThread::CurrentQuitRequested() { return t_current && t_current->bQuit; }

std::function<bool()> cThread::CurrentQuitProbe() {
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
