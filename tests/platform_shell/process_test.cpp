// The program as a whole, run as real processes: headless runs, the command
// line and the single-instance rule between two copies.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Starts the built kestrel4 as a child process, waits for it to end and judges it by its exit code
// and the files it leaves in the project folder. RunProgram joins Spawn and WaitFor for runs that
// should end by themselves; the two-copy test calls those two directly, because one process has to
// stay alive while others run. A child is collected once, so a pid for which WaitFor gave a status
// must not be waited for again.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Program() {
  const char* bin = std::getenv("K4_BIN_DIR");
  return std::string(bin ? bin : ".") + "/kestrel4";
}

// A missing file comes back as an empty string, so a test that needs the file must look for some
// content in it.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Returns -1 if the child could not be started. argv holds bare pointers into prog and copy, so
// both must stay unchanged until posix_spawn has returned; copy exists because args is const and
// argv wants writable characters.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string prog = Program();
  argv.push_back(prog.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Waits for the process to end (at most `limit`); returns its wait status or -1 on time-out.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(5ms);
  }
  return -1;
}

// Gives the exit code, or 128 plus the signal number: a child ended by signal 9 counts as 137. -1
// means it did not start or was still running after 60 seconds.
int RunProgram(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args);
  if (pid < 0) return -1;
  const int status = WaitFor(pid, 60s);
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("k4proc_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Pids are reused, so an earlier run that broke off may have left this folder; fs::copy
    // without an overwrite option fails on files already there.
    fs::remove_all(m_dir);
    // Each test plays its own copy of the minimal project the build makes.
    const char* bin = std::getenv("K4_BIN_DIR");
    fs::copy(fs::path(bin ? bin : ".") / "minimal_project", m_dir, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path m_dir;
};

TEST_F(ProcessTest, HeadlessRunClosesAfterItsFramesAndWritesTheReport) {
  ASSERT_EQ(RunProgram({"--headless", "--frames", "120", "--project", m_dir.string()}), 0);
  const std::string report = ReadFile(m_dir / "Report_Game.txt");
  EXPECT_EQ(report.rfind("App : ver 722\nOS : ", 0), 0u) << report;
  for (const char* label : {"CPU : ", "Mem Total : ", "Mem Free : ", "Vir Total : ", "Vir Free : ", "HD Free : ", "Mode : ", "Bpp : "})
    EXPECT_NE(report.find(label), std::string::npos) << label;
  EXPECT_NE(report.find("DDInit"), std::string::npos);
  EXPECT_FALSE(fs::exists(m_dir / "EC_Game.txt"));
}

TEST_F(ProcessTest, ScreenshotOfAHeadlessFrameIsWritten) {
  const fs::path shot = m_dir / "frame.png";
  ASSERT_EQ(RunProgram({"--headless", "--software", "--frames", "30", "--screenshot", "29:" + shot.string(), "--project",
                        m_dir.string()}),
            0);
  const std::string png = ReadFile(shot);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // IHDR: width and height, big-endian, right after the signature and chunk header.
  auto be32 = [&](size_t at) {
    // The cast to uint8_t comes first because char may be signed. 640 is stored as 00 00 02 80,
    // and a negative 0x80 would widen to 0xFFFFFF80 and spoil the upper bytes.
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 640u);
  EXPECT_EQ(be32(20), 480u);
}

TEST_F(ProcessTest, ProjectWithoutDataIsRefusedWithoutCreatingFolders) {
  fs::remove_all(m_dir / "data");
  fs::remove_all(m_dir / "default");
  EXPECT_EQ(RunProgram({"--headless", "--frames", "5", "--project", m_dir.string()}), 1);
  // This holds as well when no report was written, since ReadFile then gives an empty string.
  EXPECT_EQ(ReadFile(m_dir / "Report_Game.txt").find("DDInit"), std::string::npos);
  EXPECT_FALSE(fs::exists(m_dir / "data"));
  EXPECT_FALSE(fs::exists(m_dir / "user_data" / "rpl4"));
}

TEST_F(ProcessTest, CommandLineErrorsAndQueries) {
  EXPECT_EQ(RunProgram({"--help"}), 0);
  EXPECT_EQ(RunProgram({"--version"}), 0);
  EXPECT_EQ(RunProgram({"--no-such-option"}), 2);
  EXPECT_EQ(RunProgram({"--frames", "many"}), 2);
  EXPECT_EQ(RunProgram({"--headless", "--project", (m_dir / "missing").string()}), 1);
}

TEST_F(ProcessTest, SecondCopyAsksAndEndsTheFirstOnlyOnYes) {
  // The huge frame count keeps this copy from ending by itself during the test.
  const pid_t first = Spawn({"--headless", "--frames", "100000000", "--project", m_dir.string()});
  ASSERT_GT(first, 0);
  // Wait until the first copy holds the lock with its process id.
  const fs::path lock = m_dir / ".kestrel4.lock";
  bool owned = false;
  for (int i = 0; i < 1000 && !owned; ++i) {
    // An empty or half-written lock file gives 0 or another number, so the loop tries again, for
    // about ten seconds in all.
    owned = fs::exists(lock) && std::atoi(ReadFile(lock).c_str()) == first;
    if (!owned) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(owned);

  // No: the second copy ends with 0 and the first runs on.
  EXPECT_EQ(RunProgram({"--headless", "--answer", "no", "--frames", "5", "--project", m_dir.string()}), 0);
  // A time-out is the wanted result here. It leaves the child uncollected, so the same pid can be
  // waited for again below.
  EXPECT_EQ(WaitFor(first, 200ms), -1) << "the first copy must still run";

  // Yes: the first copy is ended and the second starts normally.
  EXPECT_EQ(RunProgram({"--headless", "--answer", "yes", "--frames", "5", "--project", m_dir.string()}), 0);
  const int status = WaitFor(first, 5s);
  if (status == -1) {
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
  }
  EXPECT_NE(status, -1) << "the first copy must have been ended";
  // It was asked to close, and closed through its own close sequence.
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(ReadFile(m_dir / "Report_Game.txt").rfind("App : ver 722\n", 0), 0u);
}

}  // namespace
