// Start-up against SDL alone, in one run: the time for SDL to start and open a
// hidden GL window with one frame shown, and the time for the player to start
// on a project, run its first frame and end (--frames 1), each a fresh process,
// interleaved; medians are printed.
//   bench_startup [KESTREL4 PROJECT [RUNS [PLAYER OPTIONS...]]]
// Defaults: the player and the demo project of this build, 15 runs, --headless --software.
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int SdlWindowAlone() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_Window* w = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (!w) return 1;
  SDL_GLContext c = SDL_GL_CreateContext(w);
  if (c) SDL_GL_SwapWindow(w);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  if (c) SDL_GL_DeleteContext(c);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}

// Seconds for one child process with these arguments (negative when it failed).
double Time(const std::vector<std::string>& args) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--sdl-window") return SdlWindowAlone();
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  std::string dir(self);
  dir = dir.substr(0, dir.find_last_of('/'));
  const std::string player = argc > 1 ? argv[1] : dir + "/../kestrel4";
  const std::string project = argc > 2 ? argv[2] : dir + "/../demo_project";
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  std::vector<std::string> playerArgs = {player, "--project", project, "--frames", "1"};
  if (argc > 4) {
    for (int i = 4; i < argc; ++i) playerArgs.push_back(argv[i]);
  } else {
    playerArgs.push_back("--headless");
    playerArgs.push_back("--software");
  }
  std::vector<double> sdl, game;
  for (int i = 0; i < runs; ++i) {
    const double a = Time({self, "--sdl-window"});
    const double b = Time(playerArgs);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a run failed (%s)\n", a < 0 ? "SDL alone" : player.c_str());
      return 1;
    }
    sdl.push_back(a);
    game.push_back(b);
  }
  const double ms = Median(sdl) * 1000, mg = Median(game) * 1000;
  std::printf("SDL opening its window alone: %.1f ms (median of %d)\n", ms, runs);
  std::printf("player to its first frame and out: %.1f ms (median of %d)\n", mg, runs);
  std::printf("ratio: %.2f\n", mg / ms);
  return 0;
}
