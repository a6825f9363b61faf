/*
 * Keeps messages in a mutex-guarded deque, oldest first. Post wakes the waiting threads, and
 * WaitFor leaves the message in place for Peek to take.
 */
#include "base/msgqueue.h"

#include <chrono>

namespace k4 {

void cMsgQueue::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(MSG{message, wParam, lParam});
  }
  m_cv.notify_all();
}

bool cMsgQueue::Peek(MSG& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_queue.empty()) return false;
  out = m_queue.front();
  m_queue.pop_front();
  return true;
}

void cMsgQueue::WaitFor(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate returns at once if a message is already queued and keeps a spurious wake-up from
  // ending the wait early.
  m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); });
}

bool cMsgQueue::Contains(uint32_t message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const MSG& m : m_queue)
    if (m.message == message) return true;
  return false;
}

void cMsgQueue::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_queue.clear();
}

size_t cMsgQueue::Size() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queue.size();
}

}  // namespace k4
