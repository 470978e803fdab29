#include "link/run_journal.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace {

// A newline at the very end adds no empty line, so the counts below are of real lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What follows the time stamp of a line.
std::string Body(const std::string& line) {
  // The mark is four characters long, hence the + 4: "    0.0 s  two" gives "two". A line without
  // it comes back whole.
  const std::size_t at = line.find(" s  ");
  return at == std::string::npos ? line : line.substr(at + 4);
}

TEST(RunJournal, StartsAfreshForEachRunWithTheTimeOfDayAndStampsEveryLine) {
  RunJournal journal;
  journal.Start("First run");
  journal.Note("one %d", 1);
  journal.Start("Second run");
  journal.Note("two");
  const std::vector<std::string> lines = Lines(journal.Text());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Body(lines[0]).rfind("Second run, 20", 0), 0u) << lines[0];
  EXPECT_EQ(Body(lines[1]), "two");
  EXPECT_EQ(lines[1].substr(0, 11), "    0.0 s  ");
}

TEST(RunJournal, ARequestIsNotedByItsFirstLineOnlySoNoFormBodyGetsIn) {
  RunJournal journal;
  journal.Start("Login");
  journal.Request(HostToNet32((10u << 24) | (213u << 16) | 2u),
                  "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: 16\r\n\r\n"
                  ".PASSWORD=secret\r\n",
                  "login form sent");
  const std::string text = journal.Text();
  EXPECT_EQ(Body(Lines(text).back()), "POST /dummy.htm HTTP/1.1 to 10.213.0.2: login form sent");
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find("PASSWORD"), std::string::npos);
}

TEST(RunJournal, StaysBoundedInLinesAndLineLength) {
  RunJournal journal;
  journal.Start("Flood");
  const std::string longWord(1000, 'x');
  for (int i = 0; i < 3 * kJournalMaxLines; ++i) journal.Note("%s", longWord.c_str());
  const std::vector<std::string> lines = Lines(journal.Text());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kJournalMaxLines));
  EXPECT_EQ(lines.back(), "(further lines left out)");
  for (const std::string& line : lines) {
    EXPECT_LT(line.size(), static_cast<std::size_t>(kJournalLineCapacity + 16));
  }
}

}  // namespace
