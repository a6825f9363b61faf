#include "app/log.h"
#include "app/shell.h"

namespace k4 {

bool CallServiceHandler(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result);

intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  intptr_t result = 0;
  if (CallServiceHandler(message, wParam, lParam, result)) return result;
  return 0;
}

}  // namespace k4
