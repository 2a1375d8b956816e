// Names in a double-byte code page, whose second bytes include 5C ("\"): the
// runtime splits, joins and tests paths by characters of the package's code
// page, and the simulated Windows parses them by its own ANSI code page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/file_table.h"
#include "package/strings.h"
#include "package/writer.h"
#include "platform/name_chars.h"
#include "platform/sim/sim_names.h"
#include "run/run_texts.h"
#include "test_support.h"

namespace tessel {
namespace {

using testing::File;

// The machine's ANSI code page and the runtime's name code page for one
// test, and back to the defaults afterwards.
class CodePages {
 public:
  explicit CodePages(unsigned codepage) {
    SetSimAnsiCodePage(codepage);
    SetNameCodePage(codepage);
  }
  ~CodePages() {
    SetSimAnsiCodePage(kSimAnsiCodePage);
    SetNameCodePage(0);
  }
};

TEST(NameChars, SecondBytesAreNoSeparators) {
  CodePages pages(932);
  const std::string so = "\x83\x5c";  // ソ
  EXPECT_FALSE(EndsWith("C:\\App\\" + so, '\\'));
  EXPECT_TRUE(EndsWith("C:\\App\\" + so + "\\", '\\'));
  EXPECT_EQ(FileNamePart("C:\\" + so + "\\" + so + "a.txt"), so + "a.txt");
  EXPECT_EQ(FolderPart("C:\\" + so + "\\" + so), "C:\\" + so + "\\");
  EXPECT_EQ(FolderPart(so), "");
  // A device name's superscript digit of 1252 stays a device in any page.
  EXPECT_TRUE(IsUnsafeRelativePath(so + "\\..\\..\\x"));
  EXPECT_FALSE(IsUnsafeRelativePath(so + "..\\x"));  // "ソ.." is one name, not a climb
  // Halfwidth katakana A1..DF are one byte in 932, lead bytes in 936.
  EXPECT_FALSE(IsLeadByte(932, 0xB1));
  EXPECT_TRUE(IsLeadByte(936, 0xB1));
  EXPECT_FALSE(IsLeadByte(1252, 0x83));
}

// An install folder and a file folder that end in such a character, a victim
// where a byte-wise join would glue the name on, and the uninstall of it.
TEST(DoubleByteNames, InstallAndUninstallKeepToTheirFolders) {
  const struct {
    unsigned codepage;
    std::string folder;  // the install folder's last name, its last byte 5C
    std::string sub;     // a file folder ending so too
  } cases[] = {
      {932, "\x83\x5c", "\x95\x5c"},          // ソ, 表
      {950, "\xb3\x5c", "\xa6\xa8\xa5\x5c"},  // 許, 成功
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codepage);
    CodePages pages(c.codepage);
    testing::SimMachine m;
    const std::string parent = "C:\\App\\", folder = parent + c.folder + "\\";
    // Where a byte-wise test of the last character would put the files.
    ASSERT_TRUE(m.files().PutFile(parent + c.folder + "a.txt", "victim"));
    PackageSpec recipe;
    recipe.codepage = static_cast<uint16_t>(c.codepage);
    recipe.title = "T";
    recipe.app_name_flag = 1;
    recipe.app_name = c.folder;  // one key's name, though it ends in 5C
    recipe.default_folder_flag = 1;
    recipe.default_folder = parent + c.folder;
    recipe.files = {File("a.txt", "alpha"), File(c.sub + "\\c.txt", "gamma")};
    std::string image, error;
    ASSERT_TRUE(WritePackage(recipe, testing::FakeStub(), &image, &error)) << error;
    m.Start(image, {"/a"});
    m.ui().RunMessageLoop(m.app());
    EXPECT_EQ(m.sim().process().ExitCode(), 0) << m.ui().LogText();
    EXPECT_EQ(m.Contents(folder + "a.txt"), "alpha");
    EXPECT_EQ(m.Contents(folder + c.sub + "\\c.txt"), "gamma");
    EXPECT_EQ(m.Contents(parent + c.folder + "a.txt"), "victim");
    // No stray folder of the sub-folder's first byte or character.
    std::vector<DirEntry> entries;
    ASSERT_TRUE(m.files().ListFolder(folder, &entries));
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "uninstall.exe", c.sub}));  // sorted by bytes
    const std::string key = std::string(kUninstallKey) + c.folder;
    EXPECT_TRUE(testing::KeyExists(m.registry(), RegRoot::kLocalMachine, key));

    const std::string uninstaller = m.Contents(folder + "uninstall.exe");
    m.Reboot(true);
    m.Start(uninstaller, {"/u"}, folder + "uninstall.exe");
    m.ui().RunMessageLoop(m.app());
    EXPECT_EQ(m.sim().process().ExitCode(), 0) << m.ui().LogText();
    EXPECT_FALSE(testing::KeyExists(m.registry(), RegRoot::kLocalMachine, key)) << m.ui().LogText();
    EXPECT_EQ(m.Contents(folder + "a.txt"), "<missing>");
    EXPECT_EQ(m.Contents(folder + c.sub + "\\c.txt"), "<missing>");
    EXPECT_FALSE(m.files().FolderExists(folder + c.sub));
    EXPECT_EQ(m.Contents(parent + c.folder + "a.txt"), "victim");
  }
}

}  // namespace
}  // namespace tessel
