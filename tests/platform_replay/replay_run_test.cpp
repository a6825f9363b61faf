// Replays end to end, with the real program: an attempt played headless from an
// input script and saved with F1 plays back from `--replay FILE` frame for
// frame (the stage state of every play frame is the same), and loops the same
// way; bad replay arguments end the program with a message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path BinDir() {
  const char* bin = std::getenv("K4_BIN_DIR");
  return bin ? fs::path(bin) : fs::path(".");
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the program (output to `log`); its exit code, or -1 when it did not end within a minute.
int RunProgram(const std::vector<std::string>& args, const fs::path& log) {
  std::string prog = (BinDir() / "kestrel4").string();
  std::vector<std::string> copy = args;
  std::vector<char*> argv{prog.data()};
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(5ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// The play-phase lines of a state log, without the program-wide frame counter
// (the start banners of free play and replay playback differ in length).
std::vector<std::string> PlayLines(const fs::path& stateLog) {
  static const std::regex frameField("^\\{\"frame\":[0-9]+,");
  std::vector<std::string> out;
  std::istringstream in(ReadFile(stateLog));
  for (std::string line; std::getline(in, line);)
    if (line.find("\"phase\":2,") != std::string::npos) out.push_back(std::regex_replace(line, frameField, "{"));
  return out;
}

long PlayFrame(const std::string& line) {
  const size_t at = line.find("\"playFrame\":");
  return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + 12, nullptr, 10);
}

class ReplayRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("k4replay_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    const fs::path demo = BinDir() / "demo_project";
    ASSERT_TRUE(fs::exists(demo / "data/stg4")) << "the demo project is built with the program: " << demo;
    fs::copy(demo, m_dir / "project", fs::copy_options::recursive);
    m_project = m_dir / "project";
    // The player's own files of earlier runs on the built project stay behind.
    fs::remove_all(m_project / "user_data");
    fs::remove(m_project / "Report_Game.txt");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(m_dir);
  }
  fs::path m_dir, m_project;
};

// Walks, jumps (the stage's random generator runs all the while), saves with F1.
constexpr const char* kScript =
    "20 0 0\n"
    "40 2 0       # right\n"
    "6 2 1        # jump while walking\n"
    "30 2 0\n"
    "10 0 0\n"
    "25 1 0       # back left\n"
    "4 1 1\n"
    "20 0 0\n"
    "1 0 0 F1     # save the attempt\n";

TEST_F(ReplayRunTest, ScriptedAttemptSavedWithF1PlaysBackFrameForFrameAndLoops) {
  const fs::path script = m_dir / "walk.txt";
  std::ofstream(script) << kScript;
  const fs::path recLog = m_dir / "rec.jsonl", playLog = m_dir / "play.jsonl";
  const fs::path replay = m_project / "user_data/rpl4/stage1_00.rpl4_722";

  // Record: the banner, the script's play frames, then the frame of F1 (the save question answered yes).
  ASSERT_EQ(RunProgram({"--headless", "--software", "--seed", "4711", "--answer", "yes", "--input", script.string(),
                 "--state-log", recLog.string(), "--frames", "400", "--project", m_project.string(),
                 "data/stg4/stage1.stg4"},
                m_dir / "rec.out"),
            0)
      << ReadFile(m_dir / "rec.out");
  ASSERT_TRUE(fs::exists(replay)) << ReadFile(m_dir / "rec.out");
  // The attempt as saved: the play frames from the start of the last attempt (a
  // death starts a new one at play frame 0) up to the frame of F1, which ran no
  // play frame (its line repeats the play frame before it).
  std::vector<std::string> recorded = PlayLines(recLog);
  size_t f1 = 1;
  while (f1 < recorded.size() && PlayFrame(recorded[f1]) != PlayFrame(recorded[f1 - 1])) ++f1;
  ASSERT_LT(f1, recorded.size()) << "no frame of F1 in the state log";
  size_t start = f1 - 1;
  while (start > 0 && PlayFrame(recorded[start]) != 0) --start;
  // Most of the script's frames after the stage's fade-in are in it.
  ASSERT_GE(f1 - start, 60u) << "the hero died too late in the script to test much";
  recorded = std::vector<std::string>(recorded.begin() + static_cast<long>(start), recorded.begin() + static_cast<long>(f1));

  // Play back long enough for the replay to run through twice.
  ASSERT_EQ(RunProgram({"--headless", "--software", "--replay", replay.string(), "--state-log", playLog.string(), "--frames",
                 "600", "--project", m_project.string()},
                m_dir / "play.out"),
            0)
      << ReadFile(m_dir / "play.out");
  const std::vector<std::string> played = PlayLines(playLog);
  ASSERT_GE(played.size(), 2 * recorded.size());
  for (size_t loop = 0; loop < 2; ++loop)
    for (size_t i = 0; i < recorded.size(); ++i)
      ASSERT_EQ(played[loop * recorded.size() + i], recorded[i]) << "loop " << loop << ", play frame " << i + 1;

  // A second save from the same stage takes the next free name.
  ASSERT_EQ(RunProgram({"--headless", "--software", "--answer", "yes", "--input", script.string(), "--frames", "400",
                 "--project", m_project.string(), "data/stg4/stage1.stg4"},
                m_dir / "rec2.out"),
            0);
  EXPECT_TRUE(fs::exists(m_project / "user_data/rpl4/stage1_01.rpl4_722"));
}

TEST_F(ReplayRunTest, SavesThatWriteNothing) {
  struct Case {
    const char* name;
    const char* script;
    const char* answer;
    bool asked;  // the save question was shown
  } cases[] = {
      {"question answered no", kScript, "no", true},
      // The stage's fade-in and banner take 11 frames; F1 in the first play frame
      // finds nothing recorded: the buzzer sounds and nothing is asked.
      {"F1 in the first play frame", "11 0 0\n1 0 0 F1\n30 2 0\n", "yes", false},
  };
  for (const Case& c : cases) {
    const fs::path script = m_dir / "script.txt";
    std::ofstream(script) << c.script;
    const fs::path out = m_dir / "out.txt";
    ASSERT_EQ(RunProgram({"--headless", "--software", "--answer", c.answer, "--input", script.string(), "--frames",
                          "400", "--project", m_project.string(), "data/stg4/stage1.stg4"},
                         out),
              0)
        << c.name;
    EXPECT_FALSE(fs::exists(m_project / "user_data/rpl4/stage1_00.rpl4_722")) << c.name;
    EXPECT_EQ(ReadFile(out).find("stage1_00.rpl4_722") != std::string::npos, c.asked) << c.name << ": " << ReadFile(out);
  }
}

TEST_F(ReplayRunTest, UnusableReplayArgumentsEndWithAMessage) {
  const fs::path damaged = m_dir / "damaged.rpl4_722";
  std::ofstream(damaged, std::ios::binary) << std::string("\xD2\x02\x00\x00garbage", 11);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* says;  // in the program's output
  } cases[] = {
      {"missing file", {"--replay", (m_dir / "none.rpl4_722").string()}, 2, "cannot read the replay file"},
      {"stage file too", {"--replay", damaged.string(), "data/stg4/stage1.stg4"}, 2, "not both"},
      {"no file named", {"--replay"}, 2, "--replay needs a replay file"},
      // Start-up fails after the error box (exit code 1, as for every failed start-up).
      {"damaged file", {"--replay", damaged.string()}, 1, "damaged.rpl4_722"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--headless", "--software", "--frames", "30", "--project", m_project.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const fs::path out = m_dir / "out.txt";
    EXPECT_EQ(RunProgram(args, out), c.exitCode) << c.name;
    EXPECT_NE(ReadFile(out).find(c.says), std::string::npos) << c.name << ": " << ReadFile(out);
  }
  // The damaged file was reported, and no stage was played.
  const std::string report = ReadFile(m_project / "Report_Game.txt");
  EXPECT_NE(report.find("damaged.rpl4_722"), std::string::npos);
}

}  // namespace
