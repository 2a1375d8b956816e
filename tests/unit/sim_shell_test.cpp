// The simulated shell: programs recorded instead of started, component
// registration, special folders and shortcuts.
#include "sim_fixture.h"

namespace tessel {
namespace {

// Checks shell calls that would start programs, register components or write links on a real
// machine; here they leave records and simulated files. A test first prepares the disk or sets an
// answer, then makes the call, then reads its result and the record it left. Starts, Registrations
// and ShortcutSaves grow with failed calls too, so their indexes and sizes count attempts, not
// successes.
TEST_F(SimTest, ProgramsAreRecordedInsteadOfStarted) {
  EXPECT_EQ(shell().Execute("open", "regedit", "/s \"C:\\a.reg\"", "C:\\WINDOWS\\", kShowNormal), 42);
  // The set result stays in force for later Execute calls. By the ShellExecute convention values
  // above 32 mean success, so 42 is recorded as started and 2 is not.
  shell().SetExecuteResult(2);
  EXPECT_EQ(shell().Execute("open", "C:\\App\\x.exe", "/RegServer", "", kShowNormal), 2);
  ASSERT_EQ(shell().Starts().size(), 2u);
  EXPECT_EQ(shell().Starts()[0].file, "regedit");
  EXPECT_EQ(shell().Starts()[0].parameters, "/s \"C:\\a.reg\"");
  EXPECT_EQ(shell().Starts()[0].folder, "C:\\WINDOWS\\");
  EXPECT_TRUE(shell().Starts()[0].started);
  EXPECT_FALSE(shell().Starts()[1].started);

  ASSERT_TRUE(files().PutFile("C:\\Program Files\\App\\del.bat", ":try\r\n"));
  struct Case {
    const char* command_line;
    bool started;
    const char* program;
  } cases[] = {
      {"\"C:\\Program Files\\App\\del.bat\"", true, "C:\\Program Files\\App\\del.bat"},
      {"C:\\Program Files\\App\\del.bat", true,
       "C:\\Program Files\\App\\del.bat"},  // tried "C:\Program.exe" first
      {"C:\\Program Files\\App\\gone.bat", false, ""},
  };
  // The record is read with back() straight after the call, since a failed start also adds one,
  // with an empty program and the command line as given.
  for (const Case& c : cases) {
    EXPECT_EQ(shell().StartHiddenIdle(c.command_line), c.started) << c.command_line;
    EXPECT_EQ(shell().Starts().back().program, c.program);
    EXPECT_EQ(shell().Starts().back().command_line, c.command_line);
  }
}

TEST_F(SimTest, RegistrationAnswersFromTheFileOrTheTable) {
  ASSERT_TRUE(files().PutFile("C:\\App\\a.dll", "MZ"));
  EXPECT_EQ(shell().RegisterDll("C:\\App\\a.dll"), RegisterResult::kOk);
  EXPECT_EQ(shell().RegisterDll("C:\\App\\b.dll"), RegisterResult::kNotLoaded);
  // The entry is found although case and slashes differ from the later call, and it wins over the
  // existing file, which alone would give kOk.
  shell().SetRegisterResult("c:/app/A.DLL", RegisterResult::kNoEntry);
  EXPECT_EQ(shell().RegisterDll("C:\\App\\a.dll"), RegisterResult::kNoEntry);
  EXPECT_EQ(shell().Registrations().size(), 3u);
}

// Asking for a folder has a side effect: the Desktop is missing before the first call and on the
// disk after it.
TEST_F(SimTest, SpecialFoldersAppearWhenFirstAskedFor) {
  EXPECT_FALSE(files().FolderExists("C:\\Users\\user\\Desktop"));
  EXPECT_EQ(shell().SpecialFolder(kDesktopFolder), "C:\\Users\\user\\Desktop");
  EXPECT_TRUE(files().FolderExists("C:\\Users\\user\\Desktop"));
  EXPECT_EQ(shell().SpecialFolder(kProgramsFolder),
            "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
  EXPECT_EQ(shell().SpecialFolder(kStartMenuFolder), "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu");
  EXPECT_EQ(shell().SpecialFolder(static_cast<ShellFolder>(5)), "");  // CSIDL_PERSONAL: not simulated
  // An empty path set here makes the folder unavailable to callers, even though the directory was
  // already made.
  shell().SetSpecialFolder(kDesktopFolder, "");
  EXPECT_EQ(shell().SpecialFolder(kDesktopFolder), "");
}

TEST_F(SimTest, ShortcutsRoundTripAndAnythingElseIsUnreadable) {
  Shortcut link;
  link.path = "C:\\App\\run.exe";
  link.arguments = "-x \"y\"";
  link.working_folder = "C:\\App";
  link.description = "line one\r\nline two";
  link.icon_path = "C:\\App\\run.ico";
  link.icon_index = 1;
  std::string desktop = shell().SpecialFolder(kDesktopFolder);
  ASSERT_TRUE(shell().CreateShortcut(desktop + "\\Run.lnk", link));
  Shortcut back;
  ASSERT_TRUE(shell().ReadShortcut(desktop + "\\RUN.LNK", &back));
  EXPECT_EQ(back.path, link.path);
  EXPECT_EQ(back.arguments, link.arguments);
  EXPECT_EQ(back.working_folder, link.working_folder);
  EXPECT_EQ(back.description, link.description);
  EXPECT_EQ(back.icon_path, link.icon_path);
  EXPECT_EQ(back.icon_index, 1);

  std::string good;
  ASSERT_TRUE(files().GetFile(desktop + "\\Run.lnk", &good));
  // One byte less or one byte more than a good link is refused as well, so the reader must account
  // for the whole file and not just its start.
  for (const std::string& bytes :
       {std::string("not a link"), std::string(), good.substr(0, good.size() - 1), good + "x"}) {
    ASSERT_TRUE(files().PutFile(desktop + "\\Bad.lnk", bytes));
    EXPECT_FALSE(shell().ReadShortcut(desktop + "\\Bad.lnk", &back)) << bytes;
  }
  EXPECT_FALSE(shell().ReadShortcut(desktop + "\\None.lnk", &back));

  // One missing folder level is made; two are not, and the save fails.
  EXPECT_TRUE(shell().CreateShortcut(desktop + "\\Group\\a.lnk", link));
  EXPECT_FALSE(shell().CreateShortcut(desktop + "\\No\\Such\\a.lnk", link));
  // The same save worked at the top of the test, so the read-only attribute is what makes the next
  // one fail.
  ASSERT_TRUE(files().SetAttributes(desktop + "\\Run.lnk", kAttrReadOnly));
  EXPECT_FALSE(shell().CreateShortcut(desktop + "\\Run.lnk", link));
  // Two saves worked and two failed; all four are recorded.
  EXPECT_EQ(shell().ShortcutSaves().size(), 4u);
}

}  // namespace
}  // namespace tessel
