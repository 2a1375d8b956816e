// The removal helpers of the uninstaller: key trees, empty folders, extra
// files and the self-delete batch file, on the simulated Windows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "run/app.h"
#include "tail/removal.h"
#include "test_support.h"
#include "uninstaller/self_delete.h"

namespace tessel {
namespace {

// The trailing backslash lets the tests append a file name directly. The spaces matter too: the
// self-delete tests depend on a path that breaks apart when it is not quoted.
constexpr const char* kOwnFolder = "C:\\Program Files\\My App\\";
constexpr const char* kOwnPath = "C:\\Program Files\\My App\\uninstall.exe";


// gtest builds a new fixture for each test, so registry, files, log and injected faults start
// afresh and no test sees what another one left.
class Removal : public ::testing::Test {
 protected:
  // A process before its start-up; its own path is set below.
  Removal() : sim_(machine_.sim()), app_(machine_.Launch("C:\\setup.exe", {})) {
    // Launch ran with C:\setup.exe, and only now does the process move to kOwnPath. Tests that
    // expect kOwnFolder or del.bat beside the program therefore need the helpers to use the path
    // set here, not the one given at launch.
    sim_.files().PutFolder(kOwnFolder);
    sim_.files().PutFile(kOwnPath, "MZ");
    sim_.files().SetOwnPath(kOwnPath);
    sim_.ui().LogClear();  // the window starts with its built-in licence
  }

  bool Exists(const std::string& path) { return testing::PathExists(sim_.files(), path); }
  bool HasKey(RegRoot root, const std::string& path) { return testing::KeyExists(sim_.registry(), root, path); }
  // Create also makes the missing parents, so one call with a long path builds the whole branch.
  // The handle is closed again so that the OpenHandles() checks count only what the helper under
  // test left open. A failing ASSERT leaves this method only; the calling test runs on.
  void MakeKey(RegRoot root, const std::string& path) {
    RegKey k = sim_.registry().Create(root, path);
    ASSERT_NE(k, 0u) << path;
    sim_.registry().Close(k);
  }

  // Must stay the first member: sim_ and app_ refer into it, and members are initialised in the
  // order they are declared.
  testing::SimMachine machine_;
  SimPlatform& sim_;
  App& app_;
};

// --- DeleteKeyTree and ListSubkeys ---------------------------------------

TEST_F(Removal, KeyTreeThreeLevelsDeepGoesBottomUpAndSiblingsStay) {
  // Only the deepest keys are named; Settings and Plugins\A come into being as parents. Other lies
  // beside Tool, outside the tree to delete.
  for (const char* k : {"Software\\Acme\\Tool\\Settings\\Window", "Software\\Acme\\Tool\\Settings\\Recent",
                        "Software\\Acme\\Tool\\Plugins\\A\\B", "Software\\Acme\\Tool\\Empty",
                        "Software\\Acme\\Other"})
    MakeKey(RegRoot::kCurrentUser, k);
  // A value on the top key: holding data must not keep a key from being deleted.
  RegKey tool = sim_.registry().OpenWrite(RegRoot::kCurrentUser, "Software\\Acme\\Tool");
  sim_.registry().SetString(tool, "", "value");
  sim_.registry().Close(tool);

  DeleteKeyTree(sim_.registry(), RootFromSelector(1), "Software\\Acme\\Tool");

  EXPECT_FALSE(HasKey(RegRoot::kCurrentUser, "Software\\Acme\\Tool"));
  EXPECT_TRUE(HasKey(RegRoot::kCurrentUser, "Software\\Acme\\Other"));
  // The walk opens keys at several depths, and each of those handles has to be closed by the time
  // it returns.
  EXPECT_EQ(sim_.registry().OpenHandles(), 0u);
}

TEST_F(Removal, KeyTreeOfAMissingKeyChangesNothing) {
  MakeKey(RegRoot::kCurrentUser, "Software\\Acme\\Other");
  // Comparing the whole dump also catches a key made by accident, such as a NoSuchTop created
  // while looking for its child. In the first call only the last key is missing; in the second its
  // parent is missing too.
  std::string before = sim_.registry().Dump();
  DeleteKeyTree(sim_.registry(), RootFromSelector(0), "Software\\Acme\\Tool");
  DeleteKeyTree(sim_.registry(), RootFromSelector(0), "NoSuchTop\\Tool");
  EXPECT_EQ(sim_.registry().Dump(), before);
}

TEST_F(Removal, KeyTreePathSplitsAtTheLastInnerBackslash) {
  // `gone` must vanish and `stays` must survive. For "Software\\Acme\\" the split gives parent
  // Software and key Acme, so Acme goes with Tool\Deep below it while Software remains. "TopLevel"
  // has no backslash, so the root itself is the parent.
  struct Case {
    const char* path;
    const char* gone;
    const char* stays;
  } cases[] = {
      {"TopLevel", "TopLevel", "Software"},                       // straight from the root
      {"Software\\Acme\\", "Software\\Acme", "Software"},         // a trailing backslash is no split,
                                                                  // nor doubled on the way down
      {"software\\ACME\\tool", "Software\\Acme\\Tool", "Software\\Acme"},  // names ignore case
  };
  for (const Case& c : cases) {
    // Built anew in each round, because the round before deleted part of it.
    MakeKey(RegRoot::kCurrentUser, "TopLevel\\Child\\Grandchild");
    MakeKey(RegRoot::kCurrentUser, "Software\\Acme\\Tool\\Deep");
    DeleteKeyTree(sim_.registry(), RootFromSelector(0), c.path);
    EXPECT_FALSE(HasKey(RegRoot::kCurrentUser, c.gone)) << c.path;
    EXPECT_TRUE(HasKey(RegRoot::kCurrentUser, c.stays)) << c.path;
  }
}

TEST_F(Removal, RootSelectorPicksTheRegistryRoot) {
  // Selectors 2, 3 and 4 have a root of their own; the other values tried, from 0 to 255, fall
  // back to the current user.
  struct Case {
    uint8_t selector;
    RegRoot root;
  } cases[] = {
      {0, RegRoot::kCurrentUser},  {1, RegRoot::kCurrentUser},  {2, RegRoot::kLocalMachine},
      {3, RegRoot::kClassesRoot},  {4, RegRoot::kUsers},        {5, RegRoot::kCurrentUser},
      {7, RegRoot::kCurrentUser},  {255, RegRoot::kCurrentUser},
  };
  const RegRoot roots[] = {RegRoot::kClassesRoot, RegRoot::kCurrentUser, RegRoot::kLocalMachine,
                           RegRoot::kUsers};
  for (const Case& c : cases) {
    // The same key goes into all four roots, so a wrong choice shows twice: the key is missing
    // from one root and still present in the one that was meant.
    for (RegRoot r : roots) MakeKey(r, "TesselProbe\\Sub");
    DeleteKeyTree(sim_.registry(), RootFromSelector(c.selector), "TesselProbe");
    for (RegRoot r : roots)
      EXPECT_EQ(HasKey(r, "TesselProbe"), r != c.root) << "selector " << int(c.selector);
  }
}

TEST_F(Removal, KeyPathNamingNoKeyNeverTouchesTheRoot) {
  // With no key name left after the split, a careless delete would empty the root itself. Four
  // paths times four selectors make 16 calls, covering the four roots, and one dump at the end
  // must match.
  std::string before = sim_.registry().Dump();
  for (const char* path : {"", "\\", "  ", " \\ "})
    for (uint8_t selector : {0, 2, 3, 4}) DeleteKeyTree(sim_.registry(), RootFromSelector(selector), path);
  EXPECT_EQ(sim_.registry().Dump(), before);
}

// The call has to return although keys cannot be deleted, leave the subkeys in place and still
// close its handles on that path.
TEST_F(Removal, KeyTreeWithFailingDeletesKeepsWhatIsLeft) {
  MakeKey(RegRoot::kCurrentUser, "Software\\Acme\\Tool\\A\\B");
  MakeKey(RegRoot::kCurrentUser, "Software\\Acme\\Tool\\C");
  sim_.faults().Inject({SimOp::kRegDelete, 1, true});
  DeleteKeyTree(sim_.registry(), RootFromSelector(0), "Software\\Acme\\Tool");
  EXPECT_TRUE(HasKey(RegRoot::kCurrentUser, "Software\\Acme\\Tool\\A\\B"));
  EXPECT_TRUE(HasKey(RegRoot::kCurrentUser, "Software\\Acme\\Tool\\C"));
  EXPECT_EQ(sim_.registry().OpenHandles(), 0u);
}

TEST_F(Removal, ListSubkeysInEnumerationOrder) {
  // Created as beta, Alpha, gamma but expected as Alpha, beta, gamma, so the order is that of the
  // registry and not of creation. Alpha\x must not appear: only direct children are listed.
  for (const char* k : {"Root\\beta", "Root\\Alpha\\x", "Root\\gamma"}) MakeKey(RegRoot::kCurrentUser, k);
  RegKey key = sim_.registry().OpenRead(RegRoot::kCurrentUser, "Root");
  // A name already in the list shows that the call replaces the contents and does not append to
  // them.
  std::vector<std::string> names = {"left over"};
  EXPECT_TRUE(ListSubkeys(sim_.registry(), key, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  sim_.registry().Close(key);

  // A closed handle cannot be queried: false, and the list is empty.
  EXPECT_FALSE(ListSubkeys(sim_.registry(), key, &names));
  // The list still held three names from the first call, so being empty proves that a failed query
  // clears it as well.
  EXPECT_TRUE(names.empty());
}

// --- RemoveEmptyFolderTree and RemoveEmptyFolders ------------------------

TEST_F(Removal, FolderHoldingOnlyAnEmptyFolderGoesInTwoPasses) {
  const std::string f = "C:\\Work\\Outer";
  sim_.files().PutFolder(f + "\\Inner");

  // RemoveEmptyFolderTree makes a single pass. Inner is empty and goes, but Outer was listed while
  // Inner was still in it, so it stays for a later pass.
  EXPECT_TRUE(RemoveEmptyFolderTree(app_, f));
  EXPECT_FALSE(Exists(f + "\\Inner"));
  EXPECT_TRUE(Exists(f));  // it had an entry when it was listed

  // One level deeper than before. A single pass would leave the top folder standing, as just
  // shown, so RemoveEmptyFolders has to go on until Outer itself is gone, yet must stop short of
  // its parent.
  sim_.files().PutFolder(f + "\\Inner\\Deeper");
  EXPECT_TRUE(RemoveEmptyFolders(app_, f));
  EXPECT_FALSE(Exists(f));
  EXPECT_TRUE(Exists("C:\\Work"));
}

TEST_F(Removal, FoldersOnTheWayToAFileStayAndNoFileIsDeleted) {
  const std::string f = kOwnFolder;
  sim_.files().PutFile(f + "data\\user\\notes.txt", "mine");
  // A hidden file is a file like the others here: it must survive, and it counts as content of its
  // folder.
  sim_.files().PutFile(f + "data\\hidden.txt", "x");
  sim_.files().SetAttributes(f + "data\\hidden.txt", kAttrHidden);
  // Chains of folders with no file at the end: the whole chain has to go, not just its last
  // folder.
  sim_.files().PutFolder(f + "data\\empty\\a\\b");
  sim_.files().PutFolder(f + "bin\\plugins\\x");
  sim_.files().PutFolder(f + "docs");

  // True although folders remain: the result tells that the walk went through, not that the folder
  // is gone.
  EXPECT_TRUE(RemoveEmptyFolders(app_, f));

  for (const char* kept : {"data\\user\\notes.txt", "data\\user", "data\\hidden.txt", "uninstall.exe"})
    EXPECT_TRUE(Exists(f + kept)) << kept;
  for (const char* gone : {"data\\empty", "bin", "docs"}) EXPECT_FALSE(Exists(f + gone)) << gone;
  // The fixture's uninstall.exe lies in it, so the top folder is not empty.
  EXPECT_TRUE(Exists(f));
}

TEST_F(Removal, EmptyFolderWithAnyOtherAttributeStays) {
  const std::string f = "C:\\Work\\";
  struct Case {
    const char* name;
    uint32_t attributes;
  } cases[] = {
      {"hidden", kAttrHidden}, {"readonly", kAttrReadOnly}, {"system", kAttrSystem}, {"archive", kAttrArchive},
  };
  for (const Case& c : cases) {
    // Each marked folder gets an ordinary subfolder, which would be removed if the walk went
    // inside.
    sim_.files().PutFolder(f + c.name + "\\inner");
    sim_.files().SetAttributes(f + c.name, c.attributes);
  }
  // The counterpart without an extra attribute. Without it, a call that removed nothing at all
  // would pass this test.
  sim_.files().PutFolder(f + "plain");

  RemoveEmptyFolders(app_, f);
  for (const Case& c : cases) {
    EXPECT_TRUE(Exists(f + c.name)) << c.name;
    // Not entered at all: its plain subfolder stays too.
    EXPECT_TRUE(Exists(f + c.name + "\\inner")) << c.name;
  }
  EXPECT_FALSE(Exists(f + "plain"));
}

TEST_F(Removal, CurrentDirectoryIsRestored) {
  sim_.files().PutFolder("C:\\Elsewhere");
  sim_.files().PutFolder("C:\\Work\\a\\b");
  // The walk changes the process's current directory as it goes. The start lies outside C:\Work,
  // so it still exists when the walk wants to return to it.
  ASSERT_TRUE(sim_.files().SetCurrentDirectory("C:\\Elsewhere"));
  EXPECT_TRUE(RemoveEmptyFolders(app_, "C:\\Work"));
  EXPECT_FALSE(Exists("C:\\Work"));
  EXPECT_EQ(sim_.files().CurrentDirectory(), "C:\\Elsewhere");
}

// For the folder the caller names, failing to enter is fatal: one message box and the end of the
// program. A subfolder that refuses is merely skipped, as a later test shows.
TEST_F(Removal, FolderThatCannotBeEnteredEndsTheProgramNamingIt) {
  EXPECT_FALSE(RemoveEmptyFolders(app_, "C:\\Missing\\Folder"));
  EXPECT_TRUE(sim_.process().Ended());
  // An ASSERT, because the next line reads element 0.
  ASSERT_EQ(sim_.ui().MessageBoxes().size(), 1u);
  const std::string& text = sim_.ui().MessageBoxes()[0].text;
  EXPECT_NE(text.find("C:\\Missing\\Folder"), std::string::npos) << text;
  // The second line is the system's reason.
  size_t cut = text.find("\r\n");
  ASSERT_NE(cut, std::string::npos) << text;
  // `cut + 2` steps over the two characters of the line break, so at least one character of the
  // reason has to follow.
  EXPECT_GT(text.size(), cut + 2) << text;
}

TEST_F(Removal, SubfolderThatCannotBeEnteredIsSkippedWithALogLine) {
  sim_.files().PutFolder("C:\\Work\\a\\b");
  sim_.files().PutFolder("C:\\Work\\c");
  sim_.files().PutFile("C:\\Work\\keep.txt", "kept");
  // Calls: enter Work, enter a (refused), then the rest of the pass.
  sim_.faults().Inject({SimOp::kChangeFolder, 2, false, SimError::kAccessDenied});
  RemoveEmptyFolderTree(app_, "C:\\Work");
  EXPECT_FALSE(sim_.process().Ended());
  EXPECT_TRUE(sim_.ui().MessageBoxes().empty());
  EXPECT_NE(sim_.ui().LogText().find("cannot enter,skip folder C:\\Work\\a\r\n"), std::string::npos)
      << sim_.ui().LogText();
  // b shows that a was not entered, and the missing c shows that the walk went on to the next
  // sibling.
  EXPECT_TRUE(Exists("C:\\Work\\a\\b"));
  EXPECT_FALSE(Exists("C:\\Work\\c"));
}

TEST_F(Removal, RemembersDirectoryThatCannotBeRestoredEndsTheProgram) {
  sim_.files().PutFolder("C:\\Elsewhere");
  // Exactly one empty subfolder: a second one would add folder changes and move the restore away
  // from call 4.
  sim_.files().PutFolder("C:\\Work\\a");
  ASSERT_TRUE(sim_.files().SetCurrentDirectory("C:\\Elsewhere"));
  // Calls: enter Work, enter a, back to Work out of the empty a, restore to
  // Elsewhere.
  sim_.faults().Inject({SimOp::kChangeFolder, 4, false, SimError::kAccessDenied});
  EXPECT_FALSE(RemoveEmptyFolderTree(app_, "C:\\Work"));
  EXPECT_TRUE(sim_.process().Ended());
  ASSERT_EQ(sim_.ui().MessageBoxes().size(), 1u);
  EXPECT_NE(sim_.ui().MessageBoxes()[0].text.find("C:\\Elsewhere"), std::string::npos);
  EXPECT_FALSE(Exists("C:\\Work\\a"));  // done before the failure
}

// Failing to list the top folder gives false but lets the program live, unlike failing to enter
// it. By then the walk has already changed directory, so it must still go back on this path.
TEST_F(Removal, FolderThatCannotBeListedIsReportedAndLeft) {
  sim_.files().PutFolder("C:\\Work\\a");
  sim_.files().PutFolder("C:\\Elsewhere");
  ASSERT_TRUE(sim_.files().SetCurrentDirectory("C:\\Elsewhere"));
  sim_.faults().Inject({SimOp::kListFolder, 1, true});
  EXPECT_FALSE(RemoveEmptyFolders(app_, "C:\\Work"));
  EXPECT_FALSE(sim_.process().Ended());
  EXPECT_TRUE(Exists("C:\\Work\\a"));
  EXPECT_EQ(sim_.files().CurrentDirectory(), "C:\\Elsewhere");
}

TEST_F(Removal, SubfolderThatCannotBeListedGoesWhenEmpty) {
  sim_.files().PutFolder("C:\\Work\\a");
  sim_.files().PutFile("C:\\Work\\b\\user.txt", "mine");
  // Work's own listing is the first. With a's listing refused, a is still removed, since it really
  // is empty. With b's refused, b may look empty too, but Windows does not remove a folder that
  // holds something, so user.txt survives.
  for (int listing : {2, 3}) {  // a's listing, then b's
    sim_.faults().Inject({SimOp::kListFolder, listing, false});
    EXPECT_TRUE(RemoveEmptyFolderTree(app_, "C:\\Work")) << listing;
    EXPECT_FALSE(Exists("C:\\Work\\a")) << listing;
    EXPECT_TRUE(Exists("C:\\Work\\b\\user.txt")) << listing;
    EXPECT_FALSE(sim_.process().Ended()) << listing;
    // The first round removed a; the second round needs it again for the same order of listings.
    sim_.files().PutFolder("C:\\Work\\a");
  }
}

// --- DeleteExtraFile ----------------------------------------------------

TEST_F(Removal, BaseSelectorPicksTheFolder) {
  const std::string windows = "C:\\WINDOWS\\", system = "C:\\WINDOWS\\system32\\";
  // Only 2 and 3 lead away from the program's own folder. Selector 4 falls back here, whereas for
  // registry roots it has a meaning of its own.
  struct Case {
    uint8_t selector;
    std::string folder;
  } cases[] = {{0, kOwnFolder}, {1, kOwnFolder}, {2, windows}, {3, system},
               {4, kOwnFolder}, {5, kOwnFolder}, {7, kOwnFolder}};
  for (const Case& c : cases) {
    // The file is put in all three folders, so that a delete in the wrong place is seen as well as
    // a missing one: exactly one copy may go.
    for (const std::string& f : {std::string(kOwnFolder), windows, system}) sim_.files().PutFile(f + "extra.ini", "x");
    sim_.ui().LogClear();
    DeleteExtraFile(app_, c.selector, "extra.ini");
    for (const std::string& f : {std::string(kOwnFolder), windows, system})
      EXPECT_EQ(Exists(f + "extra.ini"), f != c.folder) << int(c.selector) << " " << f;
    EXPECT_EQ(sim_.ui().LogText(), "deleted file " + c.folder + "extra.ini\r\n") << int(c.selector);
  }
}

TEST_F(Removal, ExtraFileMissingOrAFolderIsSkippedSilently) {
  // A folder bearing the name of the file to delete: it must be neither removed nor logged, just
  // like a file that does not exist.
  sim_.files().PutFolder(std::string(kOwnFolder) + "cache.dat");
  DeleteExtraFile(app_, 0, "cache.dat");
  DeleteExtraFile(app_, 3, "nothing.dll");
  EXPECT_TRUE(Exists(std::string(kOwnFolder) + "cache.dat"));
  EXPECT_EQ(sim_.ui().LogText(), "");
}

TEST_F(Removal, ExtraFileThatCannotBeDeletedSaysSo) {
  const std::string path = std::string(kOwnFolder) + "settings.ini";
  sim_.files().PutFile(path, "x");
  sim_.files().SetAttributes(path, kAttrReadOnly);  // attributes are not cleared
  DeleteExtraFile(app_, 0, "settings.ini");
  EXPECT_TRUE(Exists(path));
  // The "deleted file" line appears whether or not the delete works; a failure adds the second
  // line after it. Anyone reading the log has to look for "failed".
  EXPECT_EQ(sim_.ui().LogText(), "deleted file " + path + "\r\n" + path + " failed\r\n");

  const std::string used = std::string(kOwnFolder) + "in use.log";
  sim_.files().PutFile(used, "x");
  // The holder shares reading only. Windows refuses to delete a file that is open without delete
  // sharing, so this stands for a file in use by another program.
  int hold = sim_.files().HoldOpen(used, SimFiles::kAccessRead, SimFiles::kAccessRead);
  ASSERT_NE(hold, 0);
  sim_.ui().LogClear();
  DeleteExtraFile(app_, 0, "in use.log");
  EXPECT_TRUE(Exists(used));
  EXPECT_EQ(sim_.ui().LogText(), "deleted file " + used + "\r\n" + used + " failed\r\n");
  sim_.files().ReleaseHold(hold);
}

// --- ScheduleSelfDelete -------------------------------------------------

TEST_F(Removal, BatchFileTextQuotesThePath) {
  // Windows does not delete the file of a running program, so the batch file tries again until the
  // program has ended and its file is gone. Only then does it reach the last line, where %0 is the
  // batch file itself.
  EXPECT_EQ(SelfDeleteBatchText("C:\\Program Files\\My App\\uninstall.exe"),
            ":try\r\n"
            "del \"C:\\Program Files\\My App\\uninstall.exe\"\r\n"
            "if exist \"C:\\Program Files\\My App\\uninstall.exe\" goto try\r\n"
            "del %0\r\n");
  // 8-bit characters pass unchanged.
  EXPECT_EQ(SelfDeleteBatchText("D:\\\xb3\xcc\xd0\xf2\\u.exe"),
            ":try\r\ndel \"D:\\\xb3\xcc\xd0\xf2\\u.exe\"\r\nif exist \"D:\\\xb3\xcc\xd0\xf2\\u.exe\" goto try\r\ndel %0\r\n");
}

// A single "%" would let the command processor put in a variable or an argument: %PATH% or %1 in a
// folder name would turn the path into a different one.
TEST_F(Removal, BatchFileTextDoublesEveryPercentOfThePath) {
  // Folder names a user can make; the command processor reads each "%%" as
  // one "%", and nothing else of them is special between quotes.
  struct Case {
    // `folder` is the name on disk and `written` the same name as it must stand in the batch file.
    // Three "%" become six; the last case has none and must come out unchanged, with its other
    // special characters as they are.
    const char* folder;
    const char* written;
  } cases[] = {
      {"C:\\Apps\\50% off", "C:\\Apps\\50%% off"},
      {"C:\\Apps\\pct%1x", "C:\\Apps\\pct%%1x"},
      {"C:\\Apps\\q%0&md pwned&x", "C:\\Apps\\q%%0&md pwned&x"},
      {"C:\\Apps\\%%%", "C:\\Apps\\%%%%%%"},
      {"C:\\%PATH%\\%", "C:\\%%PATH%%\\%%"},
      {"C:\\Apps\\a!b^c&d(e)f'g,h;i=j k", "C:\\Apps\\a!b^c&d(e)f'g,h;i=j k"},
  };
  for (const Case& c : cases) {
    const std::string p = std::string("\"") + c.written + "\\uninstall.exe\"";
    // Wine expands what "%0" stands for once more: with a "%" in the folder
    // the batch file is named outright, its "%" doubled too.
    const bool percent = std::string(c.folder).find('%') != std::string::npos;
    // For "C:\Apps\50% off" the last line becomes del "C:\Apps\50%% off\del.bat"; for a folder
    // without "%" it stays del %0.
    const std::string itself = percent ? std::string("\"") + c.written + "\\del.bat\"" : "%0";
    EXPECT_EQ(SelfDeleteBatchText(std::string(c.folder) + "\\uninstall.exe"),
              ":try\r\ndel " + p + "\r\nif exist " + p + " goto try\r\ndel " + itself + "\r\n")
        << c.folder;
  }
}

TEST_F(Removal, SelfDeleteWritesOverAnOldBatchFileAndStartsItHiddenAndQuoted) {
  const std::string batch = std::string(kOwnFolder) + "del.bat";
  // Longer than the new text, so that writing over it without cutting the file would leave an old
  // tail behind and fail the comparison below.
  sim_.files().PutFile(batch, "an older and much longer batch file\r\n\r\n\r\n\r\n\r\n");
  // A program named like the folder's first word must not be what starts.
  sim_.files().PutFile("C:\\Program.exe", "MZ");

  ScheduleSelfDelete(app_);

  std::string text;
  ASSERT_TRUE(sim_.files().GetFile(batch, &text));
  EXPECT_EQ(text, SelfDeleteBatchText(kOwnPath));
  ASSERT_EQ(sim_.shell().Starts().size(), 1u);
  const SimStart& start = sim_.shell().Starts()[0];
  EXPECT_TRUE(start.hidden_idle);
  // Unquoted, the command line would be cut at its first space, and Windows would try
  // C:\Program.exe before the batch file.
  EXPECT_EQ(start.command_line, "\"" + batch + "\"");
  EXPECT_TRUE(start.started);
  EXPECT_EQ(start.program, batch);
  // Starting the batch file does not end the program; the batch file's loop covers the time until
  // it does.
  EXPECT_FALSE(sim_.process().Ended());
  EXPECT_TRUE(sim_.ui().MessageBoxes().empty());
}

// Windows 1252 and OEM 437 for three characters: "é" is in both, "€" only
// in 1252 and comes out as the default character.
class WesternPages final : public Text {
 public:
  // Only 1252 to 437 counts as the way out; any other pair is treated as the way back. "?" is not
  // turned back, so "\xe9\x80" becomes "\x82?" and returns as "\xe9?", which makes the lost
  // character visible to a comparison.
  std::string ConvertCodePage(const std::string& text, unsigned from, unsigned to) override {
    const bool to_oem = from == 1252 && to == 437;
    // `in` and `out` run in parallel: the character at an index of `in` is replaced by the one at
    // the same index of `out`.
    const std::string in = to_oem ? "\xe9\x80" : "\x82", out = to_oem ? "\x82?" : "\xe9";
    std::string r = text;
    for (char& c : r)
      if (in.find(c) != std::string::npos) c = out[in.find(c)];
    return r;
  }
  std::string MapScript(const std::string& text, bool) override { return text; }
  std::string LocalDateTime() override { return std::string(); }
  unsigned AnsiCodePage() override { return 1252; }
  unsigned OemCodePage() override { return 437; }
};

TEST_F(Removal, BatchFileNamesThePathInTheOemCodePageWhenEveryCharacterIsThere) {
  // Both settings live outside the fixture, so they are put back at the end; otherwise later tests
  // would run with 1252.
  SetSimAnsiCodePage(1252);
  SetNameCodePage(1252);
  struct Case {
    // The conversion is all or nothing. "\xe9" alone is written as "\x82", but next to "\x80",
    // which 437 lacks, the whole path stays as it was, "\xe9" included.
    const char* folder;
    const char* written;
  } cases[] = {
      {"C:\\Caf\xe9", "C:\\Caf\x82"},
      // No "€" in 437: a look-alike would name another file.
      {"C:\\Caf\xe9 \x80", "C:\\Caf\xe9 \x80"},
      {"C:\\Plain", "C:\\Plain"},
  };
  for (const Case& c : cases) {
    testing::TempDir root;
    SimPlatform sim(root.path().string());
    WesternPages pages;
    Platform& p = sim.platform();
    // The parts of the simulated platform are reused, with only the text part exchanged for
    // `pages`. `pages` is declared before `app` and so outlives it.
    Platform platform{p.files, p.registry, p.shell, pages, p.ui, p.process, {}};
    const std::string own = std::string(c.folder) + "\\uninstall.exe";
    sim.files().PutFolder(c.folder);
    sim.files().PutFile(own, "MZ");
    sim.files().SetOwnPath(own);
    App app(platform);
    ScheduleSelfDelete(app);
    std::string text;
    // Only the text inside is converted; the batch file itself is looked up under the folder's
    // original name.
    ASSERT_TRUE(sim.files().GetFile(std::string(c.folder) + "\\del.bat", &text)) << c.folder;
    EXPECT_EQ(text, SelfDeleteBatchText(std::string(c.written) + "\\uninstall.exe", 437)) << c.folder;
  }
  SetSimAnsiCodePage(kSimAnsiCodePage);
  SetNameCodePage(kSimAnsiCodePage);
}

TEST_F(Removal, BatchFileThatCannotBeWrittenEndsTheProgram) {
  // Opening and writing fail in separate rounds, each on a machine of its own, because the first
  // failure has already ended the process.
  for (SimOp op : {SimOp::kOpen, SimOp::kWrite}) {
    testing::TempDir folder;
    SimPlatform sim(folder.path().string());
    sim.files().PutFile(kOwnPath, "MZ");
    sim.files().SetOwnPath(kOwnPath);
    App app(sim.platform());
    sim.faults().Inject({op, 1, false, SimError::kDiskFull});
    ScheduleSelfDelete(app);
    EXPECT_TRUE(sim.process().Ended());
    ASSERT_EQ(sim.ui().MessageBoxes().size(), 1u);
    EXPECT_NE(sim.ui().MessageBoxes()[0].text.find(std::string(kOwnFolder) + "del.bat"), std::string::npos);
    EXPECT_NE(sim.ui().MessageBoxes()[0].text.find(SimErrorText(SimError::kDiskFull)), std::string::npos);
    // A batch file that is missing or incomplete must not be started.
    EXPECT_TRUE(sim.shell().Starts().empty());
  }
}

// Unlike a failed write, a failed start is not reported and does not end the program. The batch
// file stays beside the program, which is still there because nothing ran to delete it.
TEST_F(Removal, BatchFileThatCannotBeStartedIsLeftSilently) {
  sim_.faults().Inject({SimOp::kProcessStart, 1, false});
  ScheduleSelfDelete(app_);
  EXPECT_FALSE(sim_.process().Ended());
  EXPECT_TRUE(sim_.ui().MessageBoxes().empty());
  EXPECT_TRUE(Exists(std::string(kOwnFolder) + "del.bat"));
  EXPECT_TRUE(Exists(kOwnPath));
}

}  // namespace
}  // namespace tessel
