// Fault injection on the simulated platform: countdown, once or from then
// on, per kind of operation, and a counted run swept call by call.
#include "sim_fixture.h"

namespace tessel {
namespace {

// The countdown starts at the injection and not at the first call ever made. That is why the
// second row, with its fault on call 3, still sees two successes after the four calls of the first
// row.
TEST_F(SimTest, FaultsFireOnTheNthCallOnceOrFromThenOn) {
  struct Case {
    bool persistent;
    int nth;
    std::vector<bool> outcomes;  // per call, true: it worked
  } cases[] = {
      {false, 1, {false, true, true, true}},
      {false, 3, {true, true, false, true}},
      {true, 2, {true, false, false, false}},
  };
  ASSERT_TRUE(files().CreateFolder("C:\\F"));
  for (const Case& c : cases) {
    faults().Inject({SimOp::kCreateFolder, c.nth, c.persistent, SimError::kAccessDenied, -1});
    for (size_t i = 0; i < c.outcomes.size(); ++i) {
      // Each call gets a path of its own, such as C:\F\3t2 for the third call of the second row,
      // so a failure can only come from the fault and not from a folder that already exists.
      std::string path = "C:\\F\\" + std::to_string(c.nth) + (c.persistent ? "p" : "t") + std::to_string(i);
      EXPECT_EQ(files().CreateFolder(path), c.outcomes[i]) << "call " << i + 1;
      if (!c.outcomes[i]) {
        EXPECT_EQ(files().LastErrorText(), "Access is denied.");
      }
    }
    // A persistent fault would go on failing calls after its row is done.
    faults().Clear(SimOp::kCreateFolder);
  }
}

// Each action runs three times: it works, fails under the fault and works again. The actions
// therefore put back what they change, and they join their steps with && so that a failed first
// step leaves things as they were for the third run.
TEST_F(SimTest, EveryKindOfOperationCanBeMadeToFail) {
  ASSERT_TRUE(files().PutFile("C:\\x.txt", "x"));
  ASSERT_TRUE(files().CreateFolder("C:\\E"));
  RegKey cv = reg().OpenWrite(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  ASSERT_NE(cv, 0u);
  // This one stream serves both the read and the write rows, so those rows do not depend on
  // opening a file.
  StreamPtr stream = files().OpenWrite("C:\\s.txt");
  ASSERT_TRUE(stream);
  struct Case {
    SimOp op;
    std::function<bool()> call;
  } cases[] = {
      {SimOp::kOpen, [&] { return files().OpenRead("C:\\x.txt") != nullptr; }},
      {SimOp::kRead,
       [&] {
         char b;
         // The file is still empty at this point, so a working read returns 0. Only a negative
         // result counts as failure.
         stream->Seek(0);
         return stream->Read(&b, 1) >= 0;
       }},
      {SimOp::kWrite, [&] { return stream->Write("a", 1) == 1; }},
      {SimOp::kCreateFolder,
       [&] { return files().CreateFolder("C:\\E\\n") && files().RemoveFolder("C:\\E\\n"); }},
      {SimOp::kDeleteFile,
       [&] { return files().DeleteFile("C:\\x.txt") && files().PutFile("C:\\x.txt", ""); }},
      {SimOp::kRemoveFolder, [&] { return files().RemoveFolder("C:\\E") && files().CreateFolder("C:\\E"); }},
      {SimOp::kListFolder,
       [&] {
         std::vector<DirEntry> e;
         return files().ListFolder("C:\\", &e);
       }},
      {SimOp::kChangeFolder, [&] { return files().SetCurrentDirectory("C:\\E"); }},
      {SimOp::kRegOpen,
       [&] {
         // Creating a key counts as an open, so this is the call the fault hits.
         RegKey k = reg().Create(RegRoot::kCurrentUser, "Software\\T");
         reg().Close(k);
         return k != 0;
       }},
      {SimOp::kRegSet, [&] { return reg().SetString(cv, "v", "1"); }},
      {SimOp::kRegDelete,
       [&] {
         // The value is set first so that there is something to delete. The fault counts only
         // deletions, so this step keeps working.
         reg().SetString(cv, "v", "1");
         return reg().DeleteValue(cv, "v");
       }},
      {SimOp::kShortcutSave, [&] { return shell().CreateShortcut("C:\\E\\l.lnk", Shortcut()); }},
      {SimOp::kProcessStart, [&] { return shell().Execute("open", "x.exe", "", "", kShowNormal) > 32; }},
  };
  for (auto& c : cases) {
    EXPECT_TRUE(c.call()) << static_cast<int>(c.op);
    // A count above zero shows that the action really reaches the operation its row names.
    uint64_t before = faults().Calls(c.op);
    EXPECT_GT(before, 0u) << static_cast<int>(c.op);
    faults().Inject({c.op, 1, false, SimError::kDiskFull, -1});
    EXPECT_FALSE(c.call()) << static_cast<int>(c.op);
    EXPECT_EQ(faults().Fired(c.op), 1u) << static_cast<int>(c.op);
    EXPECT_TRUE(c.call()) << static_cast<int>(c.op);
  }
  // kAny counts them all, and its fault hits whatever comes next.
  uint64_t all = faults().Calls(SimOp::kAny);
  // The count runs across different kinds: opening the file is the first call and passes, and
  // setting the registry value is the second and fails. The failed call is counted too, hence all
  // + 2 below.
  faults().Inject({SimOp::kAny, 2, false, SimError::kAccessDenied, -1});
  EXPECT_TRUE(files().OpenRead("C:\\x.txt") != nullptr);
  EXPECT_FALSE(reg().SetString(cv, "v", "2"));
  EXPECT_EQ(faults().Calls(SimOp::kAny), all + 2);
  reg().Close(cv);
}

TEST_F(SimTest, AFullDiskLetsPartOfAWriteThroughAndReadsCanComeUpShort) {
  StreamPtr s = files().OpenWrite("C:\\part.bin");
  ASSERT_TRUE(s);
  // From the second write on, each call lets 3 bytes through and reports 3. The last field set to
  // -1, as in the next injection, lets nothing through and makes the call return -1.
  faults().Inject({SimOp::kWrite, 2, true, SimError::kDiskFull, 3});
  EXPECT_EQ(s->Write("first", 5), 5);
  EXPECT_EQ(s->Write("second", 6), 3);
  EXPECT_EQ(files().LastErrorText(), "There is not enough space on the disk.");
  EXPECT_EQ(s->Write("third", 5), 3);
  faults().Inject({SimOp::kWrite, 1, false, SimError::kDiskFull, -1});
  EXPECT_EQ(s->Write("fourth", 6), -1);
  s.reset();
  std::string bytes;
  ASSERT_TRUE(files().GetFile("C:\\part.bin", &bytes));
  // The file holds 5 + 3 + 3 = 11 bytes: first, then sec and thi from the cut writes, and nothing
  // of fourth.
  EXPECT_EQ(bytes, "firstsecthi");
  // A short read looks like the end of the file to the reader.
  StreamPtr r = files().OpenRead("C:\\part.bin");
  ASSERT_TRUE(r);
  char buffer[16];
  faults().Inject({SimOp::kRead, 1, false, SimError::kAccessDenied, 4});
  EXPECT_EQ(r->Read(buffer, 11), 4);
  // The short read moved the position by only 4, so the remaining 7 of the 11 bytes come now.
  EXPECT_EQ(r->Read(buffer, 11), 7);
}

// A clean run counts the calls; failing each one in turn must never crash
// and must end with the fault having fired exactly once.
TEST_F(SimTest, ACountedRunCanBeSweptCallByCall) {
  // A successful run makes five counted calls: create the folder, open, write, delete the file and
  // remove the folder. It stops at the first failure and may leave the folder or the file behind.
  auto run = [this] {
    if (!files().CreateFolder("C:\\Sweep")) return false;
    StreamPtr s = files().OpenWrite("C:\\Sweep\\a.txt");
    bool ok = s && WriteAll(*s, "abc");
    // The stream must be closed first, because an open file cannot be deleted.
    s.reset();
    return ok && files().DeleteFile("C:\\Sweep\\a.txt") && files().RemoveFolder("C:\\Sweep");
  };
  faults().ResetCounts();
  ASSERT_TRUE(run());
  uint64_t calls = faults().Calls(SimOp::kAny);
  EXPECT_EQ(calls, 5u);
  for (uint64_t n = 1; n <= calls; ++n) {
    files().PutFolder("C:\\Sweep");
    // The leftovers of the previous round are removed directly on the host, past the simulated
    // calls. The cache has to be dropped afterwards, or the simulation could still believe in
    // files that are gone.
    std::filesystem::remove_all(root_ + "/C/Sweep");
    files().ForgetCache();
    // Counting starts anew only after the cleanup, so the nth call is the nth call of the run
    // itself. With n at 3 it is the write that fails.
    faults().ResetCounts();
    faults().Inject({SimOp::kAny, static_cast<int>(n), false, SimError::kAccessDenied, -1});
    EXPECT_FALSE(run()) << n;
    EXPECT_EQ(faults().Fired(SimOp::kAny), 1u) << n;
  }
}

}  // namespace
}  // namespace tessel
