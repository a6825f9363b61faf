// Entry of the game player: reads the command line, starts the platform layer
// and runs the game on the project folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/config.h"
#include "app/game.h"
#include "base/host.h"
#include "base/shell.h"
#include "base/winmsg.h"
#include "gfx/gfx_glue.h"
#include "platform/audio_sdl.h"
#include "platform/dialog_sdl.h"
#include "input/input_script.h"
#include "input/replay.h"
#include "platform/gfx_platform.h"
#include "platform/input_platform.h"
#include "platform/sdl_host.h"
#include "stage/replay_check.h"
#include "stage/stage_options.h"
#include "stage/state_log.h"
#include "platform/single_instance.h"

namespace {

const char* const kUsage =
    "Usage: kestrel4 [options] [STAGE_FILE]\n"
    "Plays the game project in the current folder (or the one given with --project).\n"
    "A STAGE_FILE (e.g. data/stg4/stage.stg4_001) opens that stage directly as free play.\n"
    "\n"
    "Options:\n"
    "  --project DIR          the project folder to play (default: the current folder)\n"
    "  --headless             no visible window (offscreen video, dummy audio), frames not paced;\n"
    "                         questions are answered with the choice that changes nothing;\n"
    "                         with --software or --no-draw no window at all: frames are drawn\n"
    "                         in memory only\n"
    "  --frames N             close normally after N frames\n"
    "  --answer yes|no        the answer to Yes/No questions when no one can be asked (default no)\n"
    "  --input FILE           play from a script instead of the keyboard: one line per run of frames,\n"
    "                         <frames> <dirFlags> <buttons> [KEY ...] (see the README)\n"
    "  --seed N               the random seed of the first stage attempt (replays record it)\n"
    "  --replay FILE          play a replay file (user_data/rpl4/*.rpl4_722) at once, looping;\n"
    "                         with --headless --no-draw it is played once and checked: the result\n"
    "                         is printed and the exit code is 0 when it played to its recorded end\n"
    "  --state-log FILE       write one JSON line per frame with the state of the stage (see the README)\n"
    "  --no-draw              the stage plays as usual but its picture is not drawn (simulation only)\n"
    "  --test-play            started by the editor for test play (sends it the start/end notices)\n"
    "  --editor-notify PATH   local datagram socket of the editor for those notices\n"
    "  --software, --accelerated   the drawing back end (default: System.ini, else the project's)\n"
    "  --window, --fullscreen      window or full screen\n"
    "  --bpp 8|16|32               colour depth\n"
    "  --screenshot FRAME:PATH     write frame FRAME (from 0) as a PNG file; may be repeated\n"
    "  --help                 this text\n"
    "  --version              the program and data version\n"
    "\n"
    "Keys: arrows move, Z/X buttons, Esc quits at any time, Alt+Enter toggles full screen.\n"
    "The report log is Report_Game.txt in the project folder.\n";

// A path made absolute against the current folder (as the user typed it).
std::string AbsolutePath(const std::string& path) {
  // An empty path comes back empty, so a caller can still tell that nothing was given. "a.png"
  // typed in /home/me becomes "/home/me/a.png"; dots such as "../a.png" are kept as they are. If
  // getcwd fails, the relative path is returned unchanged.
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// A file we are about to write: it can be written, or it does not exist yet in a
// folder that can be written.
bool CanWriteFile(const std::string& path) {
  struct stat st {};
  // An existing name must be a regular file with write permission, so a folder or a device is
  // refused even where writing to it would work.
  if (stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0;
  // The folder part of the name: "shots/a.png" gives "shots", "a.png" gives ".", and "/a.png"
  // gives "/", because cutting at position 0 would leave an empty name.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // Making a new file needs both write and search permission on its folder. The file is not
  // created as a test, so a refused run leaves nothing behind.
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK | X_OK) == 0;
}

// The current folder holds a game: "data/" with something in it, or "default/"
// to make it from. Nothing is created in a folder that is not one.
bool LooksLikeProject(std::string& why) {
  namespace fs = std::filesystem;
  // With an error_code these calls do not throw: a folder that cannot be examined counts as absent
  // in is_directory and as not empty in is_empty.
  std::error_code ec;
  const bool hasDefault = fs::is_directory("default", ec);
  if (!fs::is_directory("data", ec)) {
    if (hasDefault) return true;
    why = "it has no data/ folder";
    return false;
  }
  if (fs::is_empty("data", ec) && !hasDefault) {
    why = "its data/ folder is empty";
    return false;
  }
  return true;
}

// Reads a whole decimal number from 0 up. "12x" fails because parsing stops at the x, and "-1"
// fails on its sign. A value too large for long long is clamped to the maximum and passes, so
// callers with an upper limit test it themselves. The result is written to out even when false is
// returned.
bool ParseLong(const char* s, long long& out) {
  char* end = nullptr;
  out = std::strtoll(s, &end, 10);
  return end && *end == 0 && out >= 0;
}

}  // namespace

// Options are read completely before anything is started, then the folder changes to the project,
// then the platform comes up and GameMain runs. Exit code 2 stands for a bad argument or a file
// named by one, 1 for a project or display that cannot be opened; otherwise the code comes from
// the game or the replay check.
int main(int argc, char** argv) {
  using namespace k4;
  std::string stageFile;
  std::string inputScript;
  // A deque does not move its elements when it grows at the end. In a vector a short string would
  // move with its characters and leave argv pointing at freed memory.
  std::deque<std::string> rewritten;  // arguments made absolute, alive while argv points at them
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The value is only rewritten here, not consumed: GfxParseOption sees the same two arguments
    // further down in this pass.
    if (a == "--screenshot" && i + 1 < argc) {
      // FRAME:PATH with PATH against the current folder, like --input and --state-log.
      const std::string v = argv[i + 1];
      // The first colon separates frame and path, so the path may contain colons too. "10:a.png"
      // keeps "10:" and gets the absolute path behind it; a value without a colon or without a
      // path is passed on as typed.
      const size_t colon = v.find(':');
      if (colon != std::string::npos && colon + 1 < v.size()) {
        const std::string path = AbsolutePath(v.substr(colon + 1));
        if (!CanWriteFile(path)) {
          std::fprintf(stderr, "kestrel4: cannot write the screenshot %s\n", path.c_str());
          return 2;
        }
        rewritten.push_back(v.substr(0, colon + 1) + path);
        argv[i + 1] = rewritten.back().data();
      }
    }
    // Takes the argument after the option and moves i past it, so it may be called once per
    // expected value. A missing value ends the program here, which is why callers need no null
    // check.
    auto next = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kestrel4: %s needs %s\n", a.c_str(), what);
        std::exit(2);
      }
      return argv[++i];
    };
    // Negative means a bad graphics option, 0 that the option is not one of these, and a positive
    // result is the number of arguments used. The loop adds one itself: with 2 used at i = 3, i
    // becomes 4 here and 5 for the next pass.
    const int used = GfxParseOption(argc, argv, i);
    if (used < 0) return 2;
    if (used > 0) {
      i += used - 1;
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("kestrel4 (data version %s)\n", K4_VERSION_TEXT);
      return 0;
    } else if (a == "--headless") {
      g_run.bHeadless = true;
    } else if (a == "--frames") {
      if (!ParseLong(next("a number"), g_run.nMaxFrames) || g_run.nMaxFrames == 0) {
        std::fprintf(stderr, "kestrel4: --frames needs a number of frames from 1 up\n");
        return 2;
      }
    } else if (a == "--project") {
      // Only noted here; the folder is changed after the loop. Relative file options are therefore
      // resolved against the starting folder whether they stand before or after --project.
      g_run.szProjectDir = next("a folder");
    } else if (a == "--answer") {
      const std::string v = next("yes or no");
      if (v != "yes" && v != "no") {
        std::fprintf(stderr, "kestrel4: --answer takes yes or no\n");
        return 2;
      }
      g_nHeadlessAnswer = v == "yes" ? IDYES : IDNO;
    } else if (a == "--input") {
      std::string path = next("a script file");
      // The script is loaded after the change to the project folder, where a relative name would
      // point somewhere else.
      if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
      }
      inputScript = path;
    } else if (a == "--replay") {
      std::string path = next("a replay file");
      if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
      }
      g_run.szReplayFile = path;
    } else if (a == "--pick") {
      std::string path = next("a file");
      if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
      }
      g_run.szPickFile = path;
    } else if (a == "--seed") {
      long long seed = 0;
      // The upper limit makes the casts to 32 bits below lossless, and it also catches numbers
      // that ParseLong clamped.
      if (!ParseLong(next("a number"), seed) || seed > 0xFFFFFFFFLL) {
        std::fprintf(stderr, "kestrel4: --seed needs a number from 0 to 4294967295\n");
        return 2;
      }
      ReplayFixFirstSeed(static_cast<uint32_t>(seed));
      // The flag is separate from the value because 0 is a valid seed and could not mark "none
      // given".
      g_stageOptions.bSeedGiven = true;
      g_stageOptions.nSeed = static_cast<uint32_t>(seed);
    } else if (a == "--state-log") {
      const std::string path = AbsolutePath(next("a file"));
      // Tested during parsing, so a log that cannot be written stops the run before a display or
      // the game is started.
      if (!CanWriteFile(path)) {
        std::fprintf(stderr, "kestrel4: cannot write the state log %s\n", path.c_str());
        return 2;
      }
      g_stageOptions.szStateLog = path;
    } else if (a == "--no-draw") {
      g_stageOptions.bNoDraw = true;
      GfxSetPresenting(false);
    } else if (a == "--test-play") {
      g_run.bTestPlay = true;
    } else if (a == "--editor-notify") {
      g_run.szEditorNotify = next("a socket path");
    } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
      std::fprintf(stderr, "kestrel4: unknown option %s (see --help)\n", a.c_str());
      return 2;
    } else {
      // Kept as typed, so a relative stage name is not tied to the starting folder. When several
      // are given the last one counts.
      stageFile = a;
    }
  }

  if (!g_run.szReplayFile.empty() && !stageFile.empty()) {
    std::fprintf(stderr, "kestrel4: give either a stage file or --replay, not both\n");
    return 2;
  }
  if (!g_run.szReplayFile.empty() && access(g_run.szReplayFile.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "kestrel4: cannot read the replay file %s\n", g_run.szReplayFile.c_str());
    return 2;
  }

  if (!g_run.szProjectDir.empty()) {
    // From here on relative names mean the project folder. The project test below and the "."
    // handed to AcquireSingleInstance depend on this.
    if (chdir(g_run.szProjectDir.c_str()) != 0) {
      std::fprintf(stderr, "kestrel4: cannot open the project folder %s\n", g_run.szProjectDir.c_str());
      return 1;
    }
  }
  {
    char cwd[4096];
    // Taken from the system rather than from the option, so it is absolute even without --project.
    // The slash at the end lets file names be appended directly.
    if (getcwd(cwd, sizeof cwd)) g_shell.szProjectDir = std::string(cwd) + "/";
  }
  {
    std::string why;
    if (!LooksLikeProject(why)) {
      std::fprintf(stderr, "kestrel4: %s is not a game project: %s\n", g_shell.szProjectDir.c_str(), why.c_str());
      return 1;
    }
  }
  if (!inputScript.empty()) {
    std::string error;
    // Loaded before the platform starts, so an error in the script is reported without a window
    // ever opening.
    if (!InputScriptLoad(inputScript, &error)) {
      std::fprintf(stderr, "kestrel4: %s\n", error.c_str());
      return 2;
    }
  }

  // A headless run goes on even when SDL does not start. It then has no host, no window and no
  // platform input, and sdlUp guards each later step that needs them.
  const bool sdlUp = PlatformStartup(g_run.bHeadless);
  if (!sdlUp && !g_run.bHeadless) {
    std::fprintf(stderr, "kestrel4: no display could be opened (try --headless)\n");
    return 1;
  }
  // SetHost gets the address of this local object, so it has to outlive GameMain and is
  // unregistered before main returns.
  cSdlHost host(g_run.bHeadless);
  if (sdlUp) {
    SetHost(&host);
    InstallDisplayReport();
    InputInstallPlatform();
  }

  InstallCloseSignal();
  // Without a picture the back end only costs memory: a headless --no-draw run
  // takes the software one unless --accelerated asks otherwise.
  if (g_run.bHeadless && g_stageOptions.bNoDraw && GfxCommandLineBackEnd() < 0) GfxChooseBackEnd(false);
  // A headless software run, and a headless run without the stage's picture,
  // shows nothing: no window and no GL context; the engine's CPU device keeps
  // the frames in memory (screenshots read them there). --headless
  // --accelerated with the picture keeps GL (the back ends are compared so).
  const bool framesInMemory = g_run.bHeadless && (GfxCommandLineBackEnd() == 0 || g_stageOptions.bNoDraw);
  cEntryServices services;
  services.acquireSingleInstance = [] { return AcquireSingleInstance("."); };
  services.releaseSingleInstance = [] { ReleaseSingleInstance(); };
  // Returning true without making a window means "nothing failed", so a run in memory continues
  // like one with a window. False is left for a window that really could not be made.
  services.createMainWindow = [sdlUp, framesInMemory] {
    if (!sdlUp || framesInMemory) return true;
    if (!PlatformCreateMainWindow()) return false;
    // The device draws into the window and so can be installed only once the window exists.
    GfxInstallPlatform(PlatformWindow());
    g_pfnScreenshotKey = [] { GfxRequestScreenshot(); };
    if (!g_run.bHeadless) InstallInWindowDialogs();
    return true;
  };
  // Has to come before GameMain, because the output factory must be in place when the sound
  // starts.
  AudioInstallPlatform();

  // A replay played headless without a picture is checked: once, to its end.
  const bool checkReplay = !g_run.szReplayFile.empty() && g_run.bHeadless && g_stageOptions.bNoDraw;
  ReplayCheckEnable(checkReplay);
  int code = GameMain(stageFile.c_str(), g_run.bTestPlay ? SW_SHOW : SW_SHOWNORMAL, services);
  StateLogFinish();
  // The result goes to stdout and the complaints to stderr, so a script can read the one line of
  // fields alone. The exit code of the check replaces the one from GameMain.
  if (checkReplay) {
    const cReplayCheck& r = ReplayCheckResult();
    if (r.ended) {
      std::printf("{%s}\n", ReplayCheckFields().c_str());
      if (r.framesLeft != 0)
        std::fprintf(stderr, "kestrel4: the attempt ended (%s) with %lld recorded frames not played\n",
                     r.result.c_str(), r.framesLeft);
    } else {
      std::fprintf(stderr, "kestrel4: the replay did not play to an end\n");
    }
    code = ReplayCheckExitCode();
  }
  if (g_bThreadsLeftRunning) {
    // A worker still uses the display: end here rather than pull it away under it.
    std::fflush(nullptr);
    // _exit runs no destructors or exit handlers, so SDL stays up for the worker. It does not
    // flush stdio either, hence the fflush before it.
    _exit(code);
  }
  // Users of the display go before the display: the dialogs and the host are unhooked first, then
  // input and the graphics device, whose GL context needs the window, and SDL itself last.
  UninstallInWindowDialogs();
  SetHost(nullptr);
  if (sdlUp) {
    InputShutdownPlatform();
    GfxUninstallPlatform();
    PlatformShutdown();
  }
  return code;
}
