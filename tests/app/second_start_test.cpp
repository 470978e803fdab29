// The built program started twice by one user, on the offscreen platform: the second start
// brings the first wizard forward and ends with 0 without a window, also when a crashed run
// left its socket behind before the first start.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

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

TEST(SecondStart, TheSecondStartEndsWithZeroWhileTheFirstWizardRunsOn) {
  char directory[] = "/tmp/vq7310-second-start-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const fs::path runtime = directory;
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
  const ChildEnvironment environment{
      {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string()}, {}};

  const pid_t first = StartChild({VQ7310_PROGRAM}, environment);
  ASSERT_GT(first, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Answers(socketPath) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(Answers(socketPath));

  const auto started = std::chrono::steady_clock::now();
  const ChildResult second = RunChild({VQ7310_PROGRAM}, environment);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  // The first wizard still runs; the test ends it.
  int status = 0;
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0);
  kill(first, SIGTERM);
  (void)WaitForChild(first);
  std::error_code ignored;
  fs::remove_all(runtime, ignored);
}

}  // namespace
