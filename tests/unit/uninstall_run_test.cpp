// The uninstall run on the simulated Windows: what goes, what stays, and
// every line it logs. Uninstallers are made with the package writer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/load_package.h"
#include "hostile_names.h"
#include "package/crc32.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_report.h"
#include "run/app.h"
#include "tail/removal.h"
#include "test_support.h"
#include "uninstaller/self_delete.h"
#include "uninstaller/uninstall_run.h"

namespace tessel {
namespace {

// The trailing backslash is part of the value, so a relative path such as "bin\\helper.dll" is
// appended directly; a helper or test that adds its own separator would build a different path.
const std::string kOwn = "C:\\Program Files\\My App\\";
const std::string kOwnPath = kOwn + "uninstall.exe";
// Program groups of kind 1 live below this folder and those of kind 2 below kStartMenu, one level
// up. The group tests rely on the two being different.
const std::string kPrograms = "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const std::string kStartMenu = "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
const std::string kDesktop = "C:\\Users\\user\\Desktop";
// Expected first line of a run's log. It has no separator between "app" and the time, and it fixes
// the time to the second, so the exact log comparisons hold only while the simulated clock gives
// this moment.
const std::string kHeading = "uninstall logs by tessel install-uninstall app22/12/2026 13:30:00\r\n";


// Builds a raw file-list entry of path, size and CRC text with a "0" behind it; for the data
// "victim" the middle field is 6. Size and CRC are computed from the real data, so when a planted
// file with that data survives, the cause is its path and not a mismatch of contents.
std::string EntryLine(const std::string& path, const std::string& data) {
  return path + "|" + std::to_string(data.size()) + "|" + CrcText(Crc32(data)) + "0";
}

using testing::File;

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One simulated machine with an uninstaller in C:\Program Files\My App.
class Machine : public testing::SimMachine {
 public:
  Machine() = default;

  // Writes uninstall.exe for `recipe` and, unless told otherwise, its files as
  // the install left them; then starts the program as that uninstaller.
  ::testing::AssertionResult Start(const PackageSpec& recipe, std::vector<std::string> args = {"/u"},
                                   bool put_files = true) {
    // The image is built from the recipe on each call, so a test must finish changing its recipe
    // before it calls Start. A writer failure is returned with its text instead of showing up
    // later as a puzzling log.
    std::string image, error;
    if (!WriteUninstallerImage(recipe, testing::FakeStub(), &image, &error))
      return ::testing::AssertionFailure() << "writer: " << error;
    if (!files().PutFile(kOwnPath, image)) return ::testing::AssertionFailure() << "cannot put " << kOwnPath;
    // A file with a raw entry_line is not put on disk, because its line may name a place outside
    // the own folder or nothing at all. Tests that use such lines plant their victims themselves.
    for (const PackageFile& f : recipe.files)
      if (put_files && !f.entry_line && !files().PutFile(kOwn + f.relative_path, f.data))
        return ::testing::AssertionFailure() << "cannot put " << f.relative_path;
    // app() is used by Click and by the tests only after this launch. The mode check below catches
    // an image that was not recognised as an uninstaller, which would make every later expectation
    // meaningless.
    App& app = Launch(kOwnPath, std::move(args));
    LoadPackage(app);
    if (!app.uninstaller_mode) return ::testing::AssertionFailure() << "not in uninstaller mode";
    return ::testing::AssertionSuccess();
  }
  void Click() { app().OnClick(Control::kUninstallButton); }

  bool Exists(const std::string& path) { return testing::PathExists(files(), path); }
  bool HasKey(RegRoot root, const std::string& path) { return testing::KeyExists(registry(), root, path); }
  // Returns void because ASSERT_NE needs that. A failed assertion leaves this helper but not the
  // calling test. The key is closed again because one test later expects no open handles at all.
  void SetValue(RegRoot root, const std::string& path, const std::string& name, const std::string& data) {
    RegKey k = registry().Create(root, path);
    ASSERT_NE(k, 0u) << path;
    registry().SetString(k, name, data);
    registry().Close(k);
  }
  // False means either that the key is missing or that the value cannot be read from it; use
  // HasKey where the difference matters. The handle is closed on both outcomes of the read.
  bool HasValue(RegRoot root, const std::string& path, const std::string& name) {
    RegKey k = registry().OpenRead(root, path);
    if (!k) return false;
    std::string v;
    bool has = registry().ReadString(k, name, &v);
    registry().Close(k);
    return has;
  }
  std::string Log() { return ui().LogWritten(); }
  // Both texts are checked because the button's caption is also state: a click on a button that
  // reads "exit" ends the program instead of starting a run.
  bool Finished() {
    return ui().GetText(Control::kMainWindow) == "finish uninstall" &&
           ui().GetText(Control::kUninstallButton) == "exit";
  }
};

// Fixture with the smallest useful recipe, a title and an application name. A test adds files and
// tail records to recipe_, calls Start to build and launch the uninstaller, then Run to click the
// button. Files and registry values may be planted before or after Start, as the machine exists
// from the beginning.
class UninstallRun : public ::testing::Test {
 protected:
  UninstallRun() {
    recipe_.title = "My App 1.0";
    recipe_.app_name_flag = 1;
    recipe_.app_name = "MyApp";
  }
  void AddFile(const std::string& path, const std::string& data) { recipe_.files.push_back(File(path, data)); }
  // The assertion ends only this helper, so a test body continues after a failed Start. The
  // default "/u" lets Run go through without a question.
  void Start(std::vector<std::string> args = {"/u"}) { ASSERT_TRUE(m_.Start(recipe_, std::move(args))); }
  void Run() { m_.Click(); }

  Machine m_;
  // Refers into m_, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  SimPlatform& sim_ = m_.sim();
  PackageSpec recipe_;
};

// A package using every record, installed as the install run leaves it.
class FullUninstall : public UninstallRun {
 protected:
  // Fills both sides of the test: the recipe's records, and the registry values and files those
  // records refer to. Beside most of the targets stands a neighbour that belongs to another
  // program, so a deletion that reaches too far is noticed as well as one that is left out.
  FullUninstall() {
    AddFile("tool.exe", "MZ the tool");
    AddFile("bin\\helper.dll", "MZ helper");
    AddFile("docs\\readme.txt", "read me first");
    InstallTail& t = recipe_.tail;
    t.autorun = {true, "tool.exe", true, "-quiet"};
    t.exe_verb = {true, "Open with My App", 0, true, "-x", "tool.exe"};
    t.any_verb = {true, "Scan with My App", 0, false, "", "tool.exe"};
    t.folder_verb = {true, "Browse with My App", 0, false, "", "tool.exe"};
    t.file_type = {true, ".tsl", "Tessel file", "tool.exe"};
    // The number selects the root: 1 is the current user and 2 the local machine, as the keys
    // planted below show. It also appears in the log, where root 2 gives "registry2" and root 1
    // gives plain "registry".
    t.key_removals[0] = {true, 1, "Software\\MyApp"};
    t.key_removals[1] = {true, 2, "SOFTWARE\\MyApp Vendor\\MyApp"};
    t.desktop = {true, {"My App", "tool.exe"}};
    t.group.kind = 1;
    t.group.name = "My App";
    t.group.shortcuts = {{"My App", "tool.exe"}, {"Read me", "docs\\readme.txt"}};
    // Base 0 is the own folder and base 3 the system folder. Slot 1 stays empty on purpose of the
    // layout, and the expected log shows the run passing over it without a line.
    t.file_removals[0] = {true, 0, "settings.ini"};
    t.file_removals[2] = {true, 3, "myapp.ocx"};

    // What the install wrote, next to what others own below the same keys.
    const std::string uninstall = "software\\microsoft\\windows\\currentversion\\uninstall\\";
    m_.SetValue(RegRoot::kLocalMachine, uninstall + "MyApp", "uninstallstring", kOwnPath);
    m_.SetValue(RegRoot::kLocalMachine, uninstall + "Other", "uninstallstring", "C:\\Other\\uninstall.exe");
    // The autorun value is named after the program's file name alone, while its data holds the
    // full path.
    m_.SetValue(RegRoot::kLocalMachine, "software\\microsoft\\windows\\currentversion\\run", "tool.exe", kOwn + "tool.exe");
    m_.SetValue(RegRoot::kLocalMachine, "software\\microsoft\\windows\\currentversion\\run", "other.exe", "C:\\o.exe");
    // One program verb leads to two keys, below exefile and dllfile. The "open" verb in the same
    // exefile\\shell key is not part of the recipe and has to survive.
    for (const char* k : {"exefile\\shell\\Open with My App\\command", "dllfile\\shell\\Open with My App\\command",
                          "*\\shell\\Scan with My App\\command", "folder\\shell\\Browse with My App\\command",
                          "exefile\\shell\\open\\command", "tslfile\\Shell\\open\\Command", "tslfile\\DefaultIcon"})
      m_.SetValue(RegRoot::kClassesRoot, k, "", "x");
    // The default value of the extension key names the class key, and that is how the run finds
    // the "tslfile" tree to remove.
    m_.SetValue(RegRoot::kClassesRoot, ".tsl", "", "tslfile");
    m_.SetValue(RegRoot::kCurrentUser, "Software\\MyApp\\Window\\Position", "x", "1");
    m_.SetValue(RegRoot::kLocalMachine, "SOFTWARE\\MyApp Vendor\\MyApp\\Plugins\\A", "", "1");
    // A sibling of the key that is removed. It shows that the deletion stops at MyApp and does not
    // take the vendor key above it.
    m_.SetValue(RegRoot::kLocalMachine, "SOFTWARE\\MyApp Vendor\\Shared", "", "1");
    sim_.files().PutFile(kDesktop + "\\My App.lnk", "link");
    sim_.files().PutFile(kPrograms + "\\My App\\My App.lnk", "link");
    sim_.files().PutFile(kPrograms + "\\My App\\Read me.lnk", "link");
    sim_.files().PutFile(kOwn + "settings.ini", "written by the app");
    sim_.files().PutFile("C:\\WINDOWS\\system32\\myapp.ocx", "ocx");
  }
};

TEST_F(FullUninstall, RemovesEverythingInOrderAndLogsEachStep) {
  Start({"/u"});
  sim_.ui().RunMessageLoop(m_.app());  // "/u" clicks Uninstall, then the program ends

  // Compared as one string, so order, spelling and spacing all count, including the missing blank
  // after "exe shell" and "dll shell" that the "anyfile shell" and "folder shell" lines do have.
  // Files come first, then the registry, shortcuts, extra files and finally the self-delete;
  // moving a step in the run breaks this text.
  EXPECT_EQ(m_.Log(), kHeading +
                       kOwn + "tool.exe crc same ,deleted\r\n" +
                       kOwn + "bin\\helper.dll crc same ,deleted\r\n" +
                       kOwn + "docs\\readme.txt crc same ,deleted\r\n"
                       "remove " + kOwn + " possible subfolder\r\n"
                       "remove registry uninstall key MyApp\r\n"
                       "remove registry autorun " + kOwn + "tool.exe\r\n"
                       "remove registry exe shell" + kOwn + "tool.exe\r\n"
                       "remove registry dll shell" + kOwn + "tool.exe\r\n"
                       "remove registry anyfile shell " + kOwn + "tool.exe\r\n"
                       "remove registry folder shell " + kOwn + "tool.exe\r\n"
                       "remove registery .tsl\r\n"
                       "supperkill,remove registry Software\\MyApp\r\n"
                       "supperkill,remove registry2 SOFTWARE\\MyApp Vendor\\MyApp\r\n"
                       "desktop lnk has removed\r\n"
                       "delete program group shortcut " + kPrograms + "\\My App\\My App.lnk\r\n"
                       "delete program group shortcut " + kPrograms + "\\My App\\Read me.lnk\r\n"
                       "delete program group name " + kPrograms + "\\My App\r\n"
                       "deleted file " + kOwn + "settings.ini\r\n"
                       "deleted file C:\\WINDOWS\\system32\\myapp.ocx\r\n"
                       "shutdown then delete " + kOwnPath + "\r\n");
  EXPECT_TRUE(m_.Finished());
  EXPECT_TRUE(sim_.process().Ended());
  EXPECT_EQ(sim_.process().ExitCode(), 0);
  // "/u" stands in for the answer, so no question may have been shown.
  EXPECT_TRUE(sim_.ui().Questions().empty());

  // The folders bin and docs are not named by any record; they go because their last file went.
  // The program group folder goes for the same reason once both links are deleted.
  for (const std::string& gone : {kOwn + "tool.exe", kOwn + "bin", kOwn + "docs", kOwn + "settings.ini",
                                  std::string("C:\\WINDOWS\\system32\\myapp.ocx"), kDesktop + "\\My App.lnk",
                                  kPrograms + "\\My App"})
    EXPECT_FALSE(m_.Exists(gone)) << gone;
  // The uninstaller is still there at this point, because removing it is left to the batch file
  // that runs after the process has ended.
  EXPECT_TRUE(m_.Exists(kOwnPath));

  const std::string cv = "software\\microsoft\\windows\\currentversion\\";
  EXPECT_FALSE(m_.HasKey(RegRoot::kLocalMachine, cv + "uninstall\\MyApp"));
  EXPECT_TRUE(m_.HasKey(RegRoot::kLocalMachine, cv + "uninstall\\Other"));
  EXPECT_FALSE(m_.HasValue(RegRoot::kLocalMachine, cv + "run", "tool.exe"));
  EXPECT_TRUE(m_.HasValue(RegRoot::kLocalMachine, cv + "run", "other.exe"));
  for (const char* k : {"exefile\\shell\\Open with My App", "dllfile\\shell\\Open with My App",
                        "*\\shell\\Scan with My App", "folder\\shell\\Browse with My App", ".tsl", "tslfile"})
    EXPECT_FALSE(m_.HasKey(RegRoot::kClassesRoot, k)) << k;
  EXPECT_TRUE(m_.HasKey(RegRoot::kClassesRoot, "exefile\\shell\\open\\command"));
  EXPECT_FALSE(m_.HasKey(RegRoot::kCurrentUser, "Software\\MyApp"));
  // Only the named key and what lies below it are removed; its parent stays even though nothing
  // else was planted in it.
  EXPECT_TRUE(m_.HasKey(RegRoot::kCurrentUser, "Software"));
  EXPECT_FALSE(m_.HasKey(RegRoot::kLocalMachine, "SOFTWARE\\MyApp Vendor\\MyApp"));
  EXPECT_TRUE(m_.HasKey(RegRoot::kLocalMachine, "SOFTWARE\\MyApp Vendor\\Shared"));
  // Covers the handles opened by the run and those opened by the fixture's own helpers.
  EXPECT_EQ(sim_.registry().OpenHandles(), 0u);

  // The batch file is in place and started; the own file is no longer held
  // open, so the batch file's first "del" can take it once the process is gone.
  std::string batch;
  ASSERT_TRUE(sim_.files().GetFile(kOwn + "del.bat", &batch));
  EXPECT_EQ(batch, SelfDeleteBatchText(kOwnPath));
  ASSERT_EQ(sim_.shell().Starts().size(), 1u);
  // The quotes are needed because the path contains blanks; without them the command line would be
  // split at "C:\\Program".
  EXPECT_EQ(sim_.shell().Starts()[0].command_line, "\"" + kOwn + "del.bat\"");
  EXPECT_TRUE(sim_.shell().Starts()[0].hidden_idle);
  EXPECT_TRUE(sim_.files().DeleteFile(kOwnPath));
}

TEST_F(FullUninstall, ExitCaptionEndsTheProgramAndChangesNothing) {
  Start({});
  // The caption is set by hand, without a run before it, to show that the click decides by the
  // button's text alone.
  sim_.ui().SetText(Control::kUninstallButton, "exit");
  // Taken after Start and the caption change, so that the comparison covers nothing but the click.
  SimSnapshot before = sim_.Snapshot();
  Run();
  EXPECT_TRUE(sim_.process().Ended());
  EXPECT_TRUE(sim_.ui().Questions().empty());
  EXPECT_EQ(DiffSnapshots(before, sim_.Snapshot()), "");
}

// Only the exact argument "/u" suppresses the question: "/U" and "/u " with a trailing blank are
// treated like no switch. Closing the question without an answer counts as a refusal. Each case
// gets its own machine, since a run that goes ahead uses up the installed files.
TEST_F(FullUninstall, OnlyAClearYesGoesOn) {
  struct Case {
    std::vector<std::string> args;
    Answer answer;
    bool asks;
    bool runs;
  } cases[] = {
      {{}, Answer::kFirst, true, true},
      {{}, Answer::kSecond, true, false},
      {{}, Answer::kNone, true, false},  // closed without an answer
      {{"/U"}, Answer::kSecond, true, false},
      {{"/u "}, Answer::kSecond, true, false},
      {{"/v"}, Answer::kFirst, true, true},
      {{"/u"}, Answer::kSecond, false, true},
  };
  for (const Case& c : cases) {
    Machine m;
    ASSERT_TRUE(m.Start(recipe_, c.args));
    SimPlatform& sim = m.sim();
    // The answer is queued for "/u" as well, and there it is a refusal: if a question did appear,
    // the run would stop and the case would fail on its runs value too.
    sim.ui().QueueAnswer(c.answer);
    // Caption and log are kept apart from the snapshot, which is compared separately, so a refused
    // run must leave the window as well as the disk and registry as they were.
    std::string caption = sim.ui().GetText(Control::kMainWindow);
    std::string log = sim.ui().LogText();
    SimSnapshot before = sim.Snapshot();

    m.Click();

    const std::string name = c.args.empty() ? "(none)" : c.args[0];
    // Has to be an ASSERT, because Questions()[0] below would be out of range if the expected
    // question never came.
    ASSERT_EQ(sim.ui().Questions().size(), c.asks ? 1u : 0u) << name;
    if (c.asks) {
      const SimQuestion& q = sim.ui().Questions()[0];
      EXPECT_EQ(q.text, "do you realy want to uninstall the app now?");
      EXPECT_EQ(q.first, "y");
      EXPECT_EQ(q.second, "n");
    }
    if (c.runs) {
      // The folder bin can only be gone if its file was deleted and the emptied folder cleaned up,
      // so one check proves that the run really happened.
      EXPECT_FALSE(sim.files().FolderExists(kOwn + "bin")) << name;
      EXPECT_EQ(sim.ui().GetText(Control::kMainWindow), "finish uninstall") << name;
    } else {
      EXPECT_EQ(DiffSnapshots(before, sim.Snapshot()), "") << name;
      EXPECT_EQ(sim.ui().LogText(), log) << name;
      EXPECT_EQ(sim.ui().GetText(Control::kMainWindow), caption) << name;
      EXPECT_EQ(sim.ui().GetText(Control::kUninstallButton), "Uninstall") << name;
      EXPECT_TRUE(sim.shell().Starts().empty()) << name;
    }
    // The batch file's command processor is started ahead only for a run
    // that goes on after its question, and once: nothing of it may wait
    // beside a declined one ("/u" has the stub's entry start it).
    EXPECT_EQ(sim.shell().BatchStartsPrepared(), c.asks && c.runs ? 1 : 0) << name;
    // Holds for the finished runs too, even under "/u": the click by itself does not end the
    // program. That takes the message loop or another click on the button, by then labelled
    // "exit".
    EXPECT_FALSE(sim.process().Ended()) << name;
  }
}

TEST_F(FullUninstall, SecondClickDuringTheRunDoesNothing) {
  Start({});
  // Two answers for one expected question. If the nested click did start a second run, the spare
  // "y" would let it go on and the counts below would show it.
  sim_.ui().QueueAnswer(Answer::kFirst);
  sim_.ui().QueueAnswer(Answer::kFirst);
  int clicks = 0;
  // The callback clicks from inside the run's own message pump, which is how a user's second click
  // would arrive. The post-increment makes the first call click and later ones do nothing, so the
  // test cannot recurse without end.
  sim_.ui().SetPumpCallback([&] {
    if (clicks++ == 0) m_.app().OnClick(Control::kUninstallButton);
  });
  Run();
  EXPECT_EQ(sim_.ui().Questions().size(), 1u);
  EXPECT_EQ(Count(m_.Log(), "uninstall logs by"), 1u);
  EXPECT_EQ(sim_.shell().Starts().size(), 1u);
  EXPECT_TRUE(m_.Finished());

  // Once it has finished, the button reads "exit" and ends the program.
  sim_.ui().SetPumpCallback(nullptr);
  // The count of questions stays at 1 here although an answer is still queued, because the "exit"
  // caption is acted on before anything is asked.
  Run();
  EXPECT_TRUE(sim_.process().Ended());
  EXPECT_EQ(sim_.ui().Questions().size(), 1u);
}

TEST_F(FullUninstall, BatchFileThatCannotBeWrittenStopsBeforeTheEnd) {
  // Putting a file below del.bat makes del.bat a folder, so the later attempt to create a file of
  // that name fails with a real system error and no injected fault is needed.
  sim_.files().PutFile(kOwn + "del.bat\\in the way.txt", "a folder where the batch file goes");
  Start({"/u"});
  Run();
  // Nobody is there to click the report under "/u": it is the log's last line.
  EXPECT_TRUE(sim_.process().Ended());
  EXPECT_EQ(sim_.process().ExitCode(), kExitFatal);
  EXPECT_TRUE(sim_.ui().MessageBoxes().empty());
  std::vector<std::string> log = testing::Lines(m_.Log());
  // Guards the index two from the end below.
  ASSERT_GE(log.size(), 2u);
  // The report takes up two log lines, the path first and the system's error text after it.
  EXPECT_EQ(log[log.size() - 2], kOwn + "del.bat");
  EXPECT_EQ(log.back(), "Access is denied.");
  // The caption still shows the work in progress. A failure at the batch file must not reach the
  // finishing texts, or the user would be told that the uninstall was complete.
  EXPECT_EQ(sim_.ui().GetText(Control::kMainWindow), "please wait!---");
  EXPECT_NE(sim_.ui().GetText(Control::kUninstallButton), "exit");
  EXPECT_TRUE(sim_.shell().Starts().empty());
}

TEST_F(UninstallRun, HundredFilesAreLoggedOneMoreAreNot) {
  // The two sides of the limit: with 100 files each one has its own log line, while with 101 a
  // single notice replaces all of them.
  for (size_t n : {100u, 101u}) {
    PackageSpec recipe = recipe_;
    recipe.files.clear();
    // All files share the folder data, so the absence of that folder at the end proves for both
    // counts that each file was deleted, logged or not.
    for (size_t i = 0; i < n; ++i)
      recipe.files.push_back(File("data\\f" + std::to_string(i) + ".txt", "contents " + std::to_string(i)));
    Machine m;
    ASSERT_TRUE(m.Start(recipe));
    SimPlatform& sim = m.sim();
    m.Click();

    const std::string log = sim.ui().LogWritten();
    EXPECT_EQ(Count(log, " crc same ,deleted\r\n"), n <= 100 ? n : 0u) << n;
    EXPECT_EQ(Count(log, " file is so much,not adding the filedelete logs\r\n"), n <= 100 ? 0u : 1u) << n;
    if (n > 100) {
      // A position of 0 means that the notice follows the heading directly, with no file line
      // before it.
      EXPECT_EQ(log.find(kHeading + " file is so much"), 0u) << log.substr(0, 200);
    }
    EXPECT_FALSE(sim.files().FolderExists(kOwn + "data")) << n;  // deleted all the same
  }
}

// A file is deleted only if both its size and its CRC match the entry. The size is compared first,
// which saves reading files that cannot match; the number of opens makes that visible.
TEST_F(UninstallRun, ChangedFilesStayAndTheirCrcIsOnlyReadWhenTheSizeMatches) {
  struct Case {
    const char* name;
    std::string on_disk;
    bool deleted;
    uint64_t opens;  // the CRC read, then the batch file
  } cases[] = {
      {"unchanged", "original text", true, 2},
      {"other size", "original text, edited", false, 1},
      {"same size", "ORIGINAL TEXT", false, 2},
      {"emptied", "", false, 1},
  };
  for (const Case& c : cases) {
    PackageSpec recipe = recipe_;
    recipe.files = {File("notes.txt", "original text")};
    Machine m;
    // The last argument keeps Start from writing the original file, so that the contents of the
    // case are the only ones on disk.
    ASSERT_TRUE(m.Start(recipe, {"/u"}, false));
    SimPlatform& sim = m.sim();
    sim.files().PutFile(kOwn + "notes.txt", c.on_disk);
    // Reset after the setup, because loading the uninstaller and planting the file may open files
    // too and would spoil the exact counts.
    sim.faults().ResetCounts();
    m.Click();
    EXPECT_EQ(sim.files().FileExists(kOwn + "notes.txt"), !c.deleted) << c.name;
    // "original text" has 13 bytes. The edited text has 21, so it is never opened and only the
    // batch file's open remains, giving 1. "ORIGINAL TEXT" also has 13, so it is read, fails on
    // the CRC and gives 2.
    EXPECT_EQ(sim.faults().Calls(SimOp::kOpen), c.opens) << c.name;
    // A file that is kept because it changed leaves no trace in the log, not even a line saying
    // that it was skipped.
    EXPECT_EQ(Count(sim.ui().LogText(), "notes.txt"), c.deleted ? 1u : 0u) << c.name;
  }
}

TEST_F(UninstallRun, ReadOnlyFileIsDeletedAndFailedDeletionsSaySo) {
  AddFile("locked.dat", "1234");
  AddFile("readonly.dat", "abcd");
  AddFile("injected.dat", "wxyz");
  Start();
  // Set after Start, which writes the files. A read-only file that matches its entry is still
  // deleted.
  sim_.files().SetAttributes(kOwn + "readonly.dat", kAttrReadOnly | kAttrHidden);
  // The holder shares reading but not deleting, so the CRC can be read and the deletion then
  // fails.
  int hold = sim_.files().HoldOpen(kOwn + "locked.dat", SimFiles::kAccessRead, SimFiles::kAccessRead);
  ASSERT_NE(hold, 0);
  // Deletions: locked.dat (fails on its own), readonly.dat, injected.dat.
  sim_.faults().Inject({SimOp::kDeleteFile, 3, false, SimError::kAccessDenied});
  Run();
  sim_.files().ReleaseHold(hold);

  EXPECT_FALSE(m_.Exists(kOwn + "readonly.dat"));
  EXPECT_TRUE(m_.Exists(kOwn + "locked.dat"));
  EXPECT_TRUE(m_.Exists(kOwn + "injected.dat"));
  // The text up to the first "remove " is the heading and the file part. A failed file has two
  // lines: "crc same ,deleted" tells that the contents matched and does not confirm the deletion,
  // and "failed" follows when it did not work.
  EXPECT_EQ(m_.Log().substr(0, m_.Log().find("remove ")),
            kHeading +
            kOwn + "locked.dat crc same ,deleted\r\n" + kOwn + "locked.dat failed\r\n" +
            kOwn + "readonly.dat crc same ,deleted\r\n" +
            kOwn + "injected.dat crc same ,deleted\r\n" + kOwn + "injected.dat failed\r\n");
  // Failed deletions do not stop the run; it still reaches its normal end.
  EXPECT_TRUE(m_.Finished());
}

// Each file is read and deleted through one handle; a file another program
// holds open goes only where that program shares deleting, and one it holds
// without sharing it fails as it always did.
TEST_F(UninstallRun, AFileHeldOpenGoesOnlyWhereItsHolderSharesDeleting) {
  AddFile("shared.dat", "1234");
  AddFile("locked.dat", "abcd");
  AddFile("free.dat", "wxyz");
  Start();
  int shared = sim_.files().HoldOpen(kOwn + "shared.dat", SimFiles::kAccessRead,
                                     SimFiles::kAccessRead | SimFiles::kAccessDelete);
  int locked = sim_.files().HoldOpen(kOwn + "locked.dat", SimFiles::kAccessRead, SimFiles::kAccessRead);
  ASSERT_NE(shared, 0);
  ASSERT_NE(locked, 0);
  Run();
  // Windows removes a file that was deleted while open only when its last handle is closed, so the
  // holds are released before the existence checks.
  sim_.files().ReleaseHold(shared);
  sim_.files().ReleaseHold(locked);

  EXPECT_FALSE(m_.Exists(kOwn + "shared.dat"));
  EXPECT_TRUE(m_.Exists(kOwn + "locked.dat"));
  EXPECT_FALSE(m_.Exists(kOwn + "free.dat"));
  EXPECT_EQ(m_.Log().substr(0, m_.Log().find("remove ")),
            kHeading + kOwn + "shared.dat crc same ,deleted\r\n" + kOwn + "locked.dat crc same ,deleted\r\n" +
                kOwn + "locked.dat failed\r\n" + kOwn + "free.dat crc same ,deleted\r\n");
  EXPECT_TRUE(m_.Finished());
  EXPECT_EQ(sim_.process().outcome, kExitStepFailed);  // the code the exit click ends with
}

TEST_F(UninstallRun, UserFilesAndTheirFoldersStay) {
  AddFile("app.exe", "MZ app");
  AddFile("data\\db\\index.dat", "index");
  AddFile("data\\db\\table.dat", "table");
  AddFile("data\\cache\\c.bin", "cache");
  AddFile("plugins\\p.dll", "plugin");
  Start();
  // Planted after Start, as a user would add files after the install. This one is in no entry, and
  // it must keep data\\db and data alive.
  sim_.files().PutFile(kOwn + "data\\db\\my own notes.txt", "mine");
  sim_.files().PutFile(kOwn + "user.cfg", "mine too");
  Run();

  // The folders above the user's file stay because they are not empty, while data\\cache and
  // plugins, which held installed files alone, go. The batch file was started only on the
  // simulated shell, so uninstall.exe and del.bat are still there.
  for (const char* kept : {"data\\db\\my own notes.txt", "data\\db", "data", "user.cfg", "uninstall.exe", "del.bat"})
    EXPECT_TRUE(m_.Exists(kOwn + kept)) << kept;
  for (const char* gone : {"app.exe", "data\\db\\index.dat", "data\\db\\table.dat", "data\\cache", "plugins"})
    EXPECT_FALSE(m_.Exists(kOwn + gone)) << gone;
}

// Entries that cannot be split or have an empty path are passed over silently, while those whose
// path could leave the own folder are refused with a log line. None of them stops the run.
TEST_F(UninstallRun, EntriesThatNameNoInstalledFileDeleteNothing) {
  // Files the entries would name if they were followed anywhere.
  const std::string data = "victim";
  for (const std::string& path : {std::string("C:\\Program Files\\victim.txt"), std::string("C:\\victim.txt"),
                                  std::string("D:\\victim.txt")}) {
    // Adding the drive has to come before the PutFile, since the last victim is on D:.
    sim_.files().AddDrive('D');
    sim_.files().PutFile(path, data);
  }
  // Each line pairs a raw entry with what it should log. "sub\\..\\..\\victim.txt" goes down one
  // level and up two, so it ends beside the own folder; "D:victim.txt" has no backslash after the
  // colon and depends on the current folder of that drive.
  struct Line {
    std::string line;
    std::string log;  // what it adds to the file part of the log
  } lines[] = {
      {"no separator at all", ""},
      {"|0|00000000", ""},  // the own folder itself
      {EntryLine("..\\victim.txt", data), "unsafe path,skip delete ..\\victim.txt\r\n"},
      {EntryLine("sub\\..\\..\\victim.txt", data), "unsafe path,skip delete sub\\..\\..\\victim.txt\r\n"},
      {EntryLine("\\victim.txt", data), "unsafe path,skip delete \\victim.txt\r\n"},
      {EntryLine("C:\\victim.txt", data), "unsafe path,skip delete C:\\victim.txt\r\n"},
      {EntryLine("D:victim.txt", data), "unsafe path,skip delete D:victim.txt\r\n"},
  };
  std::string expected = kHeading;
  for (const Line& l : lines) {
    PackageFile f;
    f.relative_path = "unused";
    f.entry_line = l.line;
    recipe_.files.push_back(f);
    expected += l.log;
  }
  Start();
  SimSnapshot before = sim_.Snapshot();
  Run();
  // An exact comparison, so an entry that should be silent would also fail the test if it logged
  // something.
  EXPECT_EQ(m_.Log().substr(0, m_.Log().find("remove ")), expected);
  for (const std::string& path : {std::string("C:\\Program Files\\victim.txt"), std::string("C:\\victim.txt"),
                                  std::string("D:\\victim.txt")})
    EXPECT_TRUE(m_.Exists(path)) << path;
  EXPECT_TRUE(m_.Exists(kOwn));
  EXPECT_TRUE(m_.Finished());
}

TEST_F(UninstallRun, HostileListEntriesDeleteNoVictim) {
  const std::string data = "victim";
  // Where the ways out lead, and files in the own folder named like devices:
  // each matches its entry's size and CRC text, so only the check keeps it.
  std::vector<std::string> victims = {"C:\\Windows\\victim.txt"};
  std::string expected = kHeading;
  // These names climb out of the own folder, and all of them share the one victim that is already
  // in the list.
  for (const std::string& path : testing::ClimbingNames("Windows\\victim.txt")) {
    PackageFile f;
    f.entry_line = EntryLine(path, data);
    recipe_.files.push_back(f);
    expected += "unsafe path,skip delete " + path + "\r\n";
  }
  for (const std::string& path : testing::DeviceNames()) {
    PackageFile f;
    f.entry_line = EntryLine(path, data);
    recipe_.files.push_back(f);
    expected += "unsafe path,skip delete " + path + "\r\n";
    // A device name leads to a plain file in the own folder on the simulated machine, so each one
    // gets a victim of its own.
    victims.push_back(kOwn + path);
  }
  for (const std::string& path : victims) ASSERT_TRUE(sim_.files().PutFile(path, data)) << path;
  Start();
  Run();
  EXPECT_EQ(m_.Log().substr(0, m_.Log().find("remove ")), expected);
  // Contents are compared and not just existence, so a victim that was emptied or overwritten
  // would also be noticed.
  for (const std::string& path : victims) EXPECT_EQ(testing::Contents(sim_.files(), path), data) << path;
  EXPECT_TRUE(m_.Finished());
}

// The lines of the run from the key removals on, without the self-delete's.
std::string TailLog(Machine& m) {
  std::string log = m.Log();
  size_t from = log.find("remove registry uninstall key ");
  // Recipes without an application name have no uninstall key line, so the text then starts after
  // the subfolder line; 21 is the length of " possible subfolder\\r\\n" (19 characters and the
  // line end). Otherwise it starts after the end of the key line, 2 being the length of "\\r\\n".
  // A change to either log text needs a change here.
  from = from == std::string::npos ? log.find(" possible subfolder\r\n") + 21 : log.find("\r\n", from) + 2;
  return log.substr(from, log.find("shutdown then delete ") - from);
}

// Takes each hostile name through the three kinds of record that delete files by a stored name:
// links, group folders and extra files. Each block uses a new machine so that victims and logs do
// not mix.
TEST(UninstallHostileNames, LinksGroupsAndExtraFilesDeleteNoVictim) {
  const std::string group = kPrograms + "\\My App";
  const std::string victim_link = "C:\\Windows\\victim.lnk";
  const std::string victim_group_link = "C:\\Windows\\victim\\Good.lnk";
  std::vector<std::string> names = testing::ClimbingNames("Windows\\victim");
  for (const std::string& device : testing::DeviceNames()) names.push_back(device);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string skip = "unsafe path,skip delete " + name + "\r\n";
    PackageSpec recipe;
    recipe.tail.desktop = {true, {name, "tool.exe"}};
    recipe.tail.group.kind = 1;
    recipe.tail.group.name = "My App";
    // The harmless "Good" link comes after the hostile one, to show that a refused name is skipped
    // by itself and does not end the work on the group.
    recipe.tail.group.shortcuts = {{name, "tool.exe"}, {"Good", "tool.exe"}};
    // Victims where the names lead; a device's name is a plain file on the
    // simulated machine, so its victim is that file.
    std::vector<std::string> planted;
    auto plant = [&](Machine& m, const std::vector<std::string>& paths) {
      // Only paths that could really be written are remembered, as some names may not be usable as
      // a file on the simulated machine. The list is shared by the blocks and must be emptied each
      // time.
      planted.clear();
      for (const std::string& path : paths)
        if (m.files().PutFile(path, "victim")) planted.push_back(path);
    };
    auto untouched = [&](Machine& m) {
      for (const std::string& path : planted) EXPECT_EQ(m.Contents(path), "victim") << path;
    };
    {
      Machine m;
      plant(m, {victim_link, kDesktop + "\\" + name + ".lnk", group + "\\" + name + ".lnk"});
      ASSERT_TRUE(m.files().PutFile(group + "\\Good.lnk", "link"));
      ASSERT_TRUE(m.Start(recipe));
      m.Click();
      // The first skip is the desktop link and the second the group's link, both refused under the
      // same stored name without the ".lnk".
      EXPECT_EQ(TailLog(m), skip + skip + "delete program group shortcut " + group + "\\Good.lnk\r\n" +
                                "delete program group name " + group + "\r\n");
      untouched(m);
      EXPECT_FALSE(m.Exists(group + "\\Good.lnk"));
    }
    recipe.tail = InstallTail{};
    recipe.tail.group.kind = 2;
    recipe.tail.group.name = name;
    recipe.tail.group.shortcuts = {{"Good", "tool.exe"}};
    {
      Machine m;
      plant(m, {victim_group_link, kStartMenu + "\\" + name + "\\Good.lnk"});
      ASSERT_TRUE(m.Start(recipe));
      m.Click();
      // An unsafe group name is refused once for the whole group: there is no line for its "Good"
      // link and none for the folder, since both would be reached through that name.
      EXPECT_EQ(TailLog(m), skip);
      untouched(m);
    }
    // One extra file in each base folder: the own folder, Windows, System.
    recipe.tail = InstallTail{};
    // Bases 1 to 3 go into slots 0 to 2, one record each, which is why exactly three skip lines
    // are expected.
    for (uint8_t base : {1, 2, 3}) recipe.tail.file_removals[base - 1] = {true, base, name};
    {
      Machine m;
      std::vector<std::string> victims = {"C:\\Windows\\victim"};
      // The name is appended directly, so BaseFolder has to return its path with the separator at
      // the end.
      for (uint8_t base : {1, 2, 3}) victims.push_back(BaseFolder(m.sim().platform(), base) + name);
      plant(m, victims);
      ASSERT_TRUE(m.Start(recipe));
      m.Click();
      EXPECT_EQ(TailLog(m), skip + skip + skip);
      untouched(m);
    }
  }
}

TEST(UninstallHostileNames, ApplicationNamesThatAreNoKeyNameDeleteNoKey) {
  const std::string parent = testing::kUninstallParent;
  for (const testing::AppName& name : testing::HostileAppNames()) {
    SCOPED_TRACE(name.stored);
    Machine m;
    // A value in the parent key itself, so that a name which resolves to the parent would change
    // the dump even if it deleted no subkey.
    m.SetValue(RegRoot::kLocalMachine, parent, "victim", "parent");
    m.SetValue(RegRoot::kLocalMachine, parent + "\\Other", "uninstallstring", "C:\\Other\\uninstall.exe");
    m.SetValue(RegRoot::kLocalMachine, parent + "\\MyApp", "uninstallstring", kOwnPath);
    const std::string before = m.registry().Dump();
    PackageSpec recipe;
    recipe.app_name_flag = 1;
    recipe.app_name = name.stored;
    ASSERT_TRUE(m.Start(recipe));
    m.Click();
    // The line shows name.used and not name.stored, as the name can differ between the package and
    // its use. It must stand directly between the subfolder line and the self-delete, which rules
    // out a removal line beside it.
    EXPECT_NE(m.Log().find(" possible subfolder\r\nunsafe path,skip registry " + name.used + "\r\nshutdown then delete "),
              std::string::npos)
        << m.Log();
    // Comparing the full dump covers the parent, the other program's key and the key of MyApp at
    // once.
    EXPECT_EQ(m.registry().Dump(), before);
    EXPECT_TRUE(m.Finished());
  }
}

// Joined to the parent path, an empty name would point at the key that holds the entries of all
// programs. The run leaves this step out completely, without even a log line.
TEST_F(UninstallRun, EmptyApplicationNameLeavesEveryUninstallKey) {
  recipe_.app_name_flag = 0;
  recipe_.app_name.clear();
  m_.SetValue(RegRoot::kLocalMachine, "software\\microsoft\\windows\\currentversion\\uninstall\\Other", "x", "y");
  Start();
  Run();
  EXPECT_EQ(m_.Log().find("remove registry uninstall key"), std::string::npos);
  EXPECT_TRUE(m_.HasKey(RegRoot::kLocalMachine, "software\\microsoft\\windows\\currentversion\\uninstall\\Other"));
  EXPECT_TRUE(m_.Finished());
}

TEST_F(UninstallRun, AutorunProgramInASubfolder) {
  recipe_.tail.autorun = {true, "bin\\start me.exe", false, ""};
  const std::string run = "software\\microsoft\\windows\\currentversion\\run";
  m_.SetValue(RegRoot::kLocalMachine, run, "start me.exe", kOwn + "bin\\start me.exe");
  // Shows that the value is looked up by the part after the last backslash: "start me.exe" goes,
  // and a value named like the whole stored path is left alone. The log line still carries the
  // full path.
  m_.SetValue(RegRoot::kLocalMachine, run, "bin\\start me.exe", "not ours");
  Start();
  Run();
  EXPECT_NE(m_.Log().find("remove registry autorun " + kOwn + "bin\\start me.exe\r\n"), std::string::npos);
  EXPECT_FALSE(m_.HasValue(RegRoot::kLocalMachine, run, "start me.exe"));
  EXPECT_TRUE(m_.HasValue(RegRoot::kLocalMachine, run, "bin\\start me.exe"));
}

TEST_F(UninstallRun, ExtensionWithoutDefaultValueRemovesOnlyItsOwnTree) {
  recipe_.tail.file_type = {true, ".tsl", "Tessel file", "tool.exe"};
  // Creates .tsl only as the parent of ShellNew, so it has no default value. The class name is
  // taken from that value and not guessed from the extension, so the tslfile tree has to stay.
  m_.SetValue(RegRoot::kClassesRoot, ".tsl\\ShellNew", "x", "y");
  m_.SetValue(RegRoot::kClassesRoot, "tslfile\\shell\\open\\command", "", "x");
  Start();
  Run();
  EXPECT_NE(m_.Log().find("remove registery .tsl\r\n"), std::string::npos);
  EXPECT_FALSE(m_.HasKey(RegRoot::kClassesRoot, ".tsl"));
  EXPECT_TRUE(m_.HasKey(RegRoot::kClassesRoot, "tslfile\\shell\\open\\command"));
}

TEST_F(UninstallRun, RecordsThatNameNoKeyDeleteNothingButAreLogged) {
  recipe_.tail.key_removals[0] = {true, 1, ""};
  recipe_.tail.key_removals[1] = {true, 2, "   "};
  recipe_.tail.key_removals[2] = {true, 3, " \t"};
  recipe_.tail.exe_verb = {true, "", 0, false, "", "tool.exe"};  // would name exefile\shell itself
  recipe_.tail.file_type = {true, "", "", "tool.exe"};          // would name the root itself
  m_.SetValue(RegRoot::kClassesRoot, "exefile\\shell\\open\\command", "", "x");
  Start();
  std::string before = sim_.registry().Dump();
  Run();
  EXPECT_EQ(sim_.registry().Dump(), before);
  const std::string log = m_.Log();
  // The blank names are logged as stored behind the separating blank: three blanks give four in
  // the "registry2" line, and a blank with a tab gives two blanks and the tab in the "registry3"
  // line.
  EXPECT_NE(log.find("supperkill,remove registry \r\nsupperkill,remove registry2    \r\n"
                     "supperkill,remove registry3  \t\r\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(m_.Finished());
}

TEST_F(UninstallRun, ProgramGroupsWithoutShortcuts) {
  struct Case {
    uint8_t kind;
    std::string base;
  } cases[] = {{1, kPrograms}, {2, kStartMenu}};
  for (const Case& c : cases) {
    PackageSpec recipe = recipe_;
    recipe.tail.group.kind = c.kind;
    recipe.tail.group.name = "Empty Group";
    recipe.tail.file_removals[0] = {true, 0, "after.txt"};
    Machine m;
    ASSERT_TRUE(m.Start(recipe));
    SimPlatform& sim = m.sim();
    sim.files().PutFolder(c.base + "\\Empty Group");
    sim.files().PutFile(kOwn + "after.txt", "x");
    m.Click();
    const std::string log = sim.ui().LogText();
    // The three lines must follow one another, so a group without shortcuts goes straight to its
    // folder and the extra file is still handled afterwards.
    EXPECT_NE(log.find("remove registry uninstall key MyApp\r\n"
                       "delete program group name " + c.base + "\\Empty Group\r\n"
                       "deleted file " + kOwn + "after.txt\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("delete program group shortcut"), std::string::npos);
    EXPECT_FALSE(sim.files().FolderExists(c.base + "\\Empty Group")) << int(c.kind);
  }
}

// The log lines of a group tell what was attempted: Missing.lnk is logged though it was never
// there, and the folder's line appears although the folder stays because of Theirs.lnk.
TEST_F(UninstallRun, GroupFolderHoldingOtherFilesStays) {
  recipe_.tail.group.kind = 2;
  recipe_.tail.group.name = "Tools";
  recipe_.tail.group.shortcuts = {{"Ours", "a.exe"}, {"Missing", "b.exe"}};
  sim_.files().PutFile(kStartMenu + "\\Tools\\Ours.lnk", "link");
  sim_.files().PutFile(kStartMenu + "\\Tools\\Theirs.lnk", "link");
  Start();
  Run();
  EXPECT_FALSE(m_.Exists(kStartMenu + "\\Tools\\Ours.lnk"));
  EXPECT_TRUE(m_.Exists(kStartMenu + "\\Tools\\Theirs.lnk"));
  EXPECT_NE(m_.Log().find("delete program group shortcut " + kStartMenu + "\\Tools\\Ours.lnk\r\n"
                       "delete program group shortcut " + kStartMenu + "\\Tools\\Missing.lnk\r\n"
                       "delete program group name " + kStartMenu + "\\Tools\r\n"),
            std::string::npos);
}

TEST_F(UninstallRun, GroupKindsWithoutARecordGoStraightToTheFileRemovals) {
  for (uint8_t kind : {0, 3, 255}) {
    PackageSpec recipe = recipe_;
    recipe.tail.group.kind = kind;
    recipe.tail.group.name = "never stored";
    recipe.tail.file_removals[0] = {true, 0, "first.txt"};
    // Base 7 is none of the bases 1 to 3 and is treated like 0, the own folder. Both files are
    // found only if the reader stays in step with the records after an unknown group kind.
    recipe.tail.file_removals[1] = {true, 7, "second.txt"};
    Machine m;
    ASSERT_TRUE(m.Start(recipe));
    SimPlatform& sim = m.sim();
    sim.files().PutFile(kOwn + "first.txt", "1");
    sim.files().PutFile(kOwn + "second.txt", "2");
    m.Click();
    EXPECT_EQ(sim.ui().LogText().find("program group"), std::string::npos) << int(kind);
    EXPECT_FALSE(sim.files().FileExists(kOwn + "first.txt")) << int(kind);
    EXPECT_FALSE(sim.files().FileExists(kOwn + "second.txt")) << int(kind);
  }
}

TEST_F(UninstallRun, ExtraFileNamesAreUsedAsStoredAndBlankOnesSkipped) {
  recipe_.tail.file_removals[0] = {true, 0, "   "};
  recipe_.tail.file_removals[1] = {true, 0, " spaced.txt"};
  recipe_.tail.file_removals[2] = {true, 0, "trailing.txt "};
  sim_.files().PutFile(kOwn + " spaced.txt", "x");
  sim_.files().PutFile(kOwn + "trailing.txt", "x");  // Windows drops a trailing blank
  Start();
  Run();
  EXPECT_FALSE(m_.Exists(kOwn + " spaced.txt"));
  EXPECT_FALSE(m_.Exists(kOwn + "trailing.txt"));
  const std::string log = m_.Log();
  // The first extra file follows the key line directly, so the blank name in slot 0 left no line.
  // The trailing blank is kept in the log although the file deleted has none.
  EXPECT_NE(log.find("remove registry uninstall key MyApp\r\n"
                     "deleted file " + kOwn + " spaced.txt\r\n"
                     "deleted file " + kOwn + "trailing.txt \r\n"
                     "shutdown then delete "),
            std::string::npos)
      << log;
}

TEST_F(FullUninstall, TailCutShortAnywhereReadsTheRestAsAbsent) {
  std::string full;
  bool ok = false;
  InstallTail from_autorun = recipe_.tail;
  full = EncodeTail(from_autorun, &ok);
  ASSERT_TRUE(ok);
  // The uninstaller keeps the tail from the autorun record on; with no
  // registration list and no run-after-install record that is all but the
  // first two flag bytes.
  const std::string kept = full.substr(2);
  // Runs up to and including the full length, so each possible cut is tried once and the last pass
  // is the uncut tail.
  for (size_t cut = 0; cut <= kept.size(); ++cut) {
    PackageSpec recipe = recipe_;
    // Written in place of the encoded tail, although recipe_.tail is still filled in; the check
    // for cut 0 depends on that.
    recipe.raw_tail = kept.substr(0, cut);
    Machine m;
    ASSERT_TRUE(m.Start(recipe));
    SimPlatform& sim = m.sim();
    m.Click();
    ASSERT_EQ(sim.ui().GetText(Control::kMainWindow), "finish uninstall") << cut;
    const std::string log = sim.ui().LogText();
    ASSERT_NE(log.find("shutdown then delete " + kOwnPath + "\r\n"), std::string::npos) << cut;
    if (cut == 0) {
      EXPECT_EQ(log.find("autorun"), std::string::npos);
    }
    // With the whole tail the group record must be reached. This guards the offset of 2 above: a
    // wrong offset would make all the cuts meaningless while the run still finished.
    if (cut == kept.size()) {
      EXPECT_NE(log.find("delete program group name "), std::string::npos);
    }
  }
}

TEST_F(UninstallRun, FileListLengthBeyondTheEndReadsWhatIsThere) {
  AddFile("a.txt", "aaa");
  recipe_.tail.autorun = {true, "a.txt", false, ""};
  Start();
  // Read before Stop, since the App that holds the settings is no longer usable after it. At this
  // offset of the image stands the length of the file list.
  const size_t s = static_cast<size_t>(m_.app().settings.settings_end);
  m_.Stop();  // lets go of the uninstaller
  std::string image;
  ASSERT_TRUE(sim_.files().GetFile(kOwnPath, &image));
  // The four bytes are 0x7fffffff in little-endian order, the largest positive 32-bit number and
  // far beyond the end of the image. The explicit size of 4 sets how many bytes replace the old
  // ones.
  image.replace(s, 4, std::string("\xff\xff\xff\x7f", 4));
  ASSERT_TRUE(sim_.files().PutFile(kOwnPath, image));
  LoadPackage(m_.Launch(kOwnPath, sim_.platform().args));
  Run();
  EXPECT_TRUE(m_.Finished());
  EXPECT_FALSE(m_.Exists(kOwn + "a.txt"));  // its entry comes first and is whole
  // The oversized list swallows the tail behind it, so the autorun record is not read as a record
  // and leaves no log line.
  EXPECT_EQ(m_.Log().find("autorun"), std::string::npos);
}

// The whole way: the install run writes what it writes, uninstall.exe /u
// takes it all back except what the user changed or added.
TEST(UninstallRoundTrip, LeavesOnlyWhatTheUserChangedOrAdded) {
  // Both simulated machines below use this folder as their disk, so the files of the install are
  // still there for the uninstaller. The registry is carried over separately as a dump.
  testing::TempDir folder;
  const std::string root = folder.path().string();
  PackageSpec recipe;
  recipe.title = "My App 1.0";
  recipe.app_name_flag = 1;
  recipe.app_name = "MyApp";
  recipe.default_folder_flag = 1;
  recipe.default_folder = "My App";
  recipe.files = {File("tool.exe", "MZ the tool"), File("bin\\helper.dll", "MZ helper"),
                File("docs\\readme.txt", "read me first"), File("docs\\guide\\intro.txt", "intro"),
                File("data\\defaults.cfg", "defaults")};
  InstallTail& t = recipe.tail;
  t.autorun = {true, "tool.exe", true, "-quiet"};
  t.exe_verb = {true, "Open with My App", 0, true, "-x", "tool.exe"};
  t.any_verb = {true, "Scan with My App", 0, false, "", "tool.exe"};
  t.folder_verb = {true, "Browse with My App", 0, false, "", "tool.exe"};
  t.file_type = {true, ".tsl", "Tessel file", "tool.exe"};
  t.desktop = {true, {"My App", "tool.exe"}};
  t.group.kind = 1;
  t.group.name = "My App";
  t.group.shortcuts = {{"My App", "tool.exe"}, {"Read me", "docs\\readme.txt"}};
  std::string package, error;
  ASSERT_TRUE(WritePackage(recipe, testing::FakeStub(), &package, &error)) << error;

  SimSnapshot before;
  std::string registry;
  {
    SimPlatform sim(root);
    for (ShellFolder folder : {kDesktopFolder, kProgramsFolder, kStartMenuFolder})
      sim.shell().SpecialFolder(folder);  // a fresh profile has them
    sim.files().PutFile("C:\\setup.exe", package);
    sim.files().SetOwnPath("C:\\setup.exe");
    // Taken after the setup program and the profile folders are in place, so that neither shows up
    // in the final difference.
    before = sim.Snapshot();
    sim.platform().args = {"/a"};
    App app(sim.platform());
    LoadPackage(app);
    sim.ui().RunMessageLoop(app);
    ASSERT_TRUE(sim.files().FileExists(kOwnPath)) << sim.ui().LogText();
    registry = sim.registry().Dump();
  }
  SimPlatform sim(root);
  // Cleared first so that the loaded dump is the whole registry and not a mixture with what the
  // new machine starts with.
  sim.registry().Clear();
  ASSERT_TRUE(sim.registry().Load(registry));
  // The edited text is 21 bytes long against 13 in the entry, so the file counts as changed and
  // stays, and with it the folder docs.
  ASSERT_TRUE(sim.files().PutFile(kOwn + "docs\\readme.txt", "read me first, edited"));
  ASSERT_TRUE(sim.files().PutFile(kOwn + "data\\mine\\notes.txt", "my own"));
  sim.files().SetOwnPath(kOwnPath);
  sim.platform().args = {"/u"};
  App app(sim.platform());
  LoadPackage(app);
  sim.ui().RunMessageLoop(app);
  ASSERT_TRUE(sim.process().Ended());

  // The size of the uninstaller depends on how the image is written, so it is read back instead of
  // being a fixed number in the expected text.
  std::string uninstaller;
  ASSERT_TRUE(sim.files().GetFile(kOwnPath, &uninstaller));
  const std::string own = "C:\\Program Files\\My App";
  // The Applications key is written only when it was missing, so it cannot
  // be told apart from another program's and is left.
  const std::string apps = "[HKEY_CLASSES_ROOT\\Applications\\tool.exe";
  // The folder data is left only because of the user's data\\mine, as the unchanged defaults.cfg
  // is gone; docs\\guide is gone completely. An install step that writes something the uninstall
  // does not take back appears here as an extra line.
  EXPECT_EQ(DiffSnapshots(before, sim.Snapshot()),
            "+ folder " + own + "\n"
            "+ folder " + own + "\\data\n"
            "+ folder " + own + "\\data\\mine\n"
            "+ file " + own + "\\data\\mine\\notes.txt (6 bytes)\n"
            "+ file " + own + "\\del.bat (" + std::to_string(SelfDeleteBatchText(kOwnPath).size()) + " bytes)\n"
            "+ folder " + own + "\\docs\n"
            "+ file " + own + "\\docs\\readme.txt (21 bytes)\n"
            "+ file " + own + "\\uninstall.exe (" + std::to_string(uninstaller.size()) + " bytes)\n"
            "+ key " + apps + "]\n"
            "+ key " + apps + "\\Shell]\n"
            "+ key " + apps + "\\Shell\\Open]\n"
            "+ key " + apps + "\\Shell\\Open\\Command]\n"
            "+ value " + apps + "\\Shell\\Open\\Command] @=\"\\\"C:\\\\Program Files\\\\My App\\\\tool.exe\\\" \\\"%1\\\"\"\n");
}

}  // namespace
}  // namespace tessel
