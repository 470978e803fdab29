// One wizard per user: a start asks the wizard listening on the user's socket to come to the
// front; a socket left behind by a run that crashed does not block a start; another user's
// socket is not this user's; the window asked to come forward does so.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDialog>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/user_identity.h"
#include "tests/app/qt_test_application.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 5000;

// A socket file with nobody listening on it, as a run that crashed leaves it behind.
void LeaveStaleSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  ASSERT_TRUE(fs::exists(path));
}

// A running wizard's side, on a thread of its own with its event loop, so the asking start
// can wait for the answer on the test's thread.
class RunningWizard {
 public:
  explicit RunningWizard(const std::string& path)
      : instance_(new CSingleInstance(QString::fromStdString(path))) {
    QObject::connect(
        instance_, &CSingleInstance::RaiseRequested, instance_, [this] { ++raises; },
        Qt::DirectConnection);
    instance_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        instance_, [this] { listened = instance_->Listen(); }, Qt::BlockingQueuedConnection);
  }
  ~RunningWizard() {
    QMetaObject::invokeMethod(
        instance_, [this] { delete instance_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }

  int listened = -1;
  std::atomic<int> raises{0};

 private:
  QThread thread_;
  CSingleInstance* instance_;
};

class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    char directory[] = "/tmp/vq7310-instance-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    root_ = directory;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string SocketOf(unsigned long uid) const {
    return (root_ / ("vq7310-upgrade-" + std::to_string(uid))).string();
  }

  fs::path root_;
};

TEST_F(SingleInstanceTest, ARunningWizardAnswersIsAskedToComeForwardAndOnlyItsUserCanConnect) {
  const std::string path = SocketOf(UserId());
  RunningWizard running(path);
  ASSERT_EQ(running.listened, 0);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;

  CSingleInstance second(QString::fromStdString(path));
  EXPECT_EQ(second.AskRunningToRaise(), 0);
  EXPECT_EQ(running.raises, 1);
  // A start that goes on anyway does not take the running wizard's socket.
  EXPECT_EQ(second.Listen(), -1);
  EXPECT_EQ(CSingleInstance(QString::fromStdString(path)).AskRunningToRaise(), 0);
  EXPECT_EQ(running.raises, 2);
}

TEST_F(SingleInstanceTest, AStaleSocketDoesNotBlockAStart) {
  const std::string path = SocketOf(UserId());
  LeaveStaleSocket(path);

  CSingleInstance first(QString::fromStdString(path));
  EXPECT_EQ(first.AskRunningToRaise(), -1);
  ASSERT_EQ(first.Listen(), 0);

  // The new socket is the one a later start finds.
  CSingleInstance second(QString::fromStdString(path));
  bool raised = false;
  QObject::connect(&first, &CSingleInstance::RaiseRequested, [&] { raised = true; });
  std::atomic<int> asked{-2};
  QThread* asking = QThread::create([&] { asked = second.AskRunningToRaise(); });
  asking->start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return asked.load() != -2; }, kWaitMs));
  asking->wait();
  delete asking;
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(raised);

  first.Close();
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(SingleInstanceTest, TheWizardOfAnotherUserDoesNotAnswer) {
  RunningWizard otherUsers(SocketOf(UserId() + 1));
  ASSERT_EQ(otherUsers.listened, 0);

  CSingleInstance mine(QString::fromStdString(SocketOf(UserId())));
  EXPECT_EQ(mine.AskRunningToRaise(), -1);
  EXPECT_EQ(mine.Listen(), 0);
  EXPECT_EQ(otherUsers.raises, 0);
}

TEST_F(SingleInstanceTest, TheSocketCarriesTheUserIdInTheUsersRuntimeDirectory) {
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const std::string name = "/vq7310-upgrade-" + std::to_string(UserId());

  fs::create_directory(root_ / "run");
  fs::permissions(root_ / "run", fs::perms::owner_all);
  qputenv("XDG_RUNTIME_DIR", (root_ / "run").c_str());
  EXPECT_EQ(InstanceSocketPath().toStdString(), (root_ / "run").string() + name);

  // Without a runtime directory: a private one of the user's under the temporary directory.
  qunsetenv("XDG_RUNTIME_DIR");
  qputenv("TMPDIR", root_.c_str());
  const std::string fallback = InstanceSocketPath().toStdString();
  ASSERT_FALSE(fallback.empty());
  EXPECT_EQ(fallback.rfind(root_.string() + "/", 0), 0u) << fallback;
  EXPECT_EQ(fallback.substr(fallback.size() - name.size()), name);
  struct stat info {};
  ASSERT_EQ(stat(fs::path(fallback).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, UserId());
  EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;

  qputenv("XDG_RUNTIME_DIR", savedRuntime);
  qputenv("TMPDIR", savedTemp);
  if (savedRuntime.isNull()) {
    qunsetenv("XDG_RUNTIME_DIR");
  }
  if (savedTemp.isNull()) {
    qunsetenv("TMPDIR");
  }
}

TEST_F(SingleInstanceTest, AMinimisedWindowComesBackAndTakesTheFocus) {
  QDialog window;
  QDialog other;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.showMinimized();
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

  BringToFront(&window);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, kWaitMs));
}

}  // namespace
