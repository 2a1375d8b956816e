// Shortcuts on the simulated machine: the compare-and-write rule with both
// columns of log texts, the desktop shortcut and the program groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile_names.h"
#include "platform/sim/sim_report.h"
#include "tail/shortcuts.h"
#include "test_support.h"

namespace tessel {
namespace {

using Strings = std::vector<std::string>;

// The closing backslash matters: a link's target is this folder with the recipe's relative path
// put straight after it, which gives kTool for "bin\\tool.exe".
constexpr const char* kFolder = "C:\\Program Files\\Acme Tool\\";
constexpr const char* kTool = "C:\\Program Files\\Acme Tool\\bin\\tool.exe";
constexpr const char* kDesktop = "C:\\Users\\user\\Desktop";
constexpr const char* kStartMenu = "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
constexpr const char* kPrograms =
    "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

using testing::File;
using testing::Lines;

// Each field besides the target differs from what IsPlainLinkTo accepts. A rewrite that kept an
// old argument, description or icon would therefore be noticed.
Shortcut Link(const std::string& path) {
  Shortcut link;
  link.path = path;
  link.arguments = "-old";
  link.working_folder = "C:\\";
  link.description = "an older link";
  link.icon_path = path;
  link.icon_index = 3;
  return link;
}

// What every shortcut the install writes holds besides its target.
::testing::AssertionResult IsPlainLinkTo(SimFiles& files, const std::string& file,
                                         const std::string& target) {
  std::string bytes;
  Shortcut link;
  if (!files.GetFile(file, &bytes)) return ::testing::AssertionFailure() << file << " is missing";
  if (!SimShell::DecodeShortcut(bytes, &link))
    return ::testing::AssertionFailure() << file << " is not a shortcut";
  // The target is compared exactly, case included, so this check suits links that were just
  // written and not ones left alone under another spelling. The icon index of a written link is 1,
  // not 0.
  if (link.path != target || !link.arguments.empty() || !link.working_folder.empty() ||
      !link.description.empty() || !link.icon_path.empty() || link.icon_index != 1)
    return ::testing::AssertionFailure() << file << " holds " << SimShell::EncodeShortcut(link);
  return ::testing::AssertionSuccess();
}

// A test builds a recipe from an InstallTail, installs it on the simulated machine and compares
// TailLines with the expected log. Calling Install twice in one test keeps the disk between the
// runs, while FreshMachine starts over.
class ShortcutsTest : public testing::MachineTest {
 protected:
  // The two files give the shortcuts real targets. Their log lines start with the install folder,
  // which is how TailLines tells them from the lines of the tail.
  static PackageSpec Recipe(const InstallTail& tail) {
    PackageSpec recipe;
    recipe.integrity_flag = 0;
    recipe.files = {File("bin\\tool.exe", "MZ tool"), File("readme.txt", "hello\r\n")};
    recipe.tail = tail;
    return recipe;
  }
  static ShortcutRecord Record(const std::string& name, const std::string& target) {
    ShortcutRecord r;
    r.name = name;
    r.target = target;
    return r;
  }
  // Fills only the desktop part, so a test that wants a program group sets tail.group on the
  // result.
  static InstallTail Desktop(const std::string& name, const std::string& target) {
    InstallTail tail;
    tail.desktop.present = true;
    tail.desktop.shortcut = Record(name, target);
    return tail;
  }

  // A new process of the package on the same machine, with its window as built.
  App& Install(const PackageSpec& recipe, const std::string& folder = kFolder) {
    return m().InstallInto(testing::MakePackage(recipe), folder);
  }

  // The lines between the file loop (whose lines start with the install
  // folder) and the uninstaller.
  Strings TailLines() {
    // Taken from the window and not from kFolder, so that an install into another folder is cut at
    // the right place too.
    std::string folder = m().ui().GetText(Control::kFolderEdit);
    Strings lines = Lines(m().ui().LogText());
    Strings out;
    // The first two lines come before the file loop and are passed over unseen. After them, lines
    // are skipped for as long as they start with the install folder; shortcut lines start with the
    // desktop or menu path and so end the skipping.
    size_t i = 2;
    while (i < lines.size() && lines[i].compare(0, folder.size(), folder) == 0) ++i;
    for (; i < lines.size(); ++i) {
      // If the program ended before it reached the uninstaller, this line is absent and the rest
      // of the log is returned.
      if (lines[i] == "create uninstall app") break;
      out.push_back(lines[i]);
    }
    return out;
  }
};

TEST_F(ShortcutsTest, PlaceShortcutWritesOnlyWhatDiffersAndSaysWhich) {
  // The four states a shortcut file can be in before the call. Whether the target is the same
  // decides between skipping and rewriting, and a file that can't be decoded is treated as one to
  // rewrite.
  enum class Before { kNothing, kSameTargetOtherCase, kOtherTarget, kNotAShortcut };
  struct Case {
    Before before;
    bool save_fails;
    const char* desktop_text;  // appended to the shortcut file's path
    const char* group_text;
    // False both for a link that was skipped and for a save that failed; the checks at the end of
    // the loop then expect the old state.
    bool written;
  };
  const Case cases[] = {
      {Before::kNothing, false, "  newcreate ", " new created", true},
      {Before::kOtherTarget, false, "  link is not same ,rewrite ", " link is not same,rewrite", true},
      {Before::kSameTargetOtherCase, false, "  link is  same ,skip write ", " link is same,skip write", false},
      {Before::kNotAShortcut, false, "  link is bad,rewrite ", " link is bad,rewrite", true},
      // A save that fails is never logged as written; a link left alone is
      // not saved at all, so it cannot fail.
      {Before::kNothing, true, " failed", " failed", false},
      {Before::kOtherTarget, true, " failed", " failed", false},
      {Before::kSameTargetOtherCase, true, "  link is  same ,skip write ", " link is same,skip write", false},
      {Before::kNotAShortcut, true, " failed", " failed", false},
  };
  const std::string file = "C:\\Links\\Acme Tool.lnk";
  for (const Case& c : cases) {
    // Both columns run through the same cases because they must differ in wording only, never in
    // what happens to the file.
    for (bool desktop : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "case " << (&c - cases) << (desktop ? " desktop" : " group"));
      // Without a new machine, the link or the injected fault of one run would still be there in
      // the next.
      FreshMachine();
      App& app = m().Start(testing::MakePackage(Recipe(InstallTail{})));
      ASSERT_TRUE(files().PutFolder("C:\\Links"));
      std::string old_bytes;
      switch (c.before) {
        case Before::kNothing: break;
        case Before::kSameTargetOtherCase:
          // Only the letter case of the target differs, but the arguments, icon and description
          // are those of an older link. The expected skip shows that the target alone is compared
          // and that a user's changes to the other fields survive.
          old_bytes = SimShell::EncodeShortcut(Link("c:\\program files\\ACME TOOL\\bin\\Tool.EXE"));
          break;
        case Before::kOtherTarget: old_bytes = SimShell::EncodeShortcut(Link("C:\\Other\\tool.exe")); break;
        case Before::kNotAShortcut: old_bytes = "just some text"; break;
      }
      if (c.before != Before::kNothing) ASSERT_TRUE(files().PutFile(file, old_bytes));
      // The fault goes in after the old file was put in place, and it strikes the shortcut save
      // only. The skip case never reaches a save, so the same fault leaves it unchanged.
      if (c.save_fails) {
        SimFault fault;
        fault.op = SimOp::kShortcutSave;
        m().sim().faults().Inject(fault);
      }
      // Starting the program may have logged lines of its own; with them gone, the whole log can
      // be compared with one expected line.
      m().ui().LogClear();
      PlaceShortcut(app, file, kTool, desktop ? kDesktopShortcutTexts : kGroupShortcutTexts);
      EXPECT_EQ(m().ui().LogText(), file + (desktop ? c.desktop_text : c.group_text) + "\r\n");
      // Three outcomes are checked: a written link is plain and has lost the old fields, an
      // existing file that was not written keeps its bytes, and a failed save onto nothing leaves
      // no file behind.
      if (c.written) {
        EXPECT_TRUE(IsPlainLinkTo(files(), file, kTool));
      } else if (c.before != Before::kNothing) {
        std::string bytes;
        ASSERT_TRUE(files().GetFile(file, &bytes));
        EXPECT_EQ(bytes, old_bytes);
      } else {
        EXPECT_FALSE(files().FileExists(file));
      }
    }
  }
}

TEST_F(ShortcutsTest, DesktopAndProgramGroupThenTheSameInstallAgain) {
  InstallTail tail = Desktop("Acme Tool", "bin\\tool.exe");
  // Kind 1 puts the group in the Programs folder, so its links are expected below kPrograms.
  tail.group.kind = 1;
  tail.group.name = "Acme";
  tail.group.shortcuts = {Record("Acme Tool", "bin\\tool.exe"), Record("Read me", "readme.txt")};
  Install(Recipe(tail));
  const std::string desktop_link = std::string(kDesktop) + "\\Acme Tool.lnk";
  const std::string group = std::string(kPrograms) + "\\Acme";
  // The order is part of the check: the desktop link comes first, then the group's own line, then
  // its links in the recipe's order.
  EXPECT_EQ(TailLines(), (Strings{desktop_link + "  newcreate ", "create program group name Acme",
                                  group + "\\Acme Tool.lnk new created",
                                  group + "\\Read me.lnk new created"}));
  EXPECT_TRUE(IsPlainLinkTo(files(), desktop_link, kTool));
  EXPECT_TRUE(IsPlainLinkTo(files(), group + "\\Acme Tool.lnk", kTool));
  EXPECT_TRUE(IsPlainLinkTo(files(), group + "\\Read me.lnk", std::string(kFolder) + "readme.txt"));

  // The log could claim a skip that did not happen, so the number of saves is compared across the
  // second install as well.
  size_t saves = m().sim().shell().ShortcutSaves().size();
  Install(Recipe(tail));
  EXPECT_EQ(TailLines(), (Strings{desktop_link + "  link is  same ,skip write ",
                                  "create program group name Acme",
                                  group + "\\Acme Tool.lnk link is same,skip write",
                                  group + "\\Read me.lnk link is same,skip write"}));
  EXPECT_EQ(m().sim().shell().ShortcutSaves().size(), saves);
}

TEST_F(ShortcutsTest, HostileNamesWriteNoLinkOutsideTheirFolder) {
  // Where the ways out lead: a link beside Windows, a group folder below it.
  const std::string victim_link = "C:\\Windows\\victim.lnk";
  const std::string victim_group_link = "C:\\Windows\\victim\\Good.lnk";
  const std::string group = std::string(kPrograms) + "\\Acme";
  // The names try to climb out of their folder to Windows\\victim, and the device names are added
  // because Windows does not treat them as ordinary files.
  std::vector<std::string> names = testing::ClimbingNames("Windows\\victim");
  for (const std::string& device : testing::DeviceNames()) names.push_back(device);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A bad desktop or link name skips that shortcut.
    FreshMachine();
    ASSERT_TRUE(files().PutFile(victim_link, "victim"));
    // Made before the snapshot, so the desktop folder itself does not count as a change.
    ASSERT_TRUE(files().PutFolder(kDesktop));
    InstallTail tail = Desktop(name, "bin\\tool.exe");
    tail.group.kind = 1;
    tail.group.name = "Acme";
    // A good name follows the bad one to show that a refusal skips one link and the rest of the
    // group goes on.
    tail.group.shortcuts = {Record(name, "bin\\tool.exe"), Record("Good", "bin\\tool.exe")};
    SimSnapshot before = m().sim().Snapshot();
    Install(Recipe(tail));
    EXPECT_EQ(TailLines(), (Strings{"unsafe path,skip link " + name, "create program group name Acme",
                                    "unsafe path,skip link " + name, group + "\\Good.lnk new created"}));
    EXPECT_EQ(testing::Contents(files(), victim_link), "victim");
    EXPECT_TRUE(IsPlainLinkTo(files(), group + "\\Good.lnk", kTool));
    // What remains after leaving out the install folder, the group and the package itself must be
    // empty. The desktop is not among the exceptions, so a link that landed there under an altered
    // name would show up.
    EXPECT_EQ(testing::ChangedOutside(DiffSnapshots(before, m().sim().Snapshot()), {kFolder, group, "C:\\setup.exe"}), Strings{});

    // A bad group name skips the whole group.
    FreshMachine();
    ASSERT_TRUE(files().PutFile(victim_group_link, "victim"));
    // Starts from an empty tail so that the bad desktop name of the first half adds no line of its
    // own.
    tail = InstallTail{};
    tail.group.kind = 2;
    tail.group.name = name;
    tail.group.shortcuts = {Record("Good", "bin\\tool.exe")};
    before = m().sim().Snapshot();
    Install(Recipe(tail));
    // The refusal stands in place of the group's line, and no line follows for the good link,
    // because a group without a folder has nowhere to put it.
    EXPECT_EQ(TailLines(), Strings{"unsafe path,skip link " + name});
    EXPECT_EQ(testing::Contents(files(), victim_group_link), "victim");
    EXPECT_EQ(testing::ChangedOutside(DiffSnapshots(before, m().sim().Snapshot()), {kFolder, "C:\\setup.exe"}), Strings{});
  }
}

TEST_F(ShortcutsTest, InstallIntoAnotherFolderRewritesTheLinks) {
  InstallTail tail = Desktop("Acme Tool", "bin\\tool.exe");
  tail.group.kind = 2;
  tail.group.name = "Acme";
  tail.group.shortcuts = {Record("Acme Tool", "bin\\tool.exe")};
  Install(Recipe(tail));
  // The second install finds the links of the first, whose targets lie below Program Files. The
  // names and the menu are unchanged, so only the new folder makes the targets differ.
  Install(Recipe(tail), "C:\\Tools\\");
  const std::string desktop_link = std::string(kDesktop) + "\\Acme Tool.lnk";
  const std::string group = std::string(kStartMenu) + "\\Acme";
  EXPECT_EQ(TailLines(), (Strings{desktop_link + "  link is not same ,rewrite ",
                                  "create program group name Acme",
                                  group + "\\Acme Tool.lnk link is not same,rewrite"}));
  EXPECT_TRUE(IsPlainLinkTo(files(), group + "\\Acme Tool.lnk", "C:\\Tools\\bin\\tool.exe"));
}

TEST_F(ShortcutsTest, GroupKindDecidesTheMenuOrNoGroupAtAll) {
  struct Case {
    uint8_t kind;
    int shortcuts;
    const char* folder;  // where the group goes; null: nowhere
  };
  // Kind 2 with no shortcuts still makes and logs the group folder. Kinds 0 and 3 have a shortcut
  // on offer and must place nothing.
  const Case cases[] = {
      {1, 1, kPrograms}, {2, 1, kStartMenu}, {2, 0, kStartMenu}, {0, 1, nullptr}, {3, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << ", " << c.shortcuts << " shortcuts");
    FreshMachine();
    InstallTail tail;
    tail.group.kind = c.kind;
    tail.group.name = "Acme";
    if (c.shortcuts) tail.group.shortcuts = {Record("Tool", "bin\\tool.exe")};
    PackageSpec recipe = Recipe(tail);
    if (c.kind != 1 && c.kind != 2) {
      // Bytes that would read as a group name and a shortcut, after a kind
      // that announces none.
      std::string group;
      ASSERT_TRUE(EncodeScrambledString("Acme", &group));
      std::string link, target;
      ASSERT_TRUE(EncodeScrambledString("Tool", &link));
      ASSERT_TRUE(EncodeScrambledString("bin\\tool.exe", &target));
      bool ok = false;
      InstallTail before_group;
      // An empty tail is encoded to get the flag bytes that precede the group. The first 11 are
      // kept, and the kind with the 3 bytes after it is replaced by the bytes built here.
      std::string raw = EncodeTail(before_group, &ok);
      ASSERT_TRUE(ok);
      // Records a to i are all absent: 1 + 1 + 1 + 3 + 1 + 3 + 1 flag bytes, then the kind.
      ASSERT_EQ(raw.size(), 11u + 1 + 3);
      recipe.raw_tail = raw.substr(0, 11) + std::string(1, static_cast<char>(c.kind)) + group + "\x01" +
                      link + target;
    }
    Install(recipe);
    Strings lines = TailLines();
    if (c.folder) {
      std::string group = std::string(c.folder) + "\\Acme";
      Strings wanted = {"create program group name Acme"};
      if (c.shortcuts) wanted.push_back(group + "\\Tool.lnk new created");
      EXPECT_EQ(lines, wanted);
      EXPECT_TRUE(files().FolderExists(group));
    } else {
      EXPECT_EQ(lines, Strings{});
    }
    // Kind 2 is the Start menu itself, never its Programs folder.
    EXPECT_EQ(files().FolderExists(std::string(kPrograms) + "\\Acme"), c.folder == kPrograms);
    // This compares pointers, not texts. It works because the table holds the same constants, and
    // the null of a missing group equals neither.
    EXPECT_EQ(files().FolderExists(std::string(kStartMenu) + "\\Acme"), c.folder == kStartMenu);
    // The button shows that the install ran to its end, so the bytes after an unknown kind did not
    // stop it.
    EXPECT_EQ(m().ui().GetText(Control::kSetupButton), "exit");
  }
}

TEST_F(ShortcutsTest, ExistingGroupFolderIsReusedAndStillLogged) {
  // The file brings its folder into being, so the group's folder exists before the install runs.
  ASSERT_TRUE(files().PutFile(std::string(kPrograms) + "\\Acme\\notes.txt", "kept"));
  InstallTail tail;
  tail.group.kind = 1;
  tail.group.name = "Acme";
  tail.group.shortcuts = {Record("Tool", "bin\\tool.exe")};
  Install(Recipe(tail));
  EXPECT_EQ(TailLines(), (Strings{"create program group name Acme",
                                  std::string(kPrograms) + "\\Acme\\Tool.lnk new created"}));
  EXPECT_TRUE(files().FileExists(std::string(kPrograms) + "\\Acme\\notes.txt"));
}

TEST_F(ShortcutsTest, GroupFolderThatCannotBeCreatedEndsTheProgram) {
  // A file holds the group folder's name.
  ASSERT_TRUE(files().PutFile(std::string(kPrograms) + "\\Acme", "not a folder"));
  InstallTail tail = Desktop("Acme Tool", "bin\\tool.exe");
  tail.group.kind = 1;
  tail.group.name = "Acme";
  tail.group.shortcuts = {Record("Tool", "bin\\tool.exe")};
  App& app = Install(Recipe(tail));
  EXPECT_TRUE(app.Ended());
  // A group folder that can't be made is fatal, unlike a link that fails to save: the exit code is
  // not zero and one message box names the path.
  EXPECT_NE(m().sim().process().ExitCode(), 0);
  ASSERT_EQ(m().sim().ui().MessageBoxes().size(), 1u);
  EXPECT_NE(m().sim().ui().MessageBoxes()[0].text.find(std::string(kPrograms) + "\\Acme"), std::string::npos);
  // The desktop link was placed before the group was tried and is not taken back. The uninstaller
  // comes after the tail, so it is not written.
  EXPECT_EQ(TailLines(), (Strings{std::string(kDesktop) + "\\Acme Tool.lnk  newcreate "}));
  EXPECT_FALSE(files().FileExists(std::string(kFolder) + "uninstall.exe"));
}

// Without a known desktop or menu the paths would start at the root of the
// current drive; nothing is written there and the lines say so.
TEST_F(ShortcutsTest, UnknownSpecialFoldersPlaceNothing) {
  // With an empty folder the paths become "\\Acme Tool.lnk" and "\\Acme", which Windows would
  // resolve against the current drive.
  m().sim().shell().SetSpecialFolder(kDesktopFolder, "");
  m().sim().shell().SetSpecialFolder(kStartMenuFolder, "");
  InstallTail tail = Desktop("Acme Tool", "bin\\tool.exe");
  tail.group.kind = 2;
  tail.group.name = "Acme";
  tail.group.shortcuts = {Record("Tool", "bin\\tool.exe")};
  Install(Recipe(tail));
  // The group fails with one line and its link is not tried. The install then carries on to the
  // uninstaller, which is checked last.
  EXPECT_EQ(TailLines(), (Strings{"\\Acme Tool.lnk failed", "\\Acme failed"}));
  EXPECT_TRUE(m().sim().shell().ShortcutSaves().empty());
  EXPECT_FALSE(files().FolderExists("C:\\Acme"));
  EXPECT_TRUE(files().FileExists(std::string(kFolder) + "uninstall.exe"));
}

TEST_F(ShortcutsTest, SpecialFolderPathAsksTheShell) {
  App& app = m().Start(testing::MakePackage(Recipe(InstallTail{})));
  EXPECT_EQ(SpecialFolderPath(app, kDesktopFolder), kDesktop);
  EXPECT_EQ(SpecialFolderPath(app, kProgramsFolder), kPrograms);
  EXPECT_EQ(SpecialFolderPath(app, kStartMenuFolder), kStartMenu);
  // A number for which no folder is known gives an empty path, the same value that makes a
  // placement fail in the test above.
  EXPECT_EQ(SpecialFolderPath(app, static_cast<ShellFolder>(5)), "");
}

}  // namespace
}  // namespace tessel
