// The report log ("Report_Game.txt", always written), the trace channel
// ("EC_Game.txt", off in the player), error boxes and the out-of-memory report.
// Formats and texts are CP932.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

#define K4_PRINTF(a, b) __attribute__((format(printf, a, b)))

namespace k4 {

// Creates or truncates the report log and remembers its absolute path.
bool ReportCreate(const char* path);
const std::string& ReportPath();
void ReportLog(const char* format, ...) K4_PRINTF(1, 2);
void ReportLogV(const char* format, va_list args);
void ReportLogTrace(const char* format, ...) K4_PRINTF(1, 2);
void ReportError(const char* format, ...) K4_PRINTF(1, 2);
// Writes exactly the given text (no line end is added).
void ReportWriteRaw(const std::string& text);

// Trace channel. Never writes anything while disabled.
void TraceConfigure(const char* path, bool enabled);
bool TraceEnabled();
void Trace(const char* format, ...) K4_PRINTF(1, 2);
void TraceText(const char* text);
// Trace, then a close request to the main window.
void TraceAndClose(const char* format, ...) K4_PRINTF(1, 2);

int MessageBoxRouted(const char* text, const char* caption, uint32_t style);
void ErrorBox(const char* text);
// The text of the last error box or report line (CP932, one line): why a start failed.
std::string LastFailureText();
void ErrorBoxF(const char* format, ...) K4_PRINTF(1, 2);
void ErrorBoxIfTrace(const char* format, ...) K4_PRINTF(1, 2);
// "メモリが不足しています！" and a close request.
void OutOfMemory();

// Set by the graphics engine once it runs; decides how boxes are shown.
extern bool g_bEngineStarted;
// Shows a box over the running full-screen display (installed by the graphics engine).
using FullscreenBoxFn = int (*)(const char* text, const char* caption, uint32_t style);
extern FullscreenBoxFn g_pfnFullscreenBox;

// printf into a std::string.
std::string StrPrintf(const char* format, ...) K4_PRINTF(1, 2);
std::string StrPrintfV(const char* format, va_list args);

// Back to the state at process start (tests): no report file, trace off.
void ResetLog();

}  // namespace k4
