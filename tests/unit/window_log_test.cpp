// The log view's rule (platform/window_log.h): what both backends keep of a
// long log, so Copy All copies on Windows what the simulated view shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/strings.h"
#include "platform/window_log.h"
#include "support/recipes.h"
#include "test_support.h"

namespace tessel {
namespace {

// A run's log: `n` lines of about 60 characters, numbered.
std::vector<std::string> RunLines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i)
    lines.push_back("C:\\Program Files\\Acme\\folder\\file" + DecimalText(i) + ".txt extracted,crc is correctly\r\n");
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

TEST(LogView, KeepsFromTheLineThatHoldsTheLastKeptCharacter) {
  const std::string line(99, 'x');  // 100 with its LF
  struct {
    const char* what;
    std::string text;
    size_t from;
  } cases[] = {
      {"empty", "", 0},
      {"exactly the length kept", std::string(kLogViewKeep, 'a'), 0},
      {"one line too long to cut", std::string(kLogViewKeep + 500, 'a'), 0},
      // 30 lines of 100: character 3000 - 2048 = 952 is in line 9 (900..999).
      {"lines",
       [&] {
         std::string t;
         for (int i = 0; i < 30; ++i) t += line + "\n";
         return t;
       }(),
       900},
      // The first kept character is a line's first: that line starts it.
      {"on a line start", std::string(99, 'b') + "\n" + std::string(kLogViewKeep, 'c'), 100},
      // ... and its last: the LF belongs to the line before it.
      {"on a line end", std::string(kLogViewKeep, 'b') + "\n" + std::string(kLogViewKeep - 1, 'c'), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LogKeepFrom(c.text), c.from) << c.what;
}

TEST(LogView, KeepsTheSameWhateverTheBatches) {
  const std::vector<std::string> lines = RunLines(400);
  const std::string whole = Joined(lines);
  const std::string expected = whole.substr(LogKeepFrom(whole));
  ASSERT_GE(expected.size(), kLogViewKeep);
  ASSERT_LT(expected.size(), kLogViewKeep + lines[0].size() + 20);
  for (size_t batch : {size_t(1), size_t(7), size_t(40), size_t(399), size_t(400)}) {
    LogView view;
    view.Clear();
    view.EndWhole();
    std::string pending;
    for (size_t i = 0; i < lines.size(); ++i) {
      pending += lines[i];
      if ((i + 1) % batch == 0 || i + 1 == lines.size()) {
        view.Append(pending);
        pending.clear();
        // A read between batches, as a flush makes one.
        if (i % 3 == 0) view.Text();
      }
    }
    EXPECT_EQ(view.Text(), expected) << "batches of " << batch;
  }
}

TEST(LogView, WhatFollowsAClearOrALoadStaysWholeUntilTheQueueIsLookedAt) {
  const std::string licence = Joined(RunLines(300));
  const std::string line = "install logs by tessel installer\r\n";
  LogView view;
  view.Clear();
  view.Append(licence);
  EXPECT_EQ(view.Text(), licence);
  view.EndWhole();
  EXPECT_EQ(view.Text(), licence);  // nothing came after it
  size_t dropped = view.Dropped();
  view.Append(line);
  const std::string both = licence + line;
  EXPECT_EQ(view.Text(), both.substr(LogKeepFrom(both)));
  EXPECT_GT(view.Dropped(), dropped);

  view.Load(licence);
  view.Append(line);  // before any look at the queue: part of what was loaded
  EXPECT_EQ(view.Text(), licence + line);
}

// The simulated window keeps the view by the same rule: a long run shows its
// last lines, and the /log= file keeps every one.
class LongLog : public testing::MachineTest {};

TEST_F(LongLog, TheSimulatedViewKeepsARunsLastLines) {
  PackageSpec package;
  package.integrity_flag = 0;
  package.title = "Long";
  package.default_folder_flag = 1;  // a folder of its own, under Program Files
  package.default_folder = "Long";
  for (int i = 0; i < 80; ++i) package.files.push_back(testing::File("folder\\file" + DecimalText(i) + ".txt", "x"));
  App& app = m().Start(testing::MakePackage(package), {"/a", "/log=C:\\install.log"});
  if (!app.Ended()) m().ui().RunMessageLoop(app);
  const std::string whole = m().Contents("C:\\install.log");
  ASSERT_GT(whole.size(), 2 * kLogViewKeep);
  EXPECT_EQ(m().ui().LogText(), whole.substr(LogKeepFrom(whole)));
}

}  // namespace
}  // namespace tessel
