/*
 * Traces and logs a bad container index, then posts a close request and returns, so the container
 * must supply its own fallback.
 */
#include "base/guarded.h"

#include "base/log.h"
#include "base/shell.h"

namespace k4 {

void GuardFault(char kind, long long index, long long count, long long elemSize) {
  const char* format = kind == 'L' ? "err L[%d] ( %d , %d )" : "err V[%d] ( %d , %d )";
  std::string text = StrPrintf(format, static_cast<int>(index), static_cast<int>(count), static_cast<int>(elemSize));
  TraceText(text.c_str());
  ReportLog("%s", text.c_str());
  PostMessage(WM_CLOSE);
}

}  // namespace k4
