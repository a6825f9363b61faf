/*
 * Collects facts about the machine and the display and formats them as text for the report log.
 * Machine figures come from /proc, uname, getrlimit, statvfs and, on x86, the CPUID instruction.
 * Display figures come from a callback that fills a record, which starts at its default values for
 * each query. The section builders only return strings; the two report functions check that a
 * report path is set and then write the text.
 */
#include "diag/system_report.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "base/log.h"
#include "base/sjis.h"

namespace k4 {

// Empty until a back end installs it. Calling an empty std::function throws, so the users below
// test it first.
std::function<bool(cDisplayReport& out)> g_pfnQueryDisplay;

namespace {

constexpr double kMB = 1048576.0;

// A "Key: value kB" entry of /proc/meminfo or /proc/self/status, in bytes.
double ProcKB(const char* file, const char* key) {
  std::ifstream in(file);
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    // The colon must follow the key directly, so a key that is merely the start of a longer name
    // does not match. strtod skips the padding and stops at the unit.
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::strtod(line.c_str() + n + 1, nullptr) * 1024.0;
  }
  // A missing file and a missing key both give 0, which MachineSectionText uses to choose its
  // fallback.
  return 0.0;
}

void CpuStrings(std::string& vendor, std::string& brand) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    char v[13] = {};
    // CPUID leaf 0 returns the vendor text in the order EBX, EDX, ECX. The thirteenth byte stays
    // zero and ends the string.
    std::memcpy(v, &b, 4);
    std::memcpy(v + 4, &d, 4);
    std::memcpy(v + 8, &c, 4);
    vendor = v;
  }
  // Leaf 0x80000000 tells the highest extended leaf. The brand text needs the leaves up to
  // 0x80000004, so it is read only when they exist.
  if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x80000004) {
    char s[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned r[4];
      __get_cpuid(0x80000002 + leaf, &r[0], &r[1], &r[2], &r[3]);
      // Three leaves of 16 bytes fill 48 of the 49 bytes, leaving the last as terminator.
      std::memcpy(s + leaf * 16, r, 16);
    }
    brand = s;
    const size_t b = brand.find_first_not_of(" ");
    // Strips the blanks at both ends. A brand of blanks alone becomes empty, so the /proc/cpuinfo
    // fallback gets its turn.
    brand = b == std::string::npos ? std::string() : brand.substr(b, brand.find_last_not_of(" ") - b + 1);
  }
#endif
  if (vendor.empty() || brand.empty()) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
      auto value = [&] {
        size_t p = line.find(':');
        return p == std::string::npos ? std::string() : line.substr(line.find_first_not_of(' ', p + 1));
      };
      // rfind with position 0 is a "starts with" test. The check for empty keeps a CPUID result
      // and otherwise takes the first processor listed.
      if (vendor.empty() && line.rfind("vendor_id", 0) == 0) vendor = value();
      if (brand.empty() && line.rfind("model name", 0) == 0) brand = value();
    }
  }
}

}  // namespace

uint64_t GetCPUClock() {
  // The clock the kernel measured, when it tells one.
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) == 0) {
      size_t p = line.find(':');
      // The kernel gives MHz and the result is in Hz: 2400.000 becomes 2400000000.
      if (p != std::string::npos) return static_cast<uint64_t>(std::strtod(line.c_str() + p + 1, nullptr) * 1e6);
    }
  }
#if defined(__x86_64__) || defined(__i386__)
  // Otherwise time-stamp counter ticks over a short wait, scaled by the steady clock.
  using namespace std::chrono;
  const auto t0 = steady_clock::now();
  const uint64_t c0 = __rdtsc();
  // Spins for 50 ms, so the caller is blocked that long when this path is taken.
  while (steady_clock::now() - t0 < milliseconds(50)) {
  }
  const uint64_t c1 = __rdtsc();
  // The elapsed time is measured again, since the thread may have been held up beyond 50 ms. For
  // example, 120000000 ticks in 0.05 s give 2.4 GHz.
  const double seconds = duration<double>(steady_clock::now() - t0).count();
  return seconds > 0 ? static_cast<uint64_t>(static_cast<double>(c1 - c0) / seconds) : 0;
#else
  return 0;
#endif
}

std::string GetOSText(int* major, int* minor) {
  struct utsname u{};
  // The structure starts zeroed, so after a failure the release is an empty string and the parsed
  // numbers stay 0.
  if (uname(&u) != 0) std::strcpy(u.sysname, "unknown");
  int kMajor = 0, kMinor = 0, kBuild = 0;
  // Only the third number is used later: "6.1.55" gives build 55. The first two are parsed to
  // reach it.
  std::sscanf(u.release, "%d.%d.%d", &kMajor, &kMinor, &kBuild);
  // Not one of the Windows platforms: reported as 5.1 by the old rules.
  if (major) *major = 5;
  if (minor) *minor = 1;
  return StrPrintf("%s %s PID %d Build %d", u.sysname, u.release, 3, kBuild);
}

// Compares with the running kernel's release, not with the fixed 5.1 that GetOSText hands out.
// Release 6.1 satisfies 5.15, because the minor number counts only when the majors are equal.
bool IsOSAtLeast(int major, int minor) {
  struct utsname u{};
  if (uname(&u) != 0) return false;
  int kMajor = 0, kMinor = 0;
  std::sscanf(u.release, "%d.%d", &kMajor, &kMinor);
  return kMajor > major || (kMajor == major && kMinor >= minor);
}

std::string MachineSectionText() {
  std::string vendor, brand;
  CpuStrings(vendor, brand);
  const double memTotal = ProcKB("/proc/meminfo", "MemTotal");
  double memFree = ProcKB("/proc/meminfo", "MemAvailable");
  // Kernels that do not list MemAvailable yield 0 here, so the plain free figure stands in.
  if (memFree == 0.0) memFree = ProcKB("/proc/meminfo", "MemFree");
  // The address space a process may use, and what is left of it.
  double virTotal = static_cast<double>(1ULL << 47);
  struct rlimit rl{};
  // Without a limit on the process, the 47-bit figure stays: 2^47 bytes, or 134217728 MB.
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) virTotal = static_cast<double>(rl.rlim_cur);
  const double virFree = virTotal - ProcKB("/proc/self/status", "VmSize");
  double hdFree = 0.0;
  struct statvfs sv{};
  if (statvfs(".", &sv) == 0) {
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Multiplying as
    // doubles avoids integer overflow on large disks.
    hdFree = static_cast<double>(sv.f_bavail) * static_cast<double>(sv.f_frsize);
    // Caps the figure at the largest signed 32-bit value, so larger free space prints as 2048MB.
    if (hdFree > 2147483647.0) hdFree = 2147483647.0;
  }
  std::string s;
  s += StrPrintf("OS : %s\n", GetOSText(nullptr, nullptr).c_str());
  s += StrPrintf("CPU : %s %s %d\n", brand.c_str(), vendor.c_str(), static_cast<int>(GetCPUClock() / 1000000));
  s += StrPrintf("Mem Total : %.3fMB\n", memTotal / kMB);
  s += StrPrintf("Mem Free : %3.fMB\n", memFree / kMB);
  s += StrPrintf("Vir Total : %.3fMB\n", virTotal / kMB);
  s += StrPrintf("Vir Free : %3.fMB\n", virFree / kMB);
  s += StrPrintf("HD Free : %3.fMB\n", hdFree / kMB);
  return s;
}

bool ReportMachine() {
  if (ReportPath().empty()) return false;
  // Opening for append tests that the log can be written without changing its contents, before the
  // slower collection starts.
  FILE* f = std::fopen(ReportPath().c_str(), "ab");
  if (!f) return false;
  std::fclose(f);
  ReportWriteRaw(MachineSectionText());
  return true;
}

std::string DisplaySectionText(const cDisplayReport& r, int verbose) {
  std::string s;
  s += r.bFullscreen ? "Mode : Fullscreen\n" : "Mode : Window\n";
  s += StrPrintf("Bpp : %d\n", r.nBpp);
  if (!r.bAccelerated) {
    s += StrPrintf("VRAM Total : %.3fMB\n", r.dVramTotalMB);
    s += StrPrintf("VRAM Free : %.3fMB\n", r.dVramFreeMB);
    s += StrPrintf("RR : %u\n", r.nRefreshRate);
    // The software back end has no device list, so its section ends here.
    return s;
  }
  if (!r.szApiVersion.empty()) s += r.szApiVersion + "\n";
  s += StrPrintf("TextureMem : %dMB\n", r.nTextureMemMB);
  int n = 0;
  for (const auto& d : r.aDevice) {
    s += StrPrintf("%s%d\n", SJ("---デバイス"), n++);
    s += StrPrintf("Destination : %s\n", d.szChip.c_str());
    s += StrPrintf("VRAM : %s\n", d.szMemory.c_str());
    // Pads the version parts to fixed widths: 4, 6, 0, 1 prints as 4.06.0000.0001.
    s += StrPrintf("Driver : %s %1d.%02d.%04d.%04d\n", d.szDriver.c_str(), d.aDriverVersion[0], d.aDriverVersion[1],
                   d.aDriverVersion[2], d.aDriverVersion[3]);
    s += StrPrintf("DDI : %s\n", d.szDDI.c_str());
    s += StrPrintf("TextureMaxSize : (%d,%d)\n", d.nTexMaxW, d.nTexMaxH);
    s += StrPrintf("TextureMaxBlend : (%d,%d)\n", d.nBlendStages, d.nSimultaneousTextures);
  }
  if (verbose)
    for (const auto& line : r.aCapLines) s += line + "\n";
  s += StrPrintf("DirectDraw : %s\n", r.bDDAccel ? SJ("○") : SJ("×"));
  s += StrPrintf("Direct3D : %s\n", r.b3DAccel ? SJ("○") : SJ("×"));
  s += StrPrintf("AGP : %s\n", r.bAGP ? SJ("○") : SJ("×"));
  return s;
}

bool ReportDisplay(int verbose) {
  if (ReportPath().empty()) return false;
  cDisplayReport r;
  // The result is not tested: with no back end, the section is still written from the defaults, as
  // a 32-bit window without acceleration.
  if (g_pfnQueryDisplay) g_pfnQueryDisplay(r);
  ReportWriteRaw(DisplaySectionText(r, verbose));
  return true;
}

int DisplayRefreshRate() {
  cDisplayReport r;
  if (g_pfnQueryDisplay && g_pfnQueryDisplay(r)) return static_cast<int>(r.nRefreshRate);
  return 0;
}

int GetDDIVersion() {
  cDisplayReport r;
  if (!g_pfnQueryDisplay || !g_pfnQueryDisplay(r) || r.aDevice.empty()) return 99999;
  const std::string& ddi = r.aDevice[0].szDDI;
  size_t i = 0;
  while (i < ddi.size() && !(ddi[i] >= '0' && ddi[i] <= '9')) ++i;
  if (i == ddi.size()) return 99999;
  // atoi stops at the first character that is not a digit, so a text such as "v12.3" gives 12.
  return std::atoi(ddi.c_str() + i);
}

}  // namespace k4
