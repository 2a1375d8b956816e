// Snapshots of the simulated machine and the report of what a run changed.
#include "platform/sim/sim_report.h"
#include "sim_fixture.h"

namespace tessel {
namespace {

// Compares two snapshots taken around a scripted run that deletes, edits and adds things.
// DiffSnapshots gives one text line per change, led by "-", "*" or "+". The expected lines are
// searched for one by one, so neither their order nor extra lines matter.
TEST_F(SimTest, SnapshotsShowWhatARunChanged) {
  ASSERT_TRUE(files().PutFile("C:\\Old\\gone.txt", "bye"));
  ASSERT_TRUE(files().PutFile("C:\\Keep\\same.txt", "same"));
  ASSERT_TRUE(files().PutFile("C:\\Keep\\edit.txt", "v1"));
  SimSnapshot before = sim_->Snapshot();
  ASSERT_TRUE(files().DeleteFile("C:\\Old\\gone.txt"));
  // The folder can go only after its file, as RemoveFolder refuses one that is not empty.
  ASSERT_TRUE(files().RemoveFolder("C:\\Old"));
  ASSERT_TRUE(Write("C:\\Keep\\edit.txt", "v2"));  // same size, other contents
  ASSERT_TRUE(files().SetAttributes("C:\\Keep\\same.txt", kAttrReadOnly | kAttrArchive));
  RegKey k = reg().Create(RegRoot::kLocalMachine, "Software\\New");
  reg().SetString(k, "a", "1");
  reg().Close(k);
  Shortcut link;
  link.path = "C:\\Keep\\same.txt";
  // SpecialFolder creates the Desktop on this first call, hence the added folder in the report.
  ASSERT_TRUE(shell().CreateShortcut(shell().SpecialFolder(kDesktopFolder) + "\\S.lnk", link));
  std::string diff = DiffSnapshots(before, sim_->Snapshot());
  for (const char* line :
       {"- file C:\\Old\\gone.txt (3 bytes)\n", "- folder C:\\Old\n",
        "* file C:\\Keep\\edit.txt (2 -> 2 bytes)\n", "* attributes C:\\Keep\\same.txt (0x20 -> 0x21)\n",
        "+ folder C:\\Users\\user\\Desktop\n",
        "+ key [HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\n",  // SOFTWARE was there
        "+ value [HKEY_LOCAL_MACHINE\\SOFTWARE\\New] \"a\"=\"1\"\n",
        "+ shortcut C:\\Users\\user\\Desktop\\S.lnk -> C:\\Keep\\same.txt\n"})
    EXPECT_NE(diff.find(line), std::string::npos) << line << "\nin:\n" << diff;
  // Only the attributes of this four-byte file changed, so no line with its size may appear.
  EXPECT_EQ(diff.find("same.txt (4"), std::string::npos) << diff;
  EXPECT_EQ(DiffSnapshots(before, before), "");
}

}  // namespace
}  // namespace tessel
