// The built program started twice by one user, on the offscreen platform: the second start
// brings the first wizard forward and ends with 0 without a window, also when a crashed run
// left its socket behind before the first start, and also without XDG_RUNTIME_DIR, where the
// socket lies in the private directory Qt makes for the user under the temporary directory
// (and Qt's note about that fallback is printed once, not once per question). The platform
// also reaches Qt as Qt's own option on the command line, where the environment names one that
// cannot open here.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/child_process.h"

namespace {

namespace fs = std::filesystem;

// Whether something accepts connections on the socket.
bool Answers(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

struct StartCase {
  const char* name;
  bool runtimeDirectory;  // XDG_RUNTIME_DIR is set; else TMPDIR only
  bool platformOption;    // -platform offscreen given, over an X platform without a display
};

void PrintTo(const StartCase& c, std::ostream* out) {
  *out << c.name;
}

class SecondStartTest : public testing::TestWithParam<StartCase> {};

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_P(SecondStartTest, TheSecondStartEndsWithZeroWhileTheFirstWizardRunsOn) {
  const StartCase& c = GetParam();
  char directory[] = "/tmp/vq7310-second-start-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const fs::path root = directory;
  ChildEnvironment environment{{"QT_QPA_PLATFORM=offscreen"}, {}};
  std::vector<std::string> command = {VQ7310_PROGRAM};
  if (c.platformOption) {
    environment = {{"QT_QPA_PLATFORM=xcb"}, {"DISPLAY", "WAYLAND_DISPLAY"}};
    command.insert(command.end(), {"-platform", "offscreen"});
  }
  fs::path runtime;
  if (c.runtimeDirectory) {
    runtime = root;
    environment.set.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  } else {
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    runtime = root / (std::string("runtime-") + user->pw_name);
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    environment.set.push_back("TMPDIR=" + root.string());
    environment.unset.push_back("XDG_RUNTIME_DIR");
  }
  const std::string socketPath =
      (runtime / ("vq7310-upgrade-" + std::to_string(getuid()))).string();
  // What a crashed run leaves: the socket file with nobody listening.
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }

  const pid_t first = StartChild(command, environment);
  ASSERT_GT(first, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Answers(socketPath) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(Answers(socketPath));

  const auto started = std::chrono::steady_clock::now();
  const ChildResult second = RunChild(command, environment);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(CountOf(second.err, "XDG_RUNTIME_DIR"), c.runtimeDirectory ? 0 : 1) << second.err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  // The first wizard still runs; the test ends it.
  int status = 0;
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0);
  kill(first, SIGTERM);
  (void)WaitForChild(first);
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Places, SecondStartTest,
    testing::Values(StartCase{"in_the_runtime_directory", true, false},
                    StartCase{"without_a_runtime_directory", false, false},
                    StartCase{"with_the_platform_as_qt_s_own_option", true, true}),
    [](const testing::TestParamInfo<StartCase>& param) { return std::string(param.param.name); });

}  // namespace
