// The simulated Windows: the semantics the logic relies on, case by case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_texts.h"
#include "platform/sim/sim_platform.h"

namespace tessel {
namespace {

// Exercises the simulated Windows area by area: files and streams, injected faults, registry, code
// pages, shell, window and snapshots. SetUp builds a new SimPlatform on a temporary host folder,
// the test body drives it through the accessors, and TearDown destroys it before deleting the
// folder. The areas share that one platform, so a registry value can name a folder on its disk,
// and one fault table counts calls from several of them. Error text is kept by the platform
// between calls, so tests read it right after the call that failed.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessel-sim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    sim_ = std::make_unique<SimPlatform>(root_);
  }
  void TearDown() override {
    sim_.reset();
    std::filesystem::remove_all(root_);
  }
  SimFiles& files() { return sim_->files(); }
  SimRegistry& reg() { return sim_->registry(); }
  SimShell& shell() { return sim_->shell(); }
  SimUi& ui() { return sim_->ui(); }
  SimFaults& faults() { return sim_->faults(); }

  std::vector<std::string> Names(const std::string& folder) {
    std::vector<DirEntry> entries;
    std::vector<std::string> names;
    // A listing that fails gives a marker, so it cannot pass for a folder without entries.
    if (!files().ListFolder(folder, &entries)) return {"<fails>"};
    for (const DirEntry& e : entries) names.push_back(e.name);
    return names;
  }
  std::string Attributes(const std::string& path) {
    uint32_t a = 0;
    if (!files().GetAttributes(path, &a)) return "missing";
    char text[16];
    // Pads to two digits, so read-only plus hidden reads "03" and archive "20"; the buffer has
    // room for all eight digits a 32-bit value can need.
    snprintf(text, sizeof text, "%02X", a);
    return text;
  }
  std::string ReadAll(const std::string& path) {
    StreamPtr s = files().OpenRead(path);
    if (!s) return "<no file>";
    std::string bytes(static_cast<size_t>(s->Size()), '\0');
    // A read shorter than the size yields a marker instead of text with trailing zeros. An empty
    // file skips the read, since there is nothing to fetch.
    if (!bytes.empty() && s->Read(&bytes[0], s->Size()) != s->Size()) return "<short>";
    return bytes;
  }
  bool Write(const std::string& path, const std::string& bytes) {
    // The stream lives until the return, so the file is closed again when the caller opens, lists
    // or deletes it. A refused open leaves it null and the write is skipped.
    StreamPtr s = files().OpenWrite(path);
    return s && WriteAll(*s, bytes);
  }

  std::string root_;
  std::unique_ptr<SimPlatform> sim_;
};

// ---- paths --------------------------------------------------------------

TEST_F(SimTest, PathsAreCaseInsensitiveAndKeepTheCaseTheyWereMadeWith) {
  // CreateFolder makes a single level, so this works because a fresh platform already has
  // "C:\Program Files".
  ASSERT_TRUE(files().CreateFolder("C:\\Program Files\\MyApp"));
  ASSERT_TRUE(Write("C:\\Program Files\\MyApp\\ReadMe.TXT", "hello"));
  // The relative spellings below depend on this. "MyApp\readme.txt" and "c:MyApp\readme.txt" start
  // from this folder, while a path with a leading backslash takes just the drive from it.
  ASSERT_TRUE(files().SetCurrentDirectory("c:\\program files"));
  const char* spellings[] = {
      "C:\\Program Files\\MyApp\\ReadMe.TXT",
      "c:\\PROGRAM FILES\\myapp\\readme.txt",
      "C:/Program Files/MyApp/readme.txt",
      "C:\\Program Files\\\\MyApp\\.\\readme.txt",
      "C:\\Program Files\\Other\\..\\MyApp\\readme.txt",
      "C:\\Program Files\\MyApp\\readme.txt.",  // trailing dots and blanks go
      "C:\\Program Files\\MyApp \\readme.txt ",
      "MyApp\\readme.txt",                   // relative to the current directory
      "\\Program Files\\MyApp\\readme.txt",  // root of the current drive
      "c:MyApp\\readme.txt",
  };
  // The spelling through "Other\.." works although the test never makes Other, so dot-dot is
  // resolved in the text of the path before the disk is consulted.
  for (const char* path : spellings) EXPECT_EQ(ReadAll(path), "hello") << path;
  EXPECT_EQ(Names("C:\\PROGRAM FILES\\MYAPP"), (std::vector<std::string>{".", "..", "ReadMe.TXT"}));
  // Rewriting under another spelling replaces the file and keeps its name.
  ASSERT_TRUE(Write("c:\\program files\\myapp\\README.txt", "again"));
  EXPECT_EQ(Names("C:\\Program Files\\MyApp"), (std::vector<std::string>{".", "..", "ReadMe.TXT"}));
  // A drive becomes a folder named by its letter under the root, and the host path uses the stored
  // spelling. That is what lets any spelling find the file on a host that tells upper from lower
  // case.
  EXPECT_EQ(files().HostPath("c:\\PROGRAM files\\myapp\\readme.txt"),
            root_ + "/C/Program Files/MyApp/ReadMe.TXT");
}

// Folding case byte by byte would turn the trail byte 0x58 into 0x78 and merge the two files. The
// folding has to step over double-byte characters as pairs, yet still fold the plain ".TXT" after
// them.
TEST_F(SimTest, TrailBytesOfDoubleByteNamesAreNotFolded) {
  // GBK "電腦" ends in the trail byte 0x58 ("X"); with 0x78 ("x") it is
  // another character, so another file.
  std::string upper = "C:\\\xEB\x8A\xC4\x58.txt", lower = "C:\\\xEB\x8A\xC4\x78.txt";
  ASSERT_TRUE(Write(upper, "1"));
  ASSERT_TRUE(Write(lower, "2"));
  EXPECT_EQ(ReadAll(upper), "1");
  EXPECT_EQ(ReadAll(lower), "2");
  EXPECT_EQ(ReadAll("c:\\\xEB\x8A\xC4\x58.TXT"), "1");
}

// The errors tell a missing folder from a missing file: "C:\nowhere\x.txt" lacks its parent, while
// "C:\x.txt" lacks just the last part. A drive that does not exist counts as a missing path.
TEST_F(SimTest, BadPathsFailWithWindowsErrors) {
  struct Case {
    const char* path;
    const char* error;
  } cases[] = {
      {"C:\\nowhere\\x.txt", "The system cannot find the path specified."},
      {"C:\\x.txt", "The system cannot find the file specified."},
      {"Q:\\x.txt", "The system cannot find the path specified."},  // no such drive
      {"C:\\a?b.txt", "The filename, directory name, or volume label syntax is incorrect."},
      {"", "The system cannot find the path specified."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files().OpenRead(c.path), nullptr) << c.path;
    EXPECT_EQ(files().LastErrorText(), c.error) << c.path;
  }
  // The path has 3 + 240 + 1 + 30 = 274 characters, over Windows' 260 limit, though neither name
  // is too long by itself. The long folder does not exist either, so the length must be checked
  // before the parent is looked up.
  std::string deep = "C:\\" + std::string(240, 'a') + "\\" + std::string(30, 'b');
  EXPECT_EQ(files().OpenWrite(deep), nullptr);
  EXPECT_EQ(files().LastErrorText(), "The filename or extension is too long.");
}

// The same folder is refused until the drive is added. The letter may come in lower case; the host
// folder is "D" all the same.
TEST_F(SimTest, OtherDrivesExistOnlyWhenAdded) {
  EXPECT_FALSE(files().CreateFolder("D:\\Tool"));
  ASSERT_TRUE(files().AddDrive('d'));
  EXPECT_TRUE(files().CreateFolder("d:\\Tool"));
  EXPECT_TRUE(files().FolderExists("D:\\TOOL"));
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/D/Tool"));
}

// ---- attributes, sharing, folders ----------------------------------------

TEST_F(SimTest, AttributesLiveInTheSideTable) {
  ASSERT_TRUE(Write("C:\\a.txt", "x"));
  ASSERT_TRUE(files().CreateFolder("C:\\Sub"));
  EXPECT_EQ(Attributes("C:\\a.txt"), "20");  // archive
  EXPECT_EQ(Attributes("C:\\Sub"), "10");    // a plain directory
  // 0x10 for the directory plus 0x02 hidden and 0x04 system gives 0x16.
  EXPECT_EQ(Attributes("C:\\"), "16");       // the root is hidden and system
  // SetAttributes replaces the set and does not add to it: the archive bit 0x20 is gone and 0x01 +
  // 0x02 reads back as "03".
  ASSERT_TRUE(files().SetAttributes("C:\\a.txt", kAttrReadOnly | kAttrHidden));
  EXPECT_EQ(Attributes("c:\\A.TXT"), "03");
  ASSERT_TRUE(files().SetAttributes("C:\\a.txt", 0));
  EXPECT_EQ(Attributes("C:\\a.txt"), "80");  // nothing set reads as normal
  // The directory bit cannot be dropped by leaving it out: passing hidden alone still reads back
  // as 0x10 + 0x02 = "12".
  ASSERT_TRUE(files().SetAttributes("C:\\Sub", kAttrHidden));
  EXPECT_EQ(Attributes("C:\\Sub"), "12");
  std::vector<DirEntry> entries;
  ASSERT_TRUE(files().ListFolder("C:\\", &entries));
  ASSERT_GE(entries.size(), 2u);
  bool seen = false;
  // The flag stays false both when the entry is missing and when its bits differ, so the check
  // after the loop covers both. It makes ListFolder agree with GetAttributes.
  for (const DirEntry& e : entries)
    if (e.name == "Sub") seen = e.attributes == (kAttrDirectory | kAttrHidden);
  EXPECT_TRUE(seen);
  // An overwrite through OpenWrite leaves a plain archived file.
  ASSERT_TRUE(files().SetAttributes("C:\\a.txt", kAttrReadOnly));
  EXPECT_FALSE(Write("C:\\a.txt", "y"));
  // The read-only bit has to go before the overwrite can work. The file then ends up with the
  // archive bit and not with the normal attribute set here.
  ASSERT_TRUE(files().SetAttributes("C:\\a.txt", kAttrNormal));
  EXPECT_TRUE(Write("C:\\a.txt", "y"));
  EXPECT_EQ(Attributes("C:\\a.txt"), "20");
}

// Overwriting and deleting follow different rules: a hidden or system file may be deleted but not
// overwritten, and a read-only file allows neither. The delete is tried after the overwrite on the
// same file, so an overwrite that was refused must leave the file in place.
TEST_F(SimTest, ReadOnlyHiddenAndSystemFilesRefuseWhatWindowsRefuses) {
  struct Case {
    uint32_t attributes;
    bool overwrite;
    bool remove;
  } cases[] = {
      {kAttrArchive, true, true},
      {kAttrReadOnly, false, false},
      // CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL refuses hidden and system files.
      {kAttrHidden, false, true},
      {kAttrSystem, false, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(files().PutFile("C:\\f.dat", "old"));
    ASSERT_TRUE(files().SetAttributes("C:\\f.dat", c.attributes));
    EXPECT_EQ(Write("C:\\f.dat", "new"), c.overwrite) << c.attributes;
    if (!c.overwrite) {
      EXPECT_EQ(files().LastErrorText(), "Access is denied.");
    }
    EXPECT_EQ(files().DeleteFile("C:\\f.dat"), c.remove) << c.attributes;
    if (!c.remove) {
      EXPECT_EQ(files().LastErrorText(), "Access is denied.");
    }
    // Attributes are cleared first because a read-only file would refuse the delete. Both results
    // are ignored, since in three of the four rows the file is already gone.
    files().SetAttributes("C:\\f.dat", 0);
    files().DeleteFile("C:\\f.dat");
  }
}

// Opens the file in one way, then tries to read, write and delete it while it is held. An open
// succeeds only if the holder shares the wanted access and the new open shares what the holder
// has. None of the holders shares deletion, so the delete fails in all rows and the file survives
// for the next one.
TEST_F(SimTest, OpenFilesShareAsWindowsShareModesSay) {
  const std::string in_use =
      "The process cannot access the file because it is being used by another process.";
  enum Holder { kReader, kWriter, kOtherReadWrite, kOtherExclusive };
  struct Case {
    Holder holder;
    bool read, write, remove;
  } cases[] = {
      {kReader, true, false, false},         // OpenRead shares reading only
      {kWriter, false, false, false},        // a reader would have to share writing
      {kOtherReadWrite, true, true, false},  // another program reading, sharing read and write
      {kOtherExclusive, false, false, false},
  };
  ASSERT_TRUE(files().PutFile("C:\\pkg.exe", "package"));
  for (const Case& c : cases) {
    // Both are declared inside the loop, so no holder carries over to the next row. A stream is
    // the program's own open; a hold from HoldOpen plays another program and is non-zero when it
    // worked.
    StreamPtr held;
    int hold = 0;
    switch (c.holder) {
      case kReader:
        held = files().OpenRead("C:\\pkg.exe");
        break;
      case kWriter:
        held = files().OpenWrite("C:\\pkg.exe");
        break;
      case kOtherReadWrite:
        // The first mask is the access taken, the second is what others may do meanwhile. Reading
        // while sharing read and write lets both opens below through.
        hold = files().HoldOpen("C:\\pkg.exe", SimFiles::kAccessRead,
                                SimFiles::kAccessRead | SimFiles::kAccessWrite);
        break;
      case kOtherExclusive:
        hold = files().HoldOpen("C:\\pkg.exe", SimFiles::kAccessRead | SimFiles::kAccessWrite, 0);
        break;
    }
    ASSERT_TRUE(held || hold) << c.holder;
    // The stream opened here is a temporary and closes at the end of the statement, so it does not
    // get in the way of the write check that follows.
    EXPECT_EQ(files().OpenRead("C:\\PKG.EXE") != nullptr, c.read) << c.holder;
    EXPECT_EQ(files().OpenWrite("C:\\PKG.EXE") != nullptr, c.write) << c.holder;
    if (!c.write) {
      EXPECT_EQ(files().LastErrorText(), in_use);
    }
    EXPECT_EQ(files().DeleteFile("C:\\pkg.exe"), c.remove) << c.holder;
    if (!c.remove) {
      EXPECT_EQ(files().LastErrorText(), in_use);
    }
    // Both kinds of holder are released whatever the row used; the one not in use is still null or
    // 0.
    held.reset();
    files().ReleaseHold(hold);
    // Closed again, everything is allowed.
    EXPECT_TRUE(files().OpenWrite("C:\\pkg.exe") != nullptr);
  }
  // A stream outliving the platform does not take it down with it.
  StreamPtr orphan = files().OpenRead("C:\\pkg.exe");
  // From here on the accessors must not be used, as they dereference sim_. The stream notices that
  // its platform is gone and reports size 0; TearDown's own reset of an empty pointer does
  // nothing.
  sim_.reset();
  EXPECT_EQ(orphan->Size(), 0);
}

// Walks one small tree up and down again, checking the refusals on the way. The steps build on
// each other: the file must go before Bin, Bin before App, and the process must leave a folder
// before that folder can go.
TEST_F(SimTest, FoldersAreMadeOneLevelAtATimeAndRemovedOnlyWhenEmpty) {
  EXPECT_FALSE(files().CreateFolder("C:\\App\\Bin"));
  EXPECT_EQ(files().LastErrorText(), "The system cannot find the path specified.");
  ASSERT_TRUE(files().CreateFolder("C:\\App"));
  EXPECT_FALSE(files().CreateFolder("c:\\app"));
  EXPECT_EQ(files().LastErrorText(), "Cannot create a file when that file already exists.");
  // A trailing backslash is accepted when a folder is made.
  ASSERT_TRUE(files().CreateFolder("C:\\App\\Bin\\"));
  ASSERT_TRUE(Write("C:\\App\\Bin\\x.dll", "dll"));
  EXPECT_FALSE(files().CreateFolder("C:\\"));

  EXPECT_FALSE(files().RemoveFolder("C:\\App"));
  EXPECT_EQ(files().LastErrorText(), "The directory is not empty.");
  // Using the wrong call for the kind of entry gives different errors: removing a file as a folder
  // says the name is invalid, deleting a folder as a file says access is denied.
  EXPECT_FALSE(files().RemoveFolder("C:\\App\\Bin\\x.dll"));
  EXPECT_EQ(files().LastErrorText(), "The directory name is invalid.");
  EXPECT_FALSE(files().DeleteFile("C:\\App\\Bin"));
  EXPECT_EQ(files().LastErrorText(), "Access is denied.");
  ASSERT_TRUE(files().DeleteFile("C:\\App\\Bin\\x.dll"));

  // The process holds its current directory: leave it before removing it.
  ASSERT_TRUE(files().SetCurrentDirectory("C:\\App\\Bin"));
  EXPECT_FALSE(files().RemoveFolder("C:\\App\\Bin"));
  ASSERT_TRUE(files().SetCurrentDirectory(".."));
  EXPECT_EQ(files().CurrentDirectory(), "C:\\App");
  EXPECT_TRUE(files().RemoveFolder("Bin"));  // by bare name, relative to it
  ASSERT_TRUE(files().SetAttributes("C:\\App", kAttrReadOnly));
  // Moves out of C:\App first, so that the read-only attribute is the one reason left for the
  // refusal that follows.
  ASSERT_TRUE(files().SetCurrentDirectory("C:\\"));
  EXPECT_FALSE(files().RemoveFolder("C:\\App"));
  files().SetAttributes("C:\\App", 0);
  EXPECT_TRUE(files().RemoveFolder("C:\\App"));
  EXPECT_FALSE(files().FolderExists("C:\\App"));
  EXPECT_FALSE(files().SetCurrentDirectory("C:\\App"));
}

// Names compare in upper case, so "beta.txt" comes between "Alpha.txt" and "sub", and "_x" follows
// "Zed" because the underscore (0x5F) is above Z (0x5A). Folders are sorted in among the files and
// not grouped.
TEST_F(SimTest, ListingsComeSortedWithDotEntriesExceptAtARoot) {
  ASSERT_TRUE(files().CreateFolder("C:\\L"));
  for (const char* n : {"beta.txt", "Alpha.txt", "_x", "Zed"})
    ASSERT_TRUE(files().PutFile(std::string("C:\\L\\") + n, n));
  ASSERT_TRUE(files().CreateFolder("C:\\L\\sub"));
  EXPECT_EQ(Names("C:\\L"),
            (std::vector<std::string>{".", "..", "Alpha.txt", "beta.txt", "sub", "Zed", "_x"}));
  std::vector<DirEntry> entries;
  ASSERT_TRUE(files().ListFolder("C:\\L\\", &entries));
  // Index 2 is "Alpha.txt", after the two dot entries. Each file was filled with its own name, so
  // its size is 9, the length of that name.
  EXPECT_EQ(entries[2].size, 9u);
  EXPECT_EQ(entries[2].attributes, static_cast<uint32_t>(kAttrArchive));
  EXPECT_EQ(entries[4].attributes, static_cast<uint32_t>(kAttrDirectory));
  std::vector<std::string> root = Names("C:\\");
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root[0], ".");
  // A missing folder and a file given as a folder both fail, so neither looks like an empty
  // listing.
  EXPECT_EQ(Names("C:\\missing"), std::vector<std::string>{"<fails>"});
  EXPECT_EQ(Names("C:\\L\\Zed"), std::vector<std::string>{"<fails>"});

  uint32_t size = 0;
  EXPECT_TRUE(files().FileSize("c:\\l\\ALPHA.TXT", &size));
  EXPECT_EQ(size, 9u);
  EXPECT_FALSE(files().FileSize("C:\\L\\sub", &size));
  EXPECT_FALSE(files().FileSize("C:\\L\\none", &size));
}

// A part that already fits eight plus three characters keeps its spelling, as "setup.exe" and
// "tools" do. Others are upper-cased, lose blanks and inner dots, are cut to six characters plus
// "~1", and keep three characters of extension: "Read Me.html" becomes "README~1.HTM" and "a.b.c"
// becomes "AB~1.C".
TEST_F(SimTest, ShortPathsFollowTheEightDotThreeRule) {
  ASSERT_TRUE(files().PutFile("C:\\Program Files\\My Application\\setup.exe", ""));
  ASSERT_TRUE(files().PutFile("C:\\Program Files\\My Application\\Read Me.html", ""));
  ASSERT_TRUE(files().PutFile("C:\\tools\\a.b.c", ""));
  struct Case {
    const char* path;
    const char* short_path;
  } cases[] = {
      {"C:\\Program Files\\My Application\\setup.exe", "C:\\PROGRA~1\\MYAPPL~1\\setup.exe"},
      {"c:\\program files\\my application\\READ ME.HTML", "c:\\PROGRA~1\\MYAPPL~1\\README~1.HTM"},
      {"C:\\tools\\a.b.c", "C:\\tools\\AB~1.C"},
      {"C:\\tools\\", "C:\\tools\\"},
      {"C:\\tools\\none.exe", ""},  // GetShortPathName needs the file
  };
  for (const Case& c : cases) EXPECT_EQ(files().ShortPath(c.path), c.short_path) << c.path;
}

// ---- streams --------------------------------------------------------------

TEST_F(SimTest, FileStreamsSeekTruncateAndReachBeyondFourGigabytes) {
  StreamPtr w = files().OpenWrite("C:\\big.bin");
  ASSERT_TRUE(w);
  ASSERT_TRUE(WriteAll(*w, "0123456789"));
  ASSERT_TRUE(w->Seek(4));
  // Truncate cuts at the current position, so the ten bytes become the first four.
  ASSERT_TRUE(w->Truncate());
  EXPECT_EQ(w->Size(), 4);
  // Sparse on the host: positions past 4 GB cost no memory or disk.
  const int64_t far = (int64_t{5} << 30) + 7;
  // Seeking past the end is allowed and the next write extends the file. The int64_t in the
  // constant matters: 5 shifted by 30 does not fit in a 32-bit int.
  ASSERT_TRUE(w->Seek(far));
  ASSERT_TRUE(WriteAll(*w, "end"));
  EXPECT_EQ(w->Position(), far + 3);
  EXPECT_EQ(w->Size(), far + 3);
  char back[8] = {};
  ASSERT_TRUE(w->Seek(far));
  EXPECT_EQ(w->Read(back, 8), 3);  // a short read at the end
  EXPECT_STREQ(back, "end");
  // The writer must be closed before the file is opened for reading, because an open writer keeps
  // readers out.
  w.reset();
  uint32_t size = 0;
  ASSERT_TRUE(files().FileSize("C:\\big.bin", &size));
  // The size is 5 * 2^30 + 10. FileSize has a 32-bit result, so 2^32 drops out and 2^30 + 10 =
  // 1073741834 is left; a caller cannot tell that from a small file.
  EXPECT_EQ(size, static_cast<uint32_t>(far + 3));  // the low 32 bits
  StreamPtr r = files().OpenRead("C:\\big.bin");
  ASSERT_TRUE(r);
  // A stream opened for reading refuses changes with -1 and false, and still reads from the start
  // afterwards.
  EXPECT_EQ(r->Write("x", 1), -1);
  EXPECT_FALSE(r->Truncate());
  EXPECT_EQ(r->Read(back, 4), 4);
  EXPECT_EQ(std::string(back, 4), "0123");
}

// ---- faults ---------------------------------------------------------------

TEST_F(SimTest, FaultsFireOnTheNthCallOnceOrFromThenOn) {
  // A row says which call fails and whether the fault stays. With nth 3 and no persistence, calls
  // 1 and 2 work, 3 fails and 4 works; with nth 2 and persistence, all calls from the second on
  // fail.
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
    // The count starts at Inject, not at the start of the platform: nth 1 hits the next call
    // although C:\F was made before it.
    faults().Inject({SimOp::kCreateFolder, c.nth, c.persistent, SimError::kAccessDenied, -1});
    for (size_t i = 0; i < c.outcomes.size(); ++i) {
      // The name combines nth, kind and call number, such as "3t0", so a creation never fails
      // merely because the folder exists.
      std::string path = "C:\\F\\" + std::to_string(c.nth) + (c.persistent ? "p" : "t") + std::to_string(i);
      EXPECT_EQ(files().CreateFolder(path), c.outcomes[i]) << "call " << i + 1;
      if (!c.outcomes[i]) {
        EXPECT_EQ(files().LastErrorText(), "Access is denied.");
      }
    }
    // Without this the persistent fault would go on failing calls in whatever comes after.
    faults().Clear(SimOp::kCreateFolder);
  }
}

TEST_F(SimTest, EveryKindOfOperationCanBeMadeToFail) {
  ASSERT_TRUE(files().PutFile("C:\\x.txt", "x"));
  ASSERT_TRUE(files().CreateFolder("C:\\E"));
  RegKey cv = reg().OpenWrite(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  ASSERT_NE(cv, 0u);
  StreamPtr stream = files().OpenWrite("C:\\s.txt");
  ASSERT_TRUE(stream);
  // Pairs an operation with a call that uses it and says whether it worked. The calls run three
  // times each, so they undo or repeat their effect. The order of rows matters too: kRemoveFolder
  // needs C:\E empty and not current, and the later kChangeFolder and kShortcutSave rows end that.
  struct Case {
    SimOp op;
    std::function<bool()> call;
  } cases[] = {
      {SimOp::kOpen, [&] { return files().OpenRead("C:\\x.txt") != nullptr; }},
      {SimOp::kRead,
       [&] {
         char b;
         // Returns to the start so that the outcome does not depend on where earlier reads and
         // writes left the stream. An end of file gives 0 and counts as success; a failed read is
         // negative.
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
         RegKey k = reg().Create(RegRoot::kCurrentUser, "Software\\T");
         reg().Close(k);
         return k != 0;
       }},
      {SimOp::kRegSet, [&] { return reg().SetString(cv, "v", "1"); }},
      {SimOp::kRegDelete,
       [&] {
         // Puts the value back first, so that there is something to delete on each of the three
         // runs.
         reg().SetString(cv, "v", "1");
         return reg().DeleteValue(cv, "v");
       }},
      {SimOp::kShortcutSave, [&] { return shell().CreateShortcut("C:\\E\\l.lnk", Shortcut()); }},
      {SimOp::kProcessStart, [&] { return shell().Execute("open", "x.exe", "", "", 1) > 32; }},
  };
  // Runs each call without a fault, with one on the next use of its operation, and again without.
  // The middle run must fail with exactly one firing, and the last shows that a single fault is
  // spent and the state is still usable.
  for (auto& c : cases) {
    EXPECT_TRUE(c.call()) << static_cast<int>(c.op);
    uint64_t before = faults().Calls(c.op);
    EXPECT_GT(before, 0u) << static_cast<int>(c.op);
    faults().Inject({c.op, 1, false, SimError::kDiskFull, -1});
    EXPECT_FALSE(c.call()) << static_cast<int>(c.op);
    EXPECT_EQ(faults().Fired(c.op), 1u) << static_cast<int>(c.op);
    EXPECT_TRUE(c.call()) << static_cast<int>(c.op);
  }
  // kAny counts them all, and its fault hits whatever comes next.
  uint64_t all = faults().Calls(SimOp::kAny);
  // With nth 2, the open is the first operation of any kind and passes, and the registry write is
  // the second and fails. The failed call is counted as well, hence a total of two more.
  faults().Inject({SimOp::kAny, 2, false, SimError::kAccessDenied, -1});
  EXPECT_TRUE(files().OpenRead("C:\\x.txt") != nullptr);
  EXPECT_FALSE(reg().SetString(cv, "v", "2"));
  EXPECT_EQ(faults().Calls(SimOp::kAny), all + 2);
  reg().Close(cv);
}

// The last field of a fault is how many bytes still get through: 3 makes a write or read come up
// short, and -1 makes it fail outright. Callers must therefore compare the returned count with
// what they asked for, not just test for a negative value.
TEST_F(SimTest, AFullDiskLetsPartOfAWriteThroughAndReadsCanComeUpShort) {
  StreamPtr s = files().OpenWrite("C:\\part.bin");
  ASSERT_TRUE(s);
  // The first write passes whole. From the second on, three bytes go through each time: "sec" of
  // "second", then "thi" of "third".
  faults().Inject({SimOp::kWrite, 2, true, SimError::kDiskFull, 3});
  EXPECT_EQ(s->Write("first", 5), 5);
  EXPECT_EQ(s->Write("second", 6), 3);
  EXPECT_EQ(files().LastErrorText(), "There is not enough space on the disk.");
  EXPECT_EQ(s->Write("third", 5), 3);
  // This new write fault decides the next call: it returns -1 and adds nothing, so the file ends
  // as 5 + 3 + 3 = 11 bytes.
  faults().Inject({SimOp::kWrite, 1, false, SimError::kDiskFull, -1});
  EXPECT_EQ(s->Write("fourth", 6), -1);
  s.reset();
  std::string bytes;
  ASSERT_TRUE(files().GetFile("C:\\part.bin", &bytes));
  EXPECT_EQ(bytes, "firstsecthi");
  // A short read looks like the end of the file to the reader.
  StreamPtr r = files().OpenRead("C:\\part.bin");
  ASSERT_TRUE(r);
  char buffer[16];
  faults().Inject({SimOp::kRead, 1, false, SimError::kAccessDenied, 4});
  EXPECT_EQ(r->Read(buffer, 11), 4);
  // The short read moved the position by the 4 bytes it gave, so the second read gets the other 7
  // of 11.
  EXPECT_EQ(r->Read(buffer, 11), 7);
}

// A clean run counts the calls; failing each one in turn must never crash
// and must end with the fault having fired exactly once.
TEST_F(SimTest, ACountedRunCanBeSweptCallByCall) {
  // Stops at the first step that fails and returns false. The stream is closed before the delete,
  // which would otherwise be refused because the file is in use.
  auto run = [this] {
    if (!files().CreateFolder("C:\\Sweep")) return false;
    StreamPtr s = files().OpenWrite("C:\\Sweep\\a.txt");
    bool ok = s && WriteAll(*s, "abc");
    s.reset();
    return ok && files().DeleteFile("C:\\Sweep\\a.txt") && files().RemoveFolder("C:\\Sweep");
  };
  // Setup calls may have been counted already; resetting makes the total belong to this run alone.
  faults().ResetCounts();
  ASSERT_TRUE(run());
  uint64_t calls = faults().Calls(SimOp::kAny);
  // One each for making the folder, opening, writing, deleting and removing. The loop below goes
  // from 1 to this number, so all five get their turn.
  EXPECT_EQ(calls, 5u);
  for (uint64_t n = 1; n <= calls; ++n) {
    files().PutFolder("C:\\Sweep");
    // A failed round can leave the folder or file behind; with the fault on the fourth call, for
    // example, a.txt stays. The clean-up works directly on the host, so the platform has to forget
    // what it cached about that folder.
    std::filesystem::remove_all(root_ + "/C/Sweep");
    files().ForgetCache();
    // Starts the counts anew, so the firing checked below belongs to this round and not to an
    // earlier one.
    faults().ResetCounts();
    faults().Inject({SimOp::kAny, static_cast<int>(n), false, SimError::kAccessDenied, -1});
    EXPECT_FALSE(run()) << n;
    EXPECT_EQ(faults().Fired(SimOp::kAny), 1u) << n;
  }
}

// ---- registry -------------------------------------------------------------

TEST_F(SimTest, RegistryKeysAreCaseInsensitiveAndOpenWriteNeverCreates) {
  EXPECT_EQ(reg().OpenWrite(RegRoot::kCurrentUser, "Software\\Acme\\Tool"), 0u);
  // The failed OpenWrite left nothing behind, not even the parent key. Create, by contrast, makes
  // all the missing levels in one call.
  EXPECT_EQ(reg().OpenRead(RegRoot::kCurrentUser, "Software\\Acme"), 0u);
  RegKey k = reg().Create(RegRoot::kCurrentUser, "Software\\Acme\\Tool");
  ASSERT_NE(k, 0u);
  ASSERT_TRUE(reg().SetString(k, "", "default"));
  ASSERT_TRUE(reg().SetString(k, "Path", "C:\\Tool"));
  reg().Close(k);
  // A backslash at the end of a key path is accepted, while a leading or doubled one is refused at
  // the end of this test.
  RegKey r = reg().OpenRead(RegRoot::kCurrentUser, "SOFTWARE\\acme\\TOOL\\");
  ASSERT_NE(r, 0u);
  std::string v;
  EXPECT_TRUE(reg().ReadString(r, "path", &v));
  EXPECT_EQ(v, "C:\\Tool");
  EXPECT_TRUE(reg().ReadString(r, "", &v));
  EXPECT_EQ(v, "default");
  EXPECT_FALSE(reg().ReadString(r, "missing", &v));
  EXPECT_FALSE(reg().SetString(r, "Path", "x"));  // opened for reading
  reg().Close(r);
  RegKey acme = reg().OpenRead(RegRoot::kCurrentUser, "software\\ACME");
  std::string name;
  ASSERT_TRUE(reg().SubkeyName(acme, 0, &name));
  EXPECT_EQ(name, "Tool");  // as created
  reg().Close(acme);
  // Other roots are other trees; an empty path opens the root.
  EXPECT_EQ(reg().OpenRead(RegRoot::kLocalMachine, "Software\\Acme"), 0u);
  RegKey root = reg().OpenRead(RegRoot::kCurrentUser, "");
  ASSERT_NE(root, 0u);
  // With an empty path the root itself is searched, so a top-level key can be tested without
  // opening anything.
  EXPECT_TRUE(reg().HasSubkey(RegRoot::kCurrentUser, "", "software"));
  reg().Close(root);
  // The opens that failed returned 0 and left no handle to close, and the others were all closed,
  // so none may remain.
  EXPECT_EQ(reg().OpenHandles(), 0u);
  for (const char* bad : {"\\Software", "Software\\\\Acme"})
    EXPECT_EQ(reg().OpenRead(RegRoot::kCurrentUser, bad), 0u) << bad;
}

// Keeps a handle to the deepest key while that key is deleted through its parent. Writing through
// the old handle then fails, and it is still handed to Close like any other.
TEST_F(SimTest, RegistryKeysWithSubkeysCannotBeDeleted) {
  RegKey k = reg().Create(RegRoot::kClassesRoot, "txtfile\\shell\\open\\command");
  ASSERT_NE(k, 0u);
  RegKey parent = reg().OpenWrite(RegRoot::kClassesRoot, "txtfile\\shell");
  EXPECT_FALSE(reg().DeleteSubkey(parent, "open"));
  EXPECT_TRUE(reg().DeleteSubkey(parent, "OPEN\\Command"));
  // The handle to the deleted key is dead, not dangling.
  EXPECT_FALSE(reg().SetString(k, "", "x"));
  EXPECT_TRUE(reg().DeleteSubkey(parent, "open"));
  EXPECT_FALSE(reg().DeleteSubkey(parent, "open"));
  uint32_t count = 9;
  EXPECT_TRUE(reg().SubkeyCount(parent, &count));
  EXPECT_EQ(count, 0u);
  reg().Close(k);
  reg().Close(parent);
}

// Sorting raw bytes would put "Alpha" and "Zed" before all the lower-case names, and comparing in
// lower case would move the underscore ahead of the letters. Either change would break the
// expected order.
TEST_F(SimTest, SubkeysEnumerateAlphabeticallyAsWindowsCompares) {
  RegKey k = reg().Create(RegRoot::kUsers, "Order");
  for (const char* n : {"beta", "Alpha", "_x", "Zed", "a_b", "ab"})
    reg().Close(reg().Create(RegRoot::kUsers, std::string("Order\\") + n));
  uint32_t count = 0;
  ASSERT_TRUE(reg().SubkeyCount(k, &count));
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0; i < count; ++i)
    if (reg().SubkeyName(k, i, &name)) names.push_back(name);
  // One past the last subkey fails; indexes run from 0 to count - 1.
  EXPECT_FALSE(reg().SubkeyName(k, count, &name));
  // Windows compares upper-cased names: "_" (0x5F) sorts after every letter.
  EXPECT_EQ(names, (std::vector<std::string>{"ab", "Alpha", "a_b", "beta", "Zed", "_x"}));
  reg().Close(k);
}

TEST_F(SimTest, RegistryDumpsAndLoadsRegeditText) {
  // A fresh registry holds the Windows keys that a later test looks up, and Dump would write them
  // along with the loaded ones.
  reg().Clear();
  const std::string text =
      "REGEDIT4\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\.abc]\r\n"
      "@=\"abcfile\"\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\abcfile]\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\abcfile\\Shell]\r\n"
      "@=\"open\"\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\abcfile\\Shell\\open]\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\abcfile\\Shell\\open\\Command]\r\n"
      "@=\"\\\"C:\\\\Program Files\\\\Abc\\\\abc.exe\\\" \\\"%1\\\"\"\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\Software]\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Abc]\r\n"
      "\"Notes\"=hex(1):6c,69,6e,65,0d,0a,00\r\n"
      "\"Count\"=dword:00000002\r\n"
      "\"Home\"=hex(2):25,41,25,00\r\n"
      "\r\n";
  ASSERT_TRUE(reg().Load(text));
  // The match is exact, so key order, blank lines, lower-case hex digits and CR LF endings all
  // belong to the format.
  EXPECT_EQ(reg().Dump(), text);
  RegKey cmd = reg().OpenRead(RegRoot::kClassesRoot, "ABCFILE\\shell\\OPEN\\command");
  std::string v;
  ASSERT_TRUE(reg().ReadString(cmd, "", &v));
  EXPECT_EQ(v, "\"C:\\Program Files\\Abc\\abc.exe\" \"%1\"");
  reg().Close(cmd);
  RegKey abc = reg().OpenRead(RegRoot::kLocalMachine, "software\\abc");
  // The bytes 6c,69,6e,65,0d,0a,00 come back as "line" and a line break; the final zero ends the
  // string and is not part of it.
  ASSERT_TRUE(reg().ReadString(abc, "notes", &v));
  EXPECT_EQ(v, "line\r\n");
  EXPECT_FALSE(reg().ReadString(abc, "Count", &v));  // not a string
  ASSERT_TRUE(reg().ReadString(abc, "Home", &v));    // REG_EXPAND_SZ reads as one
  // The variable comes back as written and is not expanded, so a caller that wants the expanded
  // text has to do it itself.
  EXPECT_EQ(v, "%A%");
  reg().Close(abc);

  // Deletions, line continuations and the version 5 header.
  ASSERT_TRUE(
      reg().Load("Windows Registry Editor Version 5.00\n"
                 "[-HKEY_CLASSES_ROOT\\abcfile]\n"
                 "[HKEY_LOCAL_MACHINE\\Software\\Abc]\n"
                 "\"Notes\"=-\n"
                 "\"Bytes\"=hex:01,02,\\\n"
                 "  03\n"));
  // The second load changed just what it names. The output is written under the REGEDIT4 header
  // although the input had the version 5 one, and the bytes continued on a second line are joined
  // into one value.
  EXPECT_EQ(
      reg().Dump(),
      "REGEDIT4\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\.abc]\r\n@=\"abcfile\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Abc]\r\n\"Count\"=dword:00000002\r\n\"Home\"=hex(2):25,41,25,00\r\n"
      "\"Bytes\"=hex:01,02,03\r\n\r\n");
  // These must be refused as a whole: an empty text, an unknown header, a value with no key above
  // it, an unknown root name and an unclosed string.
  for (const char* bad :
       {"", "REGEDIT5\r\n", "REGEDIT4\r\n\"a\"=\"no key yet\"\r\n", "REGEDIT4\r\n[HKEY_NOWHERE\\x]\r\n",
        "REGEDIT4\r\n[HKEY_USERS\\x]\r\n\"a\"=\"open\r\n"})
    EXPECT_FALSE(reg().Load(bad)) << bad;
}

// The registry and the disk must agree from the start: the folder named by the value is then
// looked up on the simulated drive.
TEST_F(SimTest, AFreshRegistryHasTheProgramFilesFolder) {
  RegKey k = reg().OpenRead(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  std::string v;
  ASSERT_TRUE(reg().ReadString(k, "programfilesdir", &v));
  EXPECT_EQ(v, "C:\\Program Files");
  reg().Close(k);
  EXPECT_TRUE(files().FolderExists(v));
  EXPECT_NE(
      reg().OpenWrite(RegRoot::kLocalMachine, "software\\microsoft\\windows\\currentversion\\uninstall"), 0u);
}

// ---- code pages and scripts -------------------------------------------------

TEST_F(SimTest, CodePagesAndScriptsConvertThroughIcu) {
  // The outputs are computed while the table below is filled; the loop only compares them.
  // MapScript reads GBK when asked for simplified text and Big5 for traditional, so Big5 text is
  // converted before it is simplified. Inputs with a zero inside are built with an explicit
  // length, or they would end at that zero before reaching the call.
  Text& t = sim_->text();
  struct Case {
    const char* what;
    std::string out;
    std::string expected;
  } cases[] = {
      {"GBK to Big5", t.ConvertCodePage("\xD6\xD0\xCE\xC4", 936, 950), "\xA4\xA4\xA4\xE5"},  // 中文
      {"Big5 to GBK", t.ConvertCodePage("\xA4\xA4\xA4\xE5", 950, 936), "\xD6\xD0\xCE\xC4"},
      // Big5 lacks the simplified 电脑: Windows' default character.
      {"simplified into Big5", t.ConvertCodePage("\xB5\xE7\xC4\xD4", 936, 950), "??"},
      {"ASCII passes", t.ConvertCodePage("abc 123", 950, 936), "abc 123"},
      {"a zero ends the text", t.ConvertCodePage(std::string("ab\0cd", 5), 936, 950), "ab"},
      {"unknown page", t.ConvertCodePage("abc", 1252, 936), ""},
      {"empty", t.ConvertCodePage("", 936, 950), ""},
      // 電腦 recoded to GBK, then simplified to 电脑.
      {"to simplified", t.MapScript(t.ConvertCodePage("\xB9\x71\xB8\xA3", 950, 936), true),
       "\xB5\xE7\xC4\xD4"},
      {"simplified stays", t.MapScript("\xD6\xD0\xCE\xC4", true), "\xD6\xD0\xCE\xC4"},
      // 后 becomes 後 on the way to traditional characters (Big5 text).
      {"to traditional", t.MapScript("\xA6\x5A", false), "\xAB\xE1"},
      {"mapping stops at a zero", t.MapScript(std::string("\xA6\x5A\0\xA6\x5A", 5), false), "\xAB\xE1"},
      {"empty mapping", t.MapScript("", true), ""},
  };
  // An unsupported code page gives the same empty result as empty input, so callers cannot tell
  // the two apart from the text alone.
  for (const Case& c : cases) EXPECT_EQ(c.out, c.expected) << c.what;
}

// ---- shell ----------------------------------------------------------------

TEST_F(SimTest, ProgramsAreRecordedInsteadOfStarted) {
  EXPECT_EQ(shell().Execute("open", "regedit", "/s \"C:\\a.reg\"", "C:\\WINDOWS\\", kShowNormal), 42);
  // The answer 42 was the default; this one applies from the next call on. Windows treats results
  // up to 32 as failures, so the second start is recorded as not started.
  shell().SetExecuteResult(2);
  EXPECT_EQ(shell().Execute("open", "C:\\App\\x.exe", "/RegServer", "", kShowNormal), 2);
  ASSERT_EQ(shell().Starts().size(), 2u);
  EXPECT_EQ(shell().Starts()[0].file, "regedit");
  EXPECT_EQ(shell().Starts()[0].parameters, "/s \"C:\\a.reg\"");
  EXPECT_EQ(shell().Starts()[0].folder, "C:\\WINDOWS\\");
  EXPECT_TRUE(shell().Starts()[0].started);
  EXPECT_FALSE(shell().Starts()[1].started);

  // PutFile makes the missing App folder on the way, which OpenWrite would not do.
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
  // Without quotes the blank in "Program Files" is ambiguous, so the shorter "C:\Program" is tried
  // before the full path. When nothing matches, the attempt is still recorded, with an empty
  // program.
  for (const Case& c : cases) {
    EXPECT_EQ(shell().StartHiddenIdle(c.command_line), c.started) << c.command_line;
    EXPECT_EQ(shell().Starts().back().program, c.program);
    EXPECT_EQ(shell().Starts().back().command_line, c.command_line);
  }
}

// Without a table entry the disk decides: an existing file registers and a missing one cannot be
// loaded. An entry set by the test takes precedence and matches despite other case and slashes.
// Three calls give three records, whatever they answered.
TEST_F(SimTest, RegistrationAnswersFromTheFileOrTheTable) {
  ASSERT_TRUE(files().PutFile("C:\\App\\a.dll", "MZ"));
  EXPECT_EQ(shell().RegisterDll("C:\\App\\a.dll"), RegisterResult::kOk);
  EXPECT_EQ(shell().RegisterDll("C:\\App\\b.dll"), RegisterResult::kNotLoaded);
  shell().SetRegisterResult("c:/app/A.DLL", RegisterResult::kNoEntry);
  EXPECT_EQ(shell().RegisterDll("C:\\App\\a.dll"), RegisterResult::kNoEntry);
  EXPECT_EQ(shell().Registrations().size(), 3u);
}

// The numbers are Windows' CSIDL values, here desktop, programs and start menu. The call creates
// the Desktop folder when it is missing, so merely asking changes the disk; a number that is not
// simulated gives an empty string.
TEST_F(SimTest, SpecialFoldersAppearWhenFirstAskedFor) {
  EXPECT_FALSE(files().FolderExists("C:\\Users\\user\\Desktop"));
  EXPECT_EQ(shell().SpecialFolder(0), "C:\\Users\\user\\Desktop");
  EXPECT_TRUE(files().FolderExists("C:\\Users\\user\\Desktop"));
  EXPECT_EQ(shell().SpecialFolder(2),
            "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
  EXPECT_EQ(shell().SpecialFolder(11), "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu");
  EXPECT_EQ(shell().SpecialFolder(5), "");
  // After this the path is empty although the directory made above still exists, which lets a test
  // play a machine without that folder.
  shell().SetSpecialFolder(0, "");
  EXPECT_EQ(shell().SpecialFolder(0), "");
}

// Fills all the fields with awkward contents, such as quotes and a line break, and expects them
// back unchanged through another spelling of the file name.
TEST_F(SimTest, ShortcutsRoundTripAndAnythingElseIsUnreadable) {
  Shortcut link;
  link.path = "C:\\App\\run.exe";
  link.arguments = "-x \"y\"";
  link.working_folder = "C:\\App";
  link.description = "line one\r\nline two";
  link.icon_path = "C:\\App\\run.ico";
  link.icon_index = 1;
  std::string desktop = shell().SpecialFolder(0);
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
  // The damaged variants include a good link cut by one byte and one with a byte added, so a
  // reader that stops at the last field without checking for the end would fail here.
  for (const std::string& bytes :
       {std::string("not a link"), std::string(), good.substr(0, good.size() - 1), good + "x"}) {
    ASSERT_TRUE(files().PutFile(desktop + "\\Bad.lnk", bytes));
    EXPECT_FALSE(shell().ReadShortcut(desktop + "\\Bad.lnk", &back)) << bytes;
  }
  EXPECT_FALSE(shell().ReadShortcut(desktop + "\\None.lnk", &back));

  // One missing folder level is made; two are not, and the save fails.
  EXPECT_TRUE(shell().CreateShortcut(desktop + "\\Group\\a.lnk", link));
  EXPECT_FALSE(shell().CreateShortcut(desktop + "\\No\\Such\\a.lnk", link));
  ASSERT_TRUE(files().SetAttributes(desktop + "\\Run.lnk", kAttrReadOnly));
  EXPECT_FALSE(shell().CreateShortcut(desktop + "\\Run.lnk", link));
  // Counts the attempts: Run.lnk and Group\a.lnk worked, No\Such\a.lnk and the read-only Run.lnk
  // did not.
  EXPECT_EQ(shell().ShortcutSaves().size(), 4u);
}

// ---- the main window --------------------------------------------------------

TEST_F(SimTest, TheWindowStartsAsTheRealOneIsBuilt) {
  // The expected state comes from the kInitialControls table, so a row added there is checked
  // without a change here. None of the controls may start checked.
  for (int i = 0; i < kInitialControlCount; ++i) {
    const ControlInit& c = kInitialControls[i];
    EXPECT_EQ(ui().IsVisible(c.control), c.visible) << i;
    EXPECT_EQ(ui().IsEnabled(c.control), c.enabled) << i;
    EXPECT_FALSE(ui().IsChecked(c.control)) << i;
  }
  EXPECT_EQ(ui().GetText(Control::kMainWindow), "Tessel Install Load");
  EXPECT_EQ(ui().GetText(Control::kInfoLabel), "Please don''t hack my work!");
  EXPECT_EQ(ui().GetText(Control::kCopyrightLabel), kBuiltInCopyright);
  EXPECT_EQ(ui().LogText(), kBuiltInLicence);
  EXPECT_EQ(ui().GetText(Control::kFolderEdit), "");
  EXPECT_EQ(ui().ApplicationTitle(), "quelby");
  EXPECT_EQ(ui().GetFontColour(Control::kBackgroundRed), 0xFFFFFFu);
  EXPECT_EQ(ui().GetFontColour(Control::kSkipCrcCheck), 0xFF00FFu);
  EXPECT_EQ(ui().LogBackgroundColour(), ui().SystemColour(5));
  // -1 stands for no selection, as in a Windows combo box.
  EXPECT_EQ(ui().ListIndex(), -1);
}

// Sorting ignores case but does not merge equal names: "A.txt" and "a.TXT" both stay, in the order
// they were added.
TEST_F(SimTest, TheFileListSortsLikeASortedComboBox) {
  for (const char* n : {"b.txt", "A.txt", "sub\\z.txt", "a.TXT", "C.txt"}) ui().ListAdd(n);
  EXPECT_EQ(ui().ListItems(), (std::vector<std::string>{"A.txt", "a.TXT", "b.txt", "C.txt", "sub\\z.txt"}));
  ui().ListSelect(2);
  // The new item sorts to the front and moves "b.txt" from index 2 to 3. An index kept by a caller
  // is therefore out of date after an add.
  ui().ListAdd("0.txt");  // the selection follows its item
  EXPECT_EQ(ui().ListIndex(), 3);
  EXPECT_EQ(ui().ListText(), "b.txt");
  // An index past the end clears the selection and does not keep the old one.
  ui().ListSelect(99);
  EXPECT_EQ(ui().ListIndex(), -1);
  EXPECT_EQ(ui().ListText(), "");
  ui().ListClear();
  EXPECT_EQ(ui().ListCount(), 0);
}

// Answers are queued before the dialog opens and used up in order. With none left, a question
// returns kNone, as if the user had closed it, and it is recorded all the same, so a test can
// check what was asked.
TEST_F(SimTest, DialogsAnswerFromTheQueuedScript) {
  ui().QueueAnswer(Answer::kSecond);
  EXPECT_EQ(ui().Question("Sure?", "t", "Yes", "No"), Answer::kSecond);
  EXPECT_EQ(ui().Question("Again?", "t", "Yes", "No"), Answer::kNone);  // closed
  ASSERT_EQ(ui().Questions().size(), 2u);
  EXPECT_EQ(ui().Questions()[0].second, "No");

  // The folder dialog keeps its last good path over a cancel.
  EXPECT_EQ(ui().BrowseFolder(), "");
  ui().QueueBrowse("D:\\Games");
  // An empty entry plays a cancel. BrowseFolder then returns the earlier path again, so its result
  // does not tell a cancel from a second choice of the same folder.
  ui().QueueBrowse("");
  EXPECT_EQ(ui().BrowseFolder(), "D:\\Games");
  EXPECT_EQ(ui().BrowseFolder(), "D:\\Games");

  uint32_t colour = 0x123456, custom[16] = {};
  ui().QueueColour(true, 0xABCDEF);
  // A cancelled colour dialog returns false and leaves the caller's colour alone. The recorded
  // starts show the colour each dialog opened with: 0x123456, then the 0xABCDEF chosen the first
  // time.
  ui().QueueColour(false);
  EXPECT_TRUE(ui().ChooseColour(&colour, custom));
  EXPECT_EQ(colour, 0xABCDEFu);
  EXPECT_FALSE(ui().ChooseColour(&colour, custom));
  EXPECT_EQ(colour, 0xABCDEFu);
  EXPECT_EQ(ui().ColourDialogStarts(), (std::vector<uint32_t>{0x123456, 0xABCDEF}));
}

// Records the private messages it gets and pumps again from inside the handler, as a long run
// would. Message 1 also ends the process, which lets a test see what is still delivered after
// that. It keeps a reference to the platform, so the platform must outlive it.
class CountingEvents : public UiEvents {
 public:
  explicit CountingEvents(SimPlatform& sim) : sim_(sim) {}
  void OnClick(Control) override {}
  void OnListChange() override {}
  void OnCommand(Command) override {}
  void OnLink(const std::string&) override {}
  void OnPrivateMessage(int index) override {
    // Recorded before End is called, so the message that ends the process still appears in the
    // list.
    messages.push_back(index);
    if (index == 1) sim_.process().End(0);
    sim_.platform().ui.PumpMessages();  // a run processes messages as it goes
  }
  void OnClose() override {}
  std::vector<int> messages;

 private:
  SimPlatform& sim_;
};

// Three messages are posted: 0, 1 and 0. The first survives a pump with no receiver, the loop
// delivers 0 and then 1, and message 1 ends the process, so the last 0 stays pending.
TEST_F(SimTest, PostedMessagesWaitForTheLoopAndStopWhenTheProcessEnds) {
  CountingEvents events(*sim_);
  int callbacks = 0;
  ui().SetPumpCallback([&] {
    ++callbacks;
    // If this nested pump called the callback again, it would recurse without end.
    ui().PumpMessages();  // not re-entered
  });
  ui().PostPrivate(0);
  ui().PumpMessages();  // nothing attached: the message waits
  EXPECT_TRUE(events.messages.empty());
  ui().PostPrivate(1);
  ui().PostPrivate(0);
  ui().RunMessageLoop(events);
  EXPECT_EQ(events.messages, (std::vector<int>{0, 1}));
  EXPECT_TRUE(sim_->process().Ended());
  EXPECT_EQ(sim_->process().ExitCode(), 0);
  EXPECT_EQ(ui().PendingMessages(), 1u);
  // One for the pump before the loop and one for the pump in the handler of message 0. The handler
  // of message 1 pumps after the process has ended and adds none.
  EXPECT_EQ(callbacks, 2);
  int pumps = ui().PumpCount();
  ui().PumpMessages();  // an ended process runs nothing more
  EXPECT_EQ(callbacks, 2);
  // The call is still counted, though it delivers nothing and skips the callback.
  EXPECT_EQ(ui().PumpCount(), pumps + 1);
  // The first exit code stands; ending the process again with 3 does not change it.
  sim_->process().End(3);
  EXPECT_EQ(sim_->process().ExitCode(), 0);
}

TEST_F(SimTest, TheLogViewStopsAtItsLimit) {
  // A new window already shows the licence text in the log, so it is emptied first. LogAppend adds
  // no line break of its own: "a" and "b" end up on one line.
  ui().LogClear();
  ui().LogAppend("a");
  ui().LogAppend("b\r\n");
  EXPECT_EQ(ui().LogText(), "ab\r\n");
  // Five characters over the limit are cut off without an error. Once the log is full, an append
  // has no visible effect, so text near the limit can be lost silently.
  ui().LogLoad(std::string(SimUi::kLogLimit + 5, 'x'));
  EXPECT_EQ(ui().LogText().size(), SimUi::kLogLimit);
  ui().LogAppend("more");
  EXPECT_EQ(ui().LogText().size(), SimUi::kLogLimit);
}

// ---- snapshots ------------------------------------------------------------

TEST_F(SimTest, SnapshotsShowWhatARunChanged) {
  ASSERT_TRUE(files().PutFile("C:\\Old\\gone.txt", "bye"));
  ASSERT_TRUE(files().PutFile("C:\\Keep\\same.txt", "same"));
  ASSERT_TRUE(files().PutFile("C:\\Keep\\edit.txt", "v1"));
  // Taken after the starting files are in place, so they count as the old state and not as
  // additions.
  SimSnapshot before = sim_->Snapshot();
  ASSERT_TRUE(files().DeleteFile("C:\\Old\\gone.txt"));
  ASSERT_TRUE(files().RemoveFolder("C:\\Old"));
  // Both texts are two bytes long, so comparing sizes alone would miss the edit.
  ASSERT_TRUE(Write("C:\\Keep\\edit.txt", "v2"));  // same size, other contents
  // Adding read-only (0x01) to the archive bit (0x20) gives the 0x21 in the report. Leaving the
  // archive bit out would have shown up as a second change.
  ASSERT_TRUE(files().SetAttributes("C:\\Keep\\same.txt", kAttrReadOnly | kAttrArchive));
  RegKey k = reg().Create(RegRoot::kLocalMachine, "Software\\New");
  reg().SetString(k, "a", "1");
  reg().Close(k);
  Shortcut link;
  link.path = "C:\\Keep\\same.txt";
  // The Desktop folder does not exist until SpecialFolder is called here, so the report lists the
  // folder as well as the shortcut.
  ASSERT_TRUE(shell().CreateShortcut(shell().SpecialFolder(0) + "\\S.lnk", link));
  std::string diff = DiffSnapshots(before, sim_->Snapshot());
  // Lines are looked up one at a time, so the test does not fix their order. The trailing line
  // break in each makes the match run to the end of the line.
  for (const char* line :
       {"- file C:\\Old\\gone.txt (3 bytes)\n", "- folder C:\\Old\n",
        "* file C:\\Keep\\edit.txt (2 -> 2 bytes)\n", "* attributes C:\\Keep\\same.txt (0x20 -> 0x21)\n",
        "+ folder C:\\Users\\user\\Desktop\n",
        "+ key [HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\n",  // SOFTWARE was there
        "+ value [HKEY_LOCAL_MACHINE\\SOFTWARE\\New] \"a\"=\"1\"\n",
        "+ shortcut C:\\Users\\user\\Desktop\\S.lnk -> C:\\Keep\\same.txt\n"})
    EXPECT_NE(diff.find(line), std::string::npos) << line << "\nin:\n" << diff;
  // The size of same.txt is 4, and a change of attributes alone must not be reported as a change
  // of the file.
  EXPECT_EQ(diff.find("same.txt (4"), std::string::npos) << diff;
  // A snapshot compared with itself gives an empty report, so callers can test for "nothing
  // changed" with an empty string.
  EXPECT_EQ(DiffSnapshots(before, before), "");
}

}  // namespace
}  // namespace tessel
