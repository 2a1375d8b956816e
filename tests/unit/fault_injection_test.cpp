// Fault injection sweeps on the simulated Windows, in the way of SQLite's
// test_vfs: count the platform calls of each kind that a clean install (and
// a clean uninstall) makes, then run again failing the Nth call of that
// kind, once or from then on, for every N. Whatever fails, nothing crashes,
// the log never claims an effect that did not happen, the uninstall never
// deletes a changed file or one it was not given, and an install that was
// interrupted anywhere and is run again ends with every file correct.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/load_package.h"
#include "package/strings.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_report.h"
#include "run/app.h"
#include "test_support.h"

namespace tessel {
namespace {

constexpr const char* kDecompressError = "zlib decompress error";
const std::string kSetup = "C:\\setup.exe";
const std::string kFolder = "C:\\Program Files\\Acme\\";
const std::string kUninstaller = kFolder + "uninstall.exe";
const std::string kDesktop = "C:\\Users\\user\\Desktop\\";
const std::string kPrograms = "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\";

std::string Text(size_t n, unsigned seed) {
  static const char* const kWords[] = {"tessel ", "install ", "folder ", "disk ", "\r\n", "a ", "Acme ", "full "};
  return testing::WordText(kWords, n, seed);
}

using testing::File;

// Files in sub-folders, one bigger than a decoder chunk (two writes, many
// CRC reads), an empty one and an imported .reg file; every record that
// writes something, and the removal records the uninstall acts on.
PackageSpec Recipe() {
  PackageSpec s;
  s.integrity_flag = 1;
  s.registry_import = 1;
  s.app_name_flag = 1;
  s.app_name = "AcmeTool";
  s.title = "Acme Tool";
  s.files = {File("tool.exe", "MZ" + Text(3000, 1)), File("bin\\helper.dll", Text(9000, 2)),
             File("data\\big.dat", Text(600000, 3)), File("docs\\readme.txt", Text(700, 4)),
             File("empty.txt", ""), File("acme.reg", "REGEDIT4\r\n")};
  // The every-record tail, less what the uninstall checks below do not
  // follow: the autorun and folder verb parameters, and the second and
  // third key and file removals.
  InstallTail& t = s.tail = testing::EveryRecordTail();
  t.autorun.has_parameters = false;
  t.autorun.parameters.clear();
  t.folder_verb.has_argument = false;
  t.folder_verb.argument.clear();
  t.key_removals[1] = t.key_removals[2] = KeyRemovalRecord();
  t.file_removals[2] = FileRemovalRecord();
  return s;
}

using testing::Lines;

std::vector<std::string> DiffLines(const std::string& diff) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < diff.size()) {
    size_t end = diff.find('\n', start);
    if (end == std::string::npos) end = diff.size();
    if (end > start) out.push_back(diff.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

using testing::EndsWithText;

bool StartsWithText(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

using testing::OpName;

// The faults tried on the Nth call of a kind: it fails once, or from then on;
// a read or write may also get part of its bytes through (a short read, a
// disk that fills up in the middle of a write).
std::vector<SimFault> FaultsAt(SimOp op, int nth) {
  SimError error = op == SimOp::kWrite || op == SimOp::kCreateFolder ? SimError::kDiskFull : SimError::kAccessDenied;
  std::vector<SimFault> out = {{op, nth, false, error, -1}, {op, nth, true, error, -1}};
  if (op == SimOp::kRead || op == SimOp::kWrite) out.push_back({op, nth, false, error, 100});
  return out;
}

// Every value in the registry, as "+ value [KEY] ..." diff lines.
std::set<std::string> RegistryValues(SimPlatform& sim) {
  SimSnapshot now;
  now.registry = sim.registry().Flatten();
  std::set<std::string> out;
  for (const std::string& line : DiffLines(DiffSnapshots(SimSnapshot(), now)))
    if (StartsWithText(line, "+ value ")) out.insert(line);
  return out;
}

// The log of a run that broke a rule, to see the story.
void PrintLog(const char* what, const std::vector<std::string>& log) {
  std::printf("--- %s log:\n", what);
  for (const std::string& line : log) std::printf("  %s\n", line.c_str());
}

std::string Describe(const SimFault& f) {
  std::string text = std::string(OpName(f.op)) + " #" + DecimalText(f.nth) + (f.persistent ? " persistent" : " transient");
  if (f.transfer >= 0) text += ", " + DecimalText(f.transfer) + " bytes through";
  return text;
}

// One disk with its registry, and on it one process at a time: a new process
// is a new simulated machine over the same disk and the same registry.
class Disk : public testing::SimMachine {
 public:
  Disk() = default;
  // A copy of another disk and its registry.
  explicit Disk(const Disk& from) : SimMachine("tessel-fault", from) {}

  // Ends the running process (whatever state it is in) and boots a new one.
  void NewProcess() { Reboot(true); }
  // Starts `own_path` with `fault` armed from the first call of start-up on.
  App& Start(const std::string& own_path, std::vector<std::string> args, const SimFault* fault) {
    App& app = Launch(own_path, std::move(args));
    sim().faults().ResetCounts();
    if (fault) sim().faults().Inject(*fault);
    LoadPackage(app);
    return app;
  }
};

// What one run did.
struct Outcome {
  std::vector<std::string> log;
  std::string title;
  bool ended = false;
  bool reported = false;  // a run-time error report was shown, or logged by an unattended run
  int code = -1;          // the code the process ended with
  int outcome = 0;        // the run's outcome so far, what a finished run ends with
  std::vector<std::string> changes;
  std::map<SimOp, uint64_t> calls;
  uint64_t fired = 0;
  int pumps = 0;
};

// A run that logs a failure or a CRC that is not correct says so in its code;
// the run that ends by its report ends with kExitFatal; a run with neither
// and no fault with 0.
void CheckCode(const Outcome& r, const SimFault* fault) {
  bool failed = false;
  for (const std::string& line : r.log)
    failed = failed || EndsWithText(line, " failed") || EndsWithText(line, " extracted,but crc not correctly");
  if (r.ended && r.reported) EXPECT_EQ(r.code, kExitFatal);
  if (!r.ended && failed) EXPECT_EQ(r.outcome, kExitStepFailed);
  if (!fault && !failed && !r.ended) EXPECT_EQ(r.outcome, kExitOk);
}

void Finish(Disk& disk, SimSnapshot& before, Outcome* r) {
  SimPlatform& sim = disk.sim();
  r->log = Lines(sim.ui().LogText());
  r->title = sim.ui().GetText(Control::kMainWindow);
  r->ended = sim.process().Ended();
  r->code = r->ended ? sim.process().ExitCode() : -1;
  r->outcome = sim.process().outcome;
  r->reported = !sim.ui().MessageBoxes().empty() || r->code == kExitFatal;
  for (SimOp op : testing::kSimOps) {
    r->calls[op] = sim.faults().Calls(op);
    r->fired += sim.faults().Fired(op);
  }
  r->pumps = sim.ui().PumpCount();
  sim.faults().ClearAll();
  sim.ui().SetPumpCallback(nullptr);
  r->changes = DiffLines(DiffSnapshots(before, sim.Snapshot()));
}

// The install as a user runs it: start, the folder, the licence, Setup.
// `kill_at_pump` > 0 ends the process at that pending-messages call.
Outcome Install(Disk& disk, const SimFault* fault, int kill_at_pump = 0) {
  SimSnapshot before = disk.sim().Snapshot();
  int pumps = 0;
  disk.ui().SetPumpCallback([&disk, &pumps, kill_at_pump] {
    if (++pumps == kill_at_pump) disk.sim().process().End(1);
  });
  App& app = disk.Start(kSetup, {}, fault);
  if (!app.Ended()) {
    disk.ui().SetText(Control::kFolderEdit, kFolder);
    app.OnClick(Control::kAcceptLabel);
    app.OnClick(Control::kSetupButton);
  }
  Outcome r;
  Finish(disk, before, &r);
  return r;
}

Outcome Uninstall(Disk& disk, const SimFault* fault) {
  SimSnapshot before = disk.sim().Snapshot();
  App& app = disk.Start(kUninstaller, {"/u"}, fault);
  if (!app.Ended()) app.OnClick(Control::kUninstallButton);
  Outcome r;
  Finish(disk, before, &r);
  return r;
}

// ---------------------------------------------------------------------------
// Install.

class InstallFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    recipe_ = Recipe();
    package_ = testing::MakePackage(recipe_);
    std::string error;
    ASSERT_TRUE(WriteUninstallerImage(recipe_, testing::FakeStub(), &uninstaller_, &error)) << error;
    Disk disk;
    disk.files().PutFile(kSetup, package_);
    clean_ = Install(disk, nullptr);
    ASSERT_FALSE(clean_.ended);
    ASSERT_EQ(disk.Contents(kUninstaller), uninstaller_);
    clean_registry_.registry = disk.sim().registry().Flatten();
    for (const std::string& line : clean_.changes)
      if (StartsWithText(line, "+ value ")) clean_values_.push_back(line);
    ASSERT_FALSE(clean_values_.empty());
  }

  // The log against the disk after one run, faulty or not.
  void CheckClaims(Disk& disk, const Outcome& r, const SimFault* fault) {
    const std::vector<std::string>& log = r.log;
    bool crc_reads_may_fail = fault && (fault->op == SimOp::kRead || fault->op == SimOp::kOpen);
    for (const PackageFile& f : recipe_.files) {
      const std::string target = kFolder + f.relative_path;
      const std::string got = disk.Contents(target);
      for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] == target + " crc is same with the install app included,skip extract") {
          EXPECT_EQ(got, f.data) << log[i];
        }
        if (log[i] != target + " is new created") continue;
        // Cut off here by the end of the process: nothing to hold it to.
        if (i + 1 == log.size()) {
          EXPECT_TRUE(r.ended) << log[i];
          continue;
        }
        const std::string& verdict = log[i + 1];
        if (verdict == target + " extracted,crc is correctly") {
          EXPECT_EQ(got, f.data) << verdict;
        } else if (verdict == target + " extracted,but crc not correctly") {
          // The package could not be read for it (the block decoded short,
          // or its length was not there), or the check could not read the
          // file; a failed write has its own line.
          if (got != f.data) EXPECT_TRUE(fault && fault->op == SimOp::kRead) << verdict;
          if (got == f.data) EXPECT_TRUE(crc_reads_may_fail) << verdict;
        } else {
          EXPECT_EQ(verdict, target + " failed");
        }
      }
    }

    // The uninstaller: " created" and " crc is not same,overwrite" mean it is
    // on disk as the run made it, " crc is same,skip write" that it was
    // already; made from a package that could be read, that is the image of
    // the package's uninstaller.
    bool package_read = !fault || (fault->op != SimOp::kRead && fault->op != SimOp::kOpen);
    std::string written = disk.Contents(kUninstaller);
    for (const std::string& line : log) {
      if (line == kUninstaller + " created" || line == kUninstaller + " crc is not same,overwrite" ||
          line == kUninstaller + " crc is same,skip write") {
        EXPECT_NE(written, "<missing>") << line;
        if (package_read) EXPECT_EQ(written, uninstaller_) << line;
      }
    }

    // Shortcuts said to be written are there and point at their target.
    for (const std::string& line : log) {
      for (const char* said : {"  newcreate ", "  link is not same ,rewrite ", "  link is bad,rewrite ",
                               " new created", " link is not same,rewrite", " link is bad,rewrite"}) {
        if (!EndsWithText(line, said) || !StartsWithText(line, "C:\\Users\\")) continue;
        std::string file = line.substr(0, line.size() - std::string(said).size());
        Shortcut link;
        EXPECT_TRUE(disk.sim().shell().ReadShortcut(file, &link)) << line;
        EXPECT_EQ(link.path.rfind(kFolder, 0), 0u) << line;
      }
    }

    // "succeful" means the component was started or its DllRegisterServer ran.
    const SimShell& shell = disk.sim().shell();
    for (const std::string& line : log) {
      if (!StartsWithText(line, "register ") || !EndsWithText(line, " succeful")) continue;
      std::string path = line.substr(9, line.size() - 9 - 9);
      bool done = false;
      for (const SimStart& start : shell.Starts()) done = done || (start.file == path && start.result > 32);
      for (const SimRegistration& reg : shell.Registrations())
        done = done || (reg.path == path && reg.result == RegisterResult::kOk);
      EXPECT_TRUE(done) << line;
    }

    // A registry value of the clean run that is missing has its failure line
    // (the key, and the value's name when it has one, then " failed").
    std::set<std::string> values = RegistryValues(disk.sim());
    for (const std::string& value : clean_values_) {
      if (values.count(value)) continue;
      std::string key = LowerAscii(value.substr(9, value.find(']') - 9));
      bool reported = false;
      for (const std::string& line : log)
        reported = reported || (EndsWithText(line, " failed") && StartsWithText(LowerAscii(line), key));
      // A run that ended, or one whose package read short, never got there.
      bool reached = !r.ended && !r.log.empty() && r.log.back().find("uninstall.exe") != std::string::npos;
      if (reached && package_read) EXPECT_TRUE(reported) << value;
    }

    // Nothing goes anywhere but the install folder and the shell's folders.
    for (const std::string& line : r.changes) {
      if (!StartsWithText(line, "+ file ") && !StartsWithText(line, "+ folder ")) continue;
      std::string path = line.substr(line.find(' ', 2) + 1);
      EXPECT_TRUE(StartsWithText(path, kFolder.substr(0, kFolder.size() - 1)) || StartsWithText(path, "C:\\Users"))
          << line;
    }
    if (r.ended && fault) EXPECT_TRUE(r.reported) << "ended without a report";
    CheckCode(r, fault);
  }

  // After a clean second run every file, the uninstaller and every value are
  // as a clean install leaves them.
  void CheckRepaired(Disk& disk, const Outcome& again) {
    EXPECT_FALSE(again.ended);
    for (const PackageFile& f : recipe_.files) EXPECT_EQ(disk.Contents(kFolder + f.relative_path), f.data) << f.relative_path;
    EXPECT_EQ(disk.Contents(kUninstaller), uninstaller_);
    // The registry holds every value of a clean install; a faulty run may
    // have added to it, but nothing of it is missing or different.
    SimSnapshot now;
    now.registry = disk.sim().registry().Flatten();
    for (const std::string& line : DiffLines(DiffSnapshots(clean_registry_, now)))
      EXPECT_EQ(line[0], '+') << line;
    CheckClaims(disk, again, nullptr);
  }

  PackageSpec recipe_;
  std::string package_;
  std::string uninstaller_;
  Outcome clean_;
  SimSnapshot clean_registry_;  // the registry alone
  std::vector<std::string> clean_values_;
};

TEST_F(InstallFaults, EveryFailedCallIsReportedAndASecondRunRepairs) {
  int injected = 0;
  for (SimOp op : testing::kSimOps) {
    const int calls = static_cast<int>(clean_.calls[op]);
    for (int nth = 1; nth <= calls; ++nth) {
      for (const SimFault& fault : FaultsAt(op, nth)) {
        SCOPED_TRACE(Describe(fault));
        Disk disk;
        disk.files().PutFile(kSetup, package_);
        Outcome r = Install(disk, &fault);
        EXPECT_GE(r.fired, 1u);
        ++injected;
        CheckClaims(disk, r, &fault);
        if (HasFailure()) return PrintLog("faulty install", r.log);
        disk.NewProcess();
        Outcome again = Install(disk, nullptr);
        CheckRepaired(disk, again);
        if (HasFailure()) return PrintLog("second install", again.log);
      }
    }
  }
  std::printf("[          ] install: %d faults injected\n", injected);
  RecordProperty("faults", injected);
}

TEST_F(InstallFaults, AnInstallEndedAtAnyPointIsRepairedByTheNext) {
  ASSERT_GT(clean_.pumps, 10);
  for (int pump = 1; pump <= clean_.pumps; ++pump) {
    SCOPED_TRACE("ended at pending-messages call " + DecimalText(pump));
    Disk disk;
    disk.files().PutFile(kSetup, package_);
    Outcome r = Install(disk, nullptr, pump);
    EXPECT_TRUE(r.ended);
    CheckClaims(disk, r, nullptr);
    if (HasFailure()) return PrintLog("ended install", r.log);
    disk.NewProcess();
    Outcome again = Install(disk, nullptr);
    CheckRepaired(disk, again);
    if (HasFailure()) return PrintLog("second install", again.log);
  }
  std::printf("[          ] install: ended at each of %d points\n", clean_.pumps);
}

// Found by the sweep: the Applications key is written only when it is
// missing, so a value that failed to go in left a key that no later install
// completed. The failed run now takes the half-made key back.
TEST_F(InstallFaults, ARegistryFailureLeavesNoHalfMadeApplicationKey) {
  const std::string command = "Applications\\tool.exe\\Shell\\Open\\Command";
  Disk disk;
  disk.files().PutFile(kSetup, package_);
  SimFault fault{SimOp::kRegSet, 1, true, SimError::kAccessDenied, -1};
  Outcome failed = Install(disk, &fault);
  EXPECT_NE(std::find(failed.log.begin(), failed.log.end(), "HKEY_CLASSES_ROOT\\" + command + " failed"),
            failed.log.end());
  EXPECT_FALSE(disk.sim().registry().HasSubkey(RegRoot::kClassesRoot, "Applications", "tool.exe"));

  disk.NewProcess();
  Install(disk, nullptr);
  Registry& r = disk.sim().registry();
  RegKey key = r.OpenRead(RegRoot::kClassesRoot, command);
  ASSERT_NE(key, 0u);
  std::string value;
  EXPECT_TRUE(r.ReadString(key, "", &value));
  EXPECT_EQ(value, "\"" + kFolder + "tool.exe\" \"%1\"");
  r.Close(key);
}

// ---------------------------------------------------------------------------
// Uninstall.

class UninstallFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    recipe_ = Recipe();
    installed_.reset(new Disk);
    Disk& d = *installed_;
    d.files().PutFile(kSetup, testing::MakePackage(recipe_));
    ASSERT_FALSE(Install(d, nullptr).ended);
    d.NewProcess();
    ASSERT_TRUE(d.files().DeleteFile(kSetup));
    // What the user did since: one file edited in place, one grown, files of
    // their own next to the installed ones, and what the removal records name.
    std::string readme = d.Contents(kFolder + "docs\\readme.txt");
    readme[0] = static_cast<char>(readme[0] ^ 1);
    d.files().PutFile(kFolder + "docs\\readme.txt", readme);
    d.files().PutFile(kFolder + "bin\\helper.dll", d.Contents(kFolder + "bin\\helper.dll") + "x");
    d.files().PutFile(kFolder + "user.txt", "mine");
    d.files().PutFile(kFolder + "data\\mine.txt", "mine too");
    d.files().PutFile(kFolder + "settings.ini", "written by the tool");
    d.files().PutFile("C:\\WINDOWS\\acme.ini", "ini");
    d.files().PutFile("C:\\WINDOWS\\keep.ini", "someone else's");
    kept_ = {kFolder + "docs\\readme.txt", kFolder + "bin\\helper.dll", kFolder + "user.txt",
             kFolder + "data\\mine.txt", kFolder + "uninstall.exe", "C:\\WINDOWS\\keep.ini"};
    removable_ = {kFolder + "tool.exe", kFolder + "data\\big.dat", kFolder + "empty.txt", kFolder + "acme.reg",
                  kFolder + "settings.ini", "C:\\WINDOWS\\acme.ini", kDesktop + "Acme.lnk",
                  kPrograms + "Acme\\Acme.lnk", kPrograms + "Acme\\Read me.lnk"};

    Disk disk(d);
    clean_ = Uninstall(disk, nullptr);
    ASSERT_FALSE(clean_.ended);
    ASSERT_EQ(clean_.title, "finish uninstall");
    clean_changes_.insert(clean_.changes.begin(), clean_.changes.end());
  }

  void CheckUninstall(Disk& disk, const Outcome& r, const SimFault* fault) {
    // Only unchanged listed files and what the records name may go.
    for (const std::string& path : kept_) EXPECT_NE(disk.Contents(path), "<missing>") << path;
    for (const std::string& line : r.changes) {
      if (StartsWithText(line, "- file ")) {
        std::string path = line.substr(7, line.rfind(" (") - 7);
        EXPECT_TRUE(removable_.count(path)) << line;
      }
      // A fault takes things away from the clean run's changes, never adds.
      if (line.find("\\del.bat") == std::string::npos) EXPECT_TRUE(clean_changes_.count(line)) << line;
    }
    EXPECT_TRUE(disk.files().FolderExists(kFolder + "data"));

    // A file said to be deleted is gone, or its failure line follows.
    const std::vector<std::string>& log = r.log;
    for (size_t i = 0; i < log.size(); ++i) {
      std::string path;
      if (EndsWithText(log[i], " crc same ,deleted")) path = log[i].substr(0, log[i].size() - 18);
      if (StartsWithText(log[i], "deleted file ")) path = log[i].substr(13);
      if (path.empty() || disk.Contents(path) == "<missing>") continue;
      EXPECT_TRUE(i + 1 < log.size() && log[i + 1] == path + " failed") << log[i];
    }
    if (r.ended) {
      EXPECT_TRUE(r.reported) << "ended without a report";
    } else {
      EXPECT_EQ(r.title, "finish uninstall");
    }
    CheckCode(r, fault);
  }

  PackageSpec recipe_;
  std::unique_ptr<Disk> installed_;
  std::set<std::string> kept_, removable_;
  Outcome clean_;
  std::set<std::string> clean_changes_;
};

TEST_F(UninstallFaults, NoFailedCallDeletesWhatItMustNot) {
  int injected = 0;
  for (SimOp op : testing::kSimOps) {
    const int calls = static_cast<int>(clean_.calls[op]);
    for (int nth = 1; nth <= calls; ++nth) {
      for (const SimFault& fault : FaultsAt(op, nth)) {
        SCOPED_TRACE(Describe(fault));
        Disk disk(*installed_);
        Outcome r = Uninstall(disk, &fault);
        EXPECT_GE(r.fired, 1u);
        ++injected;
        CheckUninstall(disk, r, &fault);
        if (HasFailure()) return PrintLog("faulty uninstall", r.log);
      }
    }
  }
  std::printf("[          ] uninstall: %d faults injected\n", injected);
  RecordProperty("faults", injected);
}

}  // namespace
}  // namespace tessel
