/*
 * Carries messages from other threads to the main thread and holds the state they share.
 * PostMessage queues and returns, while SendMessage from another thread puts a request into
 * g_sends and polls until ServePendingSends has passed it to WindowProc. This works only while the
 * main loop serves requests and the window is alive. IsMainThread decides between the direct and
 * the queued path, so MarkMainThread has to be called on the thread that owns the window.
 */
#include "base/shell.h"

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "base/thread.h"

namespace k4 {
namespace {

// One request of a waiting thread. Sender and server each hold it by shared_ptr, so it survives a
// sender that gives up while WindowProc is still working on it.
struct cPendingSend {
  MSG msg;
  std::atomic<bool> bDone{false};
  intptr_t nResult = 0;
};

cMsgQueue g_mainQueue;
std::mutex g_sendMutex;
std::deque<std::shared_ptr<cPendingSend>> g_sends;
std::thread::id g_mainThreadId = std::this_thread::get_id();
std::array<std::atomic<uint8_t>, 256> g_keys{};
std::mutex g_serviceMutex;
std::map<uint32_t, ServiceHandler> g_services;

}  // namespace

cShellState g_shell;
void (*g_pfnWhileSendWaits)() = nullptr;

void ResetShell() {
  // The fields are set one by one because atomics cannot be copied, so assigning a fresh
  // cShellState would not compile.
  g_shell.bEditorLaunch = 0;
  g_shell.bInitDone = 0;
  g_shell.bAppActive = 1;
  g_shell.bDialogDone = 0;
  g_shell.bDialogOk = 0;
  g_shell.bNameEntryDone = 0;
  g_shell.bWindowAlive = 0;
  g_shell.bMainLoopRunning = 0;
  g_shell.nExitCode = 0;
  g_shell.szProjectDir.clear();
  g_mainQueue.Clear();
  {
    std::lock_guard<std::mutex> lock(g_sendMutex);
    g_sends.clear();
  }
  {
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    g_services.clear();
  }
  ClearKeyState();
  g_mainThreadId = std::this_thread::get_id();
}

cMsgQueue& MainQueue() { return g_mainQueue; }

bool IsMainThread() { return std::this_thread::get_id() == g_mainThreadId; }
void MarkMainThread() { g_mainThreadId = std::this_thread::get_id(); }

void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!g_shell.bWindowAlive) return;
  g_mainQueue.Post(message, wParam, lParam);
}

intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Queueing here would make the main thread wait for itself.
  if (IsMainThread()) return WindowProc(message, wParam, lParam);
  if (!g_shell.bMainLoopRunning || !g_shell.bWindowAlive) return 0;
  auto pending = std::make_shared<cPendingSend>();
  pending->msg = MSG{message, wParam, lParam};
  {
    std::lock_guard<std::mutex> lock(g_sendMutex);
    g_sends.push_back(pending);
  }
  g_mainQueue.Post(0);  // wakes a main thread that waits for events
  while (!pending->bDone) {
    if (!g_shell.bMainLoopRunning || cThread::CurrentQuitRequested()) {
      // Removing the request keeps WindowProc from handling it later. If the main thread has
      // already taken it, the search finds nothing, the message is still handled and its result is
      // discarded.
      std::lock_guard<std::mutex> lock(g_sendMutex);
      for (auto it = g_sends.begin(); it != g_sends.end(); ++it)
        if (*it == pending) {
          g_sends.erase(it);
          break;
        }
      return 0;
    }
    if (g_pfnWhileSendWaits) g_pfnWhileSendWaits();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pending->nResult;
}

void ServePendingSends() {
  for (;;) {
    std::shared_ptr<cPendingSend> next;
    {
      std::lock_guard<std::mutex> lock(g_sendMutex);
      if (g_sends.empty()) return;
      next = g_sends.front();
      g_sends.pop_front();
    }
    next->nResult = WindowProc(next->msg.message, next->msg.wParam, next->msg.lParam);
    // Set after nResult, because the sender reads the result as soon as it sees this flag.
    next->bDone = true;
  }
}

void SetServiceHandler(uint32_t message, ServiceHandler handler) {
  std::lock_guard<std::mutex> lock(g_serviceMutex);
  // Installing an empty handler switches the service off: CallServiceHandler then returns false as
  // if none were registered.
  g_services[message] = std::move(handler);
}

// Used by the window procedure.
bool CallServiceHandler(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result) {
  ServiceHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    auto it = g_services.find(message);
    if (it == g_services.end() || !it->second) return false;
    // The copy is called after the lock is released, so a handler can itself call
    // SetServiceHandler without a deadlock, and replacing it does not destroy the one that is
    // running.
    handler = it->second;
  }
  result = handler(wParam, lParam);
  return true;
}

int16_t GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  // Only the top bit reports a held key, which makes the int16_t value -32768; the low bit stays
  // 0.
  return g_keys[static_cast<size_t>(vk)] ? static_cast<int16_t>(0x8000) : 0;
}

void SetKeyState(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  g_keys[static_cast<size_t>(vk)] = down ? 1 : 0;
}

void ClearKeyState() {
  for (auto& k : g_keys) k = 0;
}

}  // namespace k4
