/*
 * Formats printf-style text and sends it to the report file, the trace file or a message box. The
 * variadic functions build their text with StrPrintfV, and both files are written through
 * AppendTo, which opens and closes the file for each write. Report text is dropped until
 * ReportCreate has succeeded, because the path is empty before that. Report lines from ReportLogV
 * and texts of error boxes are also remembered for LastFailureText.
 */
#include "base/log.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/host.h"
#include "base/shell.h"
#include "base/sjis.h"

namespace k4 {
namespace {

std::string g_reportPath;
std::string g_tracePath = "EC_Game.txt";
bool g_traceEnabled = false;
bool g_traceStarted = false;
std::mutex g_writeMutex;

void AppendTo(const std::string& path, const std::string& text, bool truncate) {
  if (path.empty()) return;
  // One mutex serves both files, so lines from different threads cannot mix.
  std::lock_guard<std::mutex> lock(g_writeMutex);
  FILE* f = std::fopen(path.c_str(), truncate ? "wb" : "ab");
  if (!f) return;  // the line is lost silently
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void TraceLine(const std::string& text) {
  if (!g_traceEnabled) return;
  // The first line after TraceConfigure truncates the file and later ones append, so a file from
  // an earlier run survives until something is traced.
  const bool first = !g_traceStarted;
  g_traceStarted = true;
  AppendTo(g_tracePath, text + "\n", first);
}

}  // namespace

bool g_bEngineStarted = false;
FullscreenBoxFn g_pfnFullscreenBox = nullptr;

std::string StrPrintfV(const char* format, va_list args) {
  va_list copy;
  // Formatting uses up a va_list, so the measuring pass works on a copy and args stays fresh for
  // the second pass.
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // The count n leaves out the terminating zero: 511 characters still fit the 512-byte buffer,
  // while 512 need the second pass with 513 bytes.
  if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return std::string(big.data(), static_cast<size_t>(n));
}

std::string StrPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = StrPrintfV(format, args);
  va_end(args);
  return s;
}

bool ReportCreate(const char* path) {
  std::string abs = path;
  // A relative path is fixed to the current folder now, so a later change of folder cannot split
  // the log. If getcwd fails, the path stays relative.
  if (!abs.empty() && abs[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) abs = std::string(cwd) + "/" + abs;
  }
  FILE* f = std::fopen(abs.c_str(), "wb");
  if (!f) return false;
  std::fclose(f);
  // Stored only after the file could be opened, so a failed call leaves the previous report path
  // in use.
  g_reportPath = abs;
  return true;
}

const std::string& ReportPath() { return g_reportPath; }

void ReportWriteRaw(const std::string& text) { AppendTo(g_reportPath, text, false); }

namespace {
std::mutex g_failureMutex;
std::string g_lastFailure;
void NoteFailure(std::string text) {
  std::lock_guard<std::mutex> lock(g_failureMutex);
  g_lastFailure = std::move(text);
}
}  // namespace

std::string LastFailureText() {
  std::lock_guard<std::mutex> lock(g_failureMutex);
  std::string s = g_lastFailure;
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

void ReportLogV(const char* format, va_list args) {
  std::string line = StrPrintfV(format, args);
  ReportWriteRaw(line + "\n");
  // The move empties line, so it has to come after the write.
  NoteFailure(std::move(line));
}

void ReportLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportLogV(format, args);
  va_end(args);
}

void ReportLogTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrPrintfV(format, args);
  va_end(args);
  ReportWriteRaw(text + "\n");
  TraceLine(text);
}

void ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrPrintfV(format, args);
  va_end(args);
  ReportWriteRaw(text + "\n");
  TraceLine(text);
  // The box comes last because it may wait for an answer; by then both files have had their line.
  ErrorBox(text.c_str());
}

void TraceConfigure(const char* path, bool enabled) {
  // A null path becomes an empty one, which AppendTo ignores, so nothing is written even when
  // tracing is enabled.
  g_tracePath = path ? path : "";
  g_traceEnabled = enabled;
  g_traceStarted = false;
}

bool TraceEnabled() { return g_traceEnabled; }

void Trace(const char* format, ...) {
  if (!g_traceEnabled) return;
  va_list args;
  va_start(args, format);
  std::string text = StrPrintfV(format, args);
  va_end(args);
  TraceLine(text);
}

void TraceText(const char* text) {
  if (g_traceEnabled) TraceLine(text ? text : "");
}

void TraceAndClose(const char* format, ...) {
  if (g_traceEnabled) {
    va_list args;
    va_start(args, format);
    std::string text = StrPrintfV(format, args);
    va_end(args);
    TraceLine(text);
  }
  // Outside the condition: the close request is posted even when tracing is off.
  PostMessage(WM_CLOSE);
}

int MessageBoxRouted(const char* text, const char* caption, uint32_t style) {
  // The engine's box needs all three conditions; if one fails, for example in a window, the host
  // shows the box.
  if (g_bEngineStarted && g_pfnFullscreenBox && Host().IsFullscreen())
    return g_pfnFullscreenBox(text, caption, style);
  return Host().MessageBox(text, caption, style);
}

void ErrorBox(const char* text) {
  // Noted before the box opens, so LastFailureText already returns this text while the box is up.
  NoteFailure(text ? text : "");
  MessageBoxRouted(text, SJ("エラー"), MB_OK | MB_ICONERROR);
}

void ErrorBoxF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrPrintfV(format, args);
  va_end(args);
  ErrorBox(text.c_str());
}

void ErrorBoxIfTrace(const char* format, ...) {
  if (!g_traceEnabled) return;
  va_list args;
  va_start(args, format);
  std::string text = StrPrintfV(format, args);
  va_end(args);
  ErrorBox(text.c_str());
}

void OutOfMemory() {
  ErrorBox(SJ("メモリが不足しています！"));
  PostMessage(WM_CLOSE);
}

void ResetLog() {
  g_reportPath.clear();
  g_tracePath = "EC_Game.txt";
  g_traceEnabled = false;
  g_traceStarted = false;
  g_bEngineStarted = false;
  g_pfnFullscreenBox = nullptr;
}

}  // namespace k4
