// A message queue of one receiver (the main window or a thread).
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/winmsg.h"

namespace k4 {

class cMsgQueue {
 public:
  void Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
  // Takes the oldest message without waiting; false when none is waiting.
  bool Peek(MSG& out);
  // Waits up to timeoutMs for a message to arrive (does not take it).
  void WaitFor(uint32_t timeoutMs);
  bool Contains(uint32_t message);
  void Clear();
  size_t Size();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<MSG> m_queue;
};

}  // namespace k4
