#include "base/host.h"

#include <cstdio>

#include "base/shell.h"
#include "base/sjis.h"
#include "base/winmsg.h"

namespace k4 {
namespace {
cHost g_quietHost;
cHost* g_pHost = &g_quietHost;
}  // namespace

int g_nHeadlessAnswer = IDNO;

void cHost::WaitEvents(uint32_t ms) { MainQueue().WaitFor(ms); }

int cHost::MessageBox(const char* text, const char* caption, uint32_t style) {
  // The mask drops icon and other higher flags, so a Yes/No box with an icon still counts as one.
  const bool yesNo = (style & 0xF) == MB_YESNO;
  const int answer = yesNo ? g_nHeadlessAnswer : IDOK;
  std::fprintf(stderr, "[%s] %s -> %s\n", SjisToUtf8(caption ? caption : "").c_str(),
               SjisToUtf8(text ? text : "").c_str(), answer == IDYES ? "Yes" : answer == IDNO ? "No" : "OK");
  return answer;
}

cHost& Host() { return *g_pHost; }
void SetHost(cHost* host) { g_pHost = host ? host : &g_quietHost; }

}  // namespace k4
