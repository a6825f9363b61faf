// The player as a new user meets it, run as real processes on copies of the demo
// project: the close sequence under load, music with a real audio driver, exit
// codes and stderr lines of failed starts, reproducible headless screenshots.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using k4e2e::BinDir;
using k4e2e::ReadAll;

// Starts the player with extra environment entries, its stderr into errFile.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& errFile,
            const fs::path& cwd = {}) {
  std::string prog = (BinDir() / "kestrel4").string();
  std::vector<std::string> a = args;
  std::vector<char*> argv{prog.data()};
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> e = env;
  std::vector<char*> envp;
  for (auto& s : e) envp.push_back(s.data());
  for (char** p = environ; *p; ++p) {
    bool overridden = false;
    for (const auto& s : env)
      if (std::strncmp(*p, s.c_str(), s.find('=') + 1) == 0) overridden = true;
    if (!overridden) envp.push_back(*p);
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Exit code, or 128 + signal.
int Wait(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct cRun {
  int code = -1;
  std::string err;
};

cRun RunPlayer(const std::vector<std::string>& args, const fs::path& scratch, const std::vector<std::string>& env = {},
         const fs::path& cwd = {}) {
  const fs::path errFile = scratch / "stderr.txt";
  cRun r;
  r.code = Wait(Spawn(args, env, errFile, cwd));
  r.err = ReadAll(errFile);
  return r;
}

class StartupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("k4_start_e2e_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    ASSERT_TRUE(fs::is_directory(BinDir() / "demo_project")) << "the demo project is not built";
  }
  void TearDown() override { fs::remove_all(m_dir); }

  fs::path Demo(const std::string& name) {
    const fs::path p = m_dir / name;
    fs::copy(BinDir() / "demo_project", p, fs::copy_options::recursive);
    return p;
  }

  fs::path m_dir;
};

// A stage picture that fails to load ends the stage and the program; several
// copies at once on a busy machine must all get through the close sequence.
TEST_F(StartupEndToEnd, ParallelRunsWithAMissingPictureAllCloseCleanly) {
  constexpr int kCopies = 4, kRounds = 3;
  std::vector<fs::path> projects;
  for (int i = 0; i < kCopies; ++i) {
    projects.push_back(Demo("p" + std::to_string(i)));
    fs::remove(projects.back() / "bmp" / "Block.bmp");
  }
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> pids;
    for (int i = 0; i < kCopies; ++i)
      pids.push_back(Spawn({"--headless", "--software", "--frames", "120", "--project", projects[static_cast<size_t>(i)].string(),
                            "data/stg4/stage1.stg4_001"},
                           {}, m_dir / ("err" + std::to_string(i) + ".txt")));
    for (int i = 0; i < kCopies; ++i) EXPECT_EQ(Wait(pids[static_cast<size_t>(i)]), 0) << "copy " << i << " round " << round;
  }
  EXPECT_NE(ReadAll(projects[0] / "Report_Game.txt").find("Block.bmp"), std::string::npos);
}

// Peak of every 50 ms of float stereo samples.
std::vector<float> Peaks(const std::string& raw, int rate) {
  const size_t frames = raw.size() / 8, window = static_cast<size_t>(rate) / 20;
  std::vector<float> peaks;
  for (size_t at = 0; at + window <= frames; at += window) {
    float peak = 0;
    for (size_t k = 0; k < window * 2; ++k) {
      float v;
      std::memcpy(&v, raw.data() + (at * 2 + k) * 4, 4);
      peak = std::max(peak, std::fabs(v));
    }
    peaks.push_back(peak);
  }
  return peaks;
}

// The stage names a MIDI music: with a real (disk) audio driver the output
// carries it, without gaps between the sound effects.
TEST_F(StartupEndToEnd, StageMusicIsHeardWithTheDiskAudioDriver) {
  const fs::path p = Demo("music");
  const fs::path out = m_dir / "audio.raw";
  const cRun r = RunPlayer({"--software", "--frames", "300", "--project", p.string(), "data/stg4/stage1.stg4_001"}, m_dir,
                     {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + out.string(), "SDL_VIDEODRIVER=offscreen"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<float> peaks = Peaks(ReadAll(out), 44100);
  ASSERT_GT(peaks.size(), 40u) << "too little audio written";
  // From the first sound on (start-up takes its time), almost every 50 ms sounds:
  // a sound effect alone would fall silent after a moment.
  size_t first = 0;
  while (first < peaks.size() && peaks[first] <= 0.002f) ++first;
  ASSERT_LT(first + 40, peaks.size()) << "no sound, or only at the very end";
  int sounding = 0, counted = 0;
  for (size_t i = first; i < peaks.size(); ++i, ++counted) sounding += peaks[i] > 0.002f;
  EXPECT_GE(sounding * 10, counted * 8) << sounding << " of " << counted << " windows sound";
}

TEST_F(StartupEndToEnd, FailedStartsEndNonZeroWithOneLineNamingTheCause) {
  const fs::path p = Demo("broken");
  fs::remove(p / "data" / "System.dat");
  const fs::path empty = m_dir / "empty";
  fs::create_directories(empty / "data");
  const fs::path none = m_dir / "none";
  fs::create_directories(none);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* says;  // on stderr
  };
  const std::vector<Case> cases = {
      {"no System.dat", {"--headless", "--frames", "5", "--project", p.string()}, 1, "System.dat"},
      {"folder without data", {"--headless", "--frames", "5", "--project", none.string()}, 1, "not a game project"},
      {"empty data folder", {"--headless", "--frames", "5", "--project", empty.string()}, 1, "data/ folder is empty"},
      {"frames 0", {"--headless", "--frames", "0", "--project", p.string()}, 2, "--frames"},
      {"unwritable state log", {"--headless", "--frames", "5", "--state-log", "/proc/nope/log.txt", "--project", p.string()}, 2,
       "state log"},
      {"unwritable screenshot", {"--headless", "--frames", "5", "--screenshot", "1:/proc/nope/a.png", "--project", p.string()},
       2, "screenshot"},
      {"missing replay", {"--headless", "--replay", (m_dir / "no.rpl4_722").string(), "--project", p.string()}, 2,
       "no.rpl4_722"},
  };
  for (const Case& c : cases) {
    const cRun r = RunPlayer(c.args, m_dir);
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << "\n" << r.err;
  }
  // Nothing was made in the folders that are not projects.
  EXPECT_TRUE(fs::is_empty(none));
  EXPECT_EQ(std::distance(fs::directory_iterator(empty), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_empty(empty / "data"));
  // The missing System.dat is in the report log as well.
  EXPECT_NE(ReadAll(p / "Report_Game.txt").find("System.dat"), std::string::npos);
}

TEST_F(StartupEndToEnd, MissingStageFileIsToldOnStderrAndTheTitleOpens) {
  const fs::path p = Demo("stage");
  const cRun r = RunPlayer({"--headless", "--frames", "5", "--project", p.string(), "data/stg4/nothing.stg4_001"}, m_dir);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("nothing.stg4_001 does not exist"), std::string::npos) << r.err;
}

// The same headless run gives the same picture, frame-rate text included, and a
// relative --screenshot path lands in the current folder.
TEST_F(StartupEndToEnd, HeadlessScreenshotsAreReproducible) {
  const fs::path p = Demo("shots");
  std::ofstream(p / "System.ini") << "[System]\nShowFps=1\n";
  const fs::path cwd = m_dir / "here";
  fs::create_directories(cwd);
  for (const char* name : {"a.png", "b.png"}) {
    const cRun r = RunPlayer({"--headless", "--software", "--seed", "1", "--frames", "150", "--screenshot",
                        std::string("149:") + name, "--project", p.string(), "data/stg4/stage1.stg4_001"},
                       m_dir, {}, cwd);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  ASSERT_TRUE(fs::exists(cwd / "a.png"));
  EXPECT_FALSE(fs::exists(p / "a.png"));
  EXPECT_EQ(ReadAll(cwd / "a.png"), ReadAll(cwd / "b.png"));
}

// The replay banner of the system picture fits in the 128 x 32 the stage shows.
TEST_F(StartupEndToEnd, ReplayBannerFitsTheAreaTheStageDraws) {
  const std::string bmp = ReadAll(BinDir() / "demo_project" / "bmp" / "Accessory.bmp");
  ASSERT_GT(bmp.size(), 1078u);
  auto le32 = [&](size_t at) {
    return static_cast<int32_t>(uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
                                uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24);
  };
  const int w = le32(18), h = le32(22), offset = le32(10);
  ASSERT_EQ(uint8_t(bmp[28]), 8);  // 8 bits per pixel
  const int stride = (w + 3) & ~3;
  auto pixel = [&](int x, int y) { return uint8_t(bmp[static_cast<size_t>(offset + (h - 1 - y) * stride + x)]); };
  const uint8_t transparent = pixel(w - 1, 40);  // nothing is drawn right of x 240 in these rows
  // Right of the banner (x 128 … 159, rows 32 … 63) nothing is drawn; inside it the word is.
  int outside = 0, inside = 0;
  for (int y = 32; y < 64; ++y) {
    for (int x = 128; x < 160; ++x) outside += pixel(x, y) != transparent;
    for (int x = 32; x < 128; ++x) inside += pixel(x, y) != transparent;
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 50);
}

}  // namespace
