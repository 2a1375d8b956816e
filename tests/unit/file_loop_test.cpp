// The file loops on several workers: the simulated workers run the jobs
// handed newest first, so an entry whose work waited on nothing it should
// have shows in the logs, the disk or the exit code, which must be those of
// the loop on one worker.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "package/blocks.h"
#include "package/crc32.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"
#include "run/file_loop.h"
#include "test_support.h"

namespace tessel {
namespace {

using testing::File;
using testing::Machine;

constexpr const char* kFolder = "C:\\Program Files\\Acme\\";

// Entries that write down what happened to them, in order.
class Recorder final : public LoopEntries {
 public:
  explicit Recorder(App& app) : loop(app, *this) {}
  void Work(int slot, int) override { events.push_back("work " + names[slot]); }
  bool Report(int slot) override {
    events.push_back("report " + names[slot]);
    return names[slot] != stop_at;
  }
  // Hands `entries` in order; false once the loop stopped.
  bool Run(const std::vector<std::string>& entries) {
    for (const std::string& e : entries) {
      const int n = loop.Next();
      if (n < 0) return false;
      names[n] = e;
      loop.path[n] = e.substr(0, e.find('#'));
      if (!loop.Hand()) return false;
    }
    return loop.Drain();
  }
  std::string names[kJobsOut];
  std::string stop_at = "(none)";
  std::vector<std::string> events;
  FileLoop loop;
};

class FileLoopOrder : public ::testing::Test {
 protected:
  FileLoopOrder() {
    m_.sim().workers().count = 4;
    app_.reset(new App(m_.sim().platform()));
  }
  // The position of `event` in what happened, or -1.
  static int At(const std::vector<std::string>& events, const std::string& event) {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i] == event) return static_cast<int>(i);
    return -1;
  }
  Machine m_;
  std::unique_ptr<App> app_;
};

TEST_F(FileLoopOrder, ReportsInTableOrderAndAPathWaitsForTheReportBeforeIt) {
  Recorder r(*app_);
  r.loop.Start(4);
  // "#n" tells entries of one path apart; "" names no path and never waits.
  const std::vector<std::string> entries = {"C:\\a#1", "C:\\b", "C:\\A#2", "C:\\c", "", "C:/a#3", "C:\\d", "#e"};
  ASSERT_TRUE(r.Run(entries));
  std::vector<std::string> reports;
  for (const std::string& e : r.events)
    if (e.compare(0, 7, "report ") == 0) reports.push_back(e.substr(7));
  EXPECT_EQ(reports, entries);
  // The newest-first workers would do C:\A#2 before C:\a#1 were it handed
  // at once; it is handed only after the report of #1, and #3 after #2's.
  EXPECT_LT(At(r.events, "report C:\\a#1"), At(r.events, "work C:\\A#2"));
  EXPECT_LT(At(r.events, "report C:\\A#2"), At(r.events, "work C:/a#3"));
  // Paths of their own do go out of order: the workers were really used.
  EXPECT_LT(At(r.events, "work C:\\b"), At(r.events, "work C:\\a#1"));
}

TEST_F(FileLoopOrder, AStopReportsNothingMoreAndStartsNoLaterEntry) {
  std::vector<std::string> events;
  {
    Recorder r(*app_);
    r.loop.Start(4);
    r.stop_at = "C:\\b";
    EXPECT_FALSE(r.Run({"C:\\a", "C:\\b", "C:\\c", "C:\\d", "C:\\b#again", "C:\\e"}));
    EXPECT_EQ(r.loop.Next(), -1);
    events = r.events;
  }  // the loop ends here: the work handed out finishes
  EXPECT_EQ(At(events, "report C:\\c"), -1);
  EXPECT_EQ(At(events, "work C:\\e"), -1);  // handed after the stop: never started
  EXPECT_EQ(At(events, "work C:\\b#again"), -1);
}

TEST_F(FileLoopOrder, OneWorkerDoesEachEntryRightBeforeItsReport) {
  Recorder r(*app_);
  r.loop.Start(1);
  ASSERT_TRUE(r.Run({"C:\\a", "C:\\b", "C:\\a#2"}));
  EXPECT_EQ(r.events, (std::vector<std::string>{"work C:\\a", "report C:\\a", "work C:\\b", "report C:\\b",
                                                "work C:\\a#2", "report C:\\a#2"}));
  EXPECT_EQ(m_.sim().workers().jobs, 0);
}

// What a run leaves: both logs, the title, the exit code and every file
// with its contents' hash.
struct Outcome {
  std::string view, file_log, title, disk;
  int exit_code = -1;
};

std::string DiskText(SimPlatform& sim) {
  std::ostringstream out;
  for (const SimFileRecord& r : sim.files().Snapshot())
    out << r.path << (r.folder ? " folder " : " file ") << r.attributes << ' ' << r.size << ' ' << r.hash << '\n';
  return out.str();
}

Outcome Finish(Machine& m, App& app) {
  if (!app.Ended()) m.ui().RunMessageLoop(app);
  Outcome o;
  o.view = m.ui().LogText();
  o.file_log = m.Contents("C:\\run.log");
  o.title = m.ui().GetText(Control::kMainWindow);
  o.exit_code = m.sim().process().Ended() ? m.sim().process().ExitCode() : -1;
  o.disk = DiskText(m.sim());
  return o;
}

struct LoopCase {
  const char* name;
  std::function<std::string()> package;
  // The machine before the install: an earlier install, files in the way.
  std::function<void(Machine&)> before;
  bool uninstall;  // then the installed uninstall.exe /u, also on `workers`
  std::function<void(Machine&)> before_uninstall = nullptr;
};

void ExpectSame(const Outcome& one, const Outcome& four, const std::string& what) {
  EXPECT_EQ(one.view, four.view) << what;
  EXPECT_EQ(one.file_log, four.file_log) << what;
  EXPECT_EQ(one.title, four.title) << what;
  EXPECT_EQ(one.exit_code, four.exit_code) << what;
  EXPECT_EQ(one.disk, four.disk) << what;
}

// The install (and the uninstall) of `c` with `workers`; `jobs`: how many
// jobs the simulated workers ran.
std::vector<Outcome> RunCase(const LoopCase& c, int workers, int* jobs) {
  Machine m;
  std::vector<Outcome> out;
  const std::string package = c.package();
  if (c.before) c.before(m);
  m.sim().workers().count = workers;
  std::string folder = kFolder;
  App& app = m.Start(package, {"/a", "/log=C:\\run.log", "/d=" + folder});
  out.push_back(Finish(m, app));
  *jobs = m.sim().workers().jobs;
  if (!c.uninstall) return out;
  m.Reboot(true);
  m.files().PutFile("C:\\run.log", "");
  if (c.before_uninstall) c.before_uninstall(m);
  m.sim().workers().count = workers;
  App& un = m.Launch(folder + "uninstall.exe", {"/u", "/log=C:\\run.log"});
  LoadPackage(un);
  out.push_back(Finish(m, un));
  *jobs += m.sim().workers().jobs;
  return out;
}

PackageSpec Recipe(std::vector<PackageFile> files) {
  PackageSpec recipe;
  recipe.title = "Acme";
  recipe.app_name_flag = 1;
  recipe.app_name = "Acme";
  recipe.files = std::move(files);
  return recipe;
}

std::string Package(std::vector<PackageFile> files) { return testing::MakePackage(Recipe(std::move(files))); }

std::vector<PackageFile> ManyFiles(int n) {
  std::vector<PackageFile> files;
  for (int i = 0; i < n; ++i)
    files.push_back(File("d" + std::to_string(i % 7) + "\\e" + std::to_string(i / 7) + "\\f" + std::to_string(i) +
                             ".txt",
                         testing::SampleText(50 + 37 * i, i)));
  return files;
}

// The package with one byte in the middle of `data`'s block flipped.
std::string Corrupted(std::vector<PackageFile> files, const std::string& data) {
  std::string package = Package(files);
  const std::string block = EncodeBlock(data);
  const size_t at = package.find(block);
  if (at != std::string::npos) package[at + block.size() / 2] ^= 0x55;
  return package;
}

const std::string kBig = testing::SampleBytes(200000, 9);

const LoopCase kCases[] = {
    {"every record", [] { return testing::MakePackage(testing::EveryRecordRecipe()); }, nullptr, true},
    {"many files in many folders", [] { return Package(ManyFiles(60)); }, nullptr, true},
    {"the same path twice, in other cases",
     [] {
       return Package({File("a.txt", "first"), File("b.txt", "b"), File("A.TXT", "second, longer"),
                       File("c.txt", "c"), File("a.txt", "second, longer"), File("sub/x.txt", "x1"),
                       File("SUB\\X.txt", "x2")});
     },
     nullptr, true},
    {"a file where a later entry needs a folder",
     [] { return Package({File("tool", "a file"), File("b.txt", "b"), File("tool\\inner.txt", "inner")}); },
     nullptr, false},
    {"over an earlier install: same, other size, other CRC",
     [] { return Package({File("same.txt", "same"), File("size.txt", "new size"), File("crc.txt", "abcd"),
                          File("new.txt", "new")}); },
     [](Machine& m) {
       m.files().PutFile(std::string(kFolder) + "same.txt", "same");
       m.files().PutFile(std::string(kFolder) + "size.txt", "old");
       m.files().PutFile(std::string(kFolder) + "crc.txt", "dcba");
     },
     true},
    {"an unwritable target and a file held open",
     [] { return Package({File("a.txt", "a"), File("locked.txt", "new"), File("dir", "x"), File("z.txt", "z")}); },
     [](Machine& m) {
       m.files().PutFolder(std::string(kFolder) + "dir");
       m.files().PutFile(std::string(kFolder) + "locked.txt", "old");
       m.files().HoldOpen(std::string(kFolder) + "locked.txt", SimFiles::kAccessRead, 0);
     },
     true,
     [](Machine& m) {
       // One held open sharing reading only (it cannot go), one read-only.
       m.files().HoldOpen(std::string(kFolder) + "a.txt", SimFiles::kAccessRead, SimFiles::kAccessRead);
       m.files().SetAttributes(std::string(kFolder) + "z.txt", kAttrReadOnly);
     }},
    {"a corrupted block",
     [] { return Corrupted({File("a.txt", "a"), File("big.bin", kBig), File("z.txt", "z")}, kBig); }, nullptr, true},
    {"a package cut short in its blocks",
     [] {
       std::string p = Package({File("a.txt", "a"), File("big.bin", kBig), File("z.txt", "z")});
       return p.substr(0, p.find(EncodeBlock(kBig)) + 1000);
     },
     nullptr, true},
};

TEST(FileLoopWorkers, FourWorkersLeaveWhatOneLeaves) {
  for (const LoopCase& c : kCases) {
    int jobs_one = 0, jobs_four = 0;
    const std::vector<Outcome> one = RunCase(c, 1, &jobs_one);
    const std::vector<Outcome> four = RunCase(c, 4, &jobs_four);
    EXPECT_EQ(jobs_one, 0) << c.name;
    EXPECT_GT(jobs_four, 0) << c.name;  // the loops did hand their work out
    ASSERT_EQ(one.size(), four.size()) << c.name;
    ExpectSame(one[0], four[0], std::string(c.name) + ", install");
    if (one.size() > 1) ExpectSame(one[1], four[1], std::string(c.name) + ", uninstall");
  }
}

}  // namespace
}  // namespace tessel
