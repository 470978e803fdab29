// The built program run as a child process of a test, with its environment changed, its
// standard output and error captured, and a time limit after which the test ends it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

inline constexpr int kChildTimeLimitSeconds = 20;

struct ChildEnvironment {
  std::vector<std::string> set;    // NAME=value
  std::vector<std::string> unset;  // NAME
};

struct ChildResult {
  int exitCode = -1;  // -1: the child did not end by itself
  std::string out;
  std::string err;
};

// The locale a child runs in unless the change names its own: the C locale, in which the
// program speaks English whatever language the one who runs the tests reads.
inline const std::vector<std::string> kChildLocale = {"LC_ALL=C.UTF-8", "LANGUAGE="};

// The test's own environment in the C locale, changed as asked.
inline std::vector<std::string> ChildEnvironmentOf(const ChildEnvironment& change) {
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  const auto named = [&nameOf](const std::vector<std::string>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return nameOf(entry) == name; });
  };
  std::vector<std::string> set;
  for (const std::string& entry : kChildLocale) {
    if (!named(change.set, nameOf(entry)) && !named(change.unset, nameOf(entry))) {
      set.push_back(entry);
    }
  }
  set.insert(set.end(), change.set.begin(), change.set.end());
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string name = nameOf(*entry);
    if (!named(set, name) && !named(change.unset, name) && !named(kChildLocale, name)) {
      entries.emplace_back(*entry);
    }
  }
  entries.insert(entries.end(), set.begin(), set.end());
  return entries;
}

// Starts the child with its output going to the two files (a null name: /dev/null); its
// process id, or -1.
inline pid_t StartChild(const std::vector<std::string>& arguments, const ChildEnvironment& change,
                        const char* outPath = nullptr, const char* errPath = nullptr) {
  std::vector<std::string> environment = ChildEnvironmentOf(change);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath != nullptr ? outPath : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath != nullptr ? errPath : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Waits for the child to end, at most the time limit; its exit code, or -1 when it had to be
// ended (or ended by a signal).
inline int WaitForChild(pid_t pid, int timeLimitSeconds = kChildTimeLimitSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (ended < 0) {
      return -1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

inline std::string ReadWholeFile(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      text.append(buffer, count);
    }
    std::fclose(file);
  }
  return text;
}

// Runs the child to its end and returns what it printed and its exit code.
inline ChildResult RunChild(const std::vector<std::string>& arguments,
                            const ChildEnvironment& change = {}) {
  char directory[] = "/tmp/vq7310-child-XXXXXX";
  ChildResult result;
  if (mkdtemp(directory) == nullptr) {
    return result;
  }
  const std::string outPath = std::string(directory) + "/out";
  const std::string errPath = std::string(directory) + "/err";
  const pid_t pid = StartChild(arguments, change, outPath.c_str(), errPath.c_str());
  if (pid > 0) {
    result.exitCode = WaitForChild(pid);
  }
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  rmdir(directory);
  return result;
}
