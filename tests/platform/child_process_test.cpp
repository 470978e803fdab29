#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Everything a pipe holds until every write end is closed.
std::string ReadToEnd(int readEnd) {
  std::string text;
  char buffer[256];
  int n = 0;
  while ((n = ReadPipe(readEnd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  return text;
}

TEST(ChildProcess, ReportsThroughItsPipeAndIsReapedAsItEnded) {
  PipeEnds pipe;
  ASSERT_EQ(CreatePipe(&pipe), 0);
  int here = 41;
  const int child = StartChildProcess({pipe.readEnd}, [&] {
    // The signals that ask for an end reach the parent; the child's run goes on.
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) (void)::raise(number);
    // A copy of this process's memory, in a process group of its own.
    const std::string line =
        std::to_string(here + 1) + " " + std::to_string(::getpgrp() == ::getpid() ? 1 : 0);
    (void)WritePipe(pipe.writeEnd, line.data(), static_cast<int>(line.size()));
  });
  ASSERT_GT(child, 0);
  ClosePipeEnd(pipe.writeEnd);
  EXPECT_EQ(ReadToEnd(pipe.readEnd), "42 1");
  std::string how;
  EXPECT_TRUE(ReapChildProcess(child, &how)) << how;
  ClosePipeEnd(pipe.readEnd);
}

TEST(ChildProcess, AKilledChildIsToldApartFromOneWhoseReaderHasGone) {
  const int sleeper = StartChildProcess({}, [] { ::pause(); });
  ASSERT_GT(sleeper, 0);
  KillChildProcess(sleeper);
  std::string how;
  EXPECT_FALSE(ReapChildProcess(sleeper, &how));
  EXPECT_EQ(how, "signal 9");

  // A child whose reader has gone goes on: its write fails, and it ends as it decides.
  PipeEnds pipe;
  ASSERT_EQ(CreatePipe(&pipe), 0);
  ClosePipeEnd(pipe.readEnd);
  const int writer = StartChildProcess({}, [&] {
    if (WritePipe(pipe.writeEnd, "x", 1)) ::_exit(3);
  });
  ASSERT_GT(writer, 0);
  ClosePipeEnd(pipe.writeEnd);
  EXPECT_TRUE(ReapChildProcess(writer, &how)) << how;
}

TEST(InterruptCounterTest, CountsEachInterruptAndWakesTheWait) {
  PipeEnds quiet;
  ASSERT_EQ(CreatePipe(&quiet), 0);
  {
    InterruptCounter interrupts;
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    std::vector<bool> ready;
    ASSERT_EQ(WaitForReadable({quiet.readEnd, -1, interrupts.Handle()}, &ready), 0);
    EXPECT_EQ(ready, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(interrupts.Take(), 2);
    EXPECT_EQ(interrupts.Take(), 0);
    // An end asked for by the system or a hang-up counts as one interrupt, as Ctrl+C does.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(interrupts.Take(), 1);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(interrupts.Take(), 1);
    // A write to an output whose reader has gone fails, and the process goes on.
    PipeEnds gone;
    ASSERT_EQ(CreatePipe(&gone), 0);
    ClosePipeEnd(gone.readEnd);
    EXPECT_FALSE(WritePipe(gone.writeEnd, "x", 1));
    ClosePipeEnd(gone.writeEnd);
  }
  // Afterwards SIGINT is handled as before (here: ignored, so the test goes on).
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGINT, &ignore, &previous);
  { InterruptCounter interrupts; }
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGINT, &previous, nullptr);
  ClosePipeEnd(quiet.readEnd);
  ClosePipeEnd(quiet.writeEnd);
}

}  // namespace
