// The simulated disk: paths, attributes, sharing, folders and streams as
// Windows has them.
#include <algorithm>
#include <fstream>

#include "sim_fixture.h"

namespace tessel {
namespace {

// ---- paths --------------------------------------------------------------

TEST_F(SimTest, PathsAreCaseInsensitiveAndKeepTheCaseTheyWereMadeWith) {
  // CreateFolder makes one level only, so this relies on the simulated disk coming with a Program
  // Files folder.
  ASSERT_TRUE(files().CreateFolder("C:\\Program Files\\MyApp"));
  ASSERT_TRUE(Write("C:\\Program Files\\MyApp\\ReadMe.TXT", "hello"));
  // The last three spellings depend on this: two are relative to the current directory, and the
  // one with a leading backslash takes its drive.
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
  for (const char* path : spellings) EXPECT_EQ(ReadAll(path), "hello") << path;
  EXPECT_EQ(Names("C:\\PROGRAM FILES\\MYAPP"), (std::vector<std::string>{".", "..", "ReadMe.TXT"}));
  // Rewriting under another spelling replaces the file and keeps its name.
  ASSERT_TRUE(Write("c:\\program files\\myapp\\README.txt", "again"));
  EXPECT_EQ(Names("C:\\Program Files\\MyApp"), (std::vector<std::string>{".", "..", "ReadMe.TXT"}));
  // The path on the host must use the spelling the file was made with, since a host file system
  // may tell upper from lower case.
  EXPECT_EQ(files().HostPath("c:\\PROGRAM files\\myapp\\readme.txt"),
            root_ + "/C/Program Files/MyApp/ReadMe.TXT");
}

TEST_F(SimTest, TrailBytesOfDoubleByteNamesAreNotFolded) {
  // GBK "電腦" ends in the trail byte 0x58 ("X"); with 0x78 ("x") it is
  // another character, so another file.
  std::string upper = "C:\\\xEB\x8A\xC4\x58.txt", lower = "C:\\\xEB\x8A\xC4\x78.txt";
  // If case were folded byte by byte, 0x78 would become 0x58 and the second write would replace
  // the first, so that `upper` would read "2".
  ASSERT_TRUE(Write(upper, "1"));
  ASSERT_TRUE(Write(lower, "2"));
  EXPECT_EQ(ReadAll(upper), "1");
  EXPECT_EQ(ReadAll(lower), "2");
  // The drive letter and the extension still ignore case; only the trail byte is left alone.
  EXPECT_EQ(ReadAll("c:\\\xEB\x8A\xC4\x58.TXT"), "1");
}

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
  // The first two cases differ in what is missing: without the folder it is the path that can't be
  // found, without the file alone it is the file.
  for (const Case& c : cases) {
    EXPECT_EQ(files().OpenRead(c.path), nullptr) << c.path;
    EXPECT_EQ(files().LastErrorText(), c.error) << c.path;
  }
  // The path has 3 + 240 + 1 + 30 = 274 characters. Its folder does not exist either, but the
  // length is reported first.
  std::string deep = "C:\\" + std::string(240, 'a') + "\\" + std::string(30, 'b');
  EXPECT_EQ(files().OpenWrite(deep), nullptr);
  EXPECT_EQ(files().LastErrorText(), "The filename or extension is too long.");
}

// Paths up to 260 characters work for files and folders, as under Wine; at
// 261 the one call fails, and nothing is made.
TEST_F(SimTest, PathsPastTwoHundredSixtyCharactersAreTooLong) {
  const struct {
    size_t length;
    bool made;
  } cases[] = {{247, true}, {248, true}, {259, true}, {260, true}, {261, false}, {277, false}};
  const std::string parent = "C:\\" + std::string(200, 'p');
  ASSERT_TRUE(files().CreateFolder(parent));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // The parent takes 3 + 200 = 203 characters and the separator one more, so a length of 260
    // leaves 56 for the name.
    const std::string name = parent + "\\" + std::string(c.length - parent.size() - 1, 'f');
    EXPECT_EQ(files().CreateFolder(name), c.made);
    if (!c.made) EXPECT_EQ(files().LastErrorText(), "The filename or extension is too long.");
    EXPECT_EQ(files().FolderExists(name), c.made);
    const std::string file = parent + "\\" + std::string(c.length - parent.size() - 1, 'g');
    // The stream is a temporary that closes at the end of this statement, before the file is
    // looked up. The file is named with another letter than the folder so that the two don't
    // collide.
    EXPECT_EQ(files().OpenWrite(file) != nullptr, c.made);
    EXPECT_EQ(files().FileExists(file), c.made);
  }
}

TEST_F(SimTest, OtherDrivesExistOnlyWhenAdded) {
  EXPECT_FALSE(files().CreateFolder("D:\\Tool"));
  // The letter is given in lower case and the folder on the host is still named D.
  ASSERT_TRUE(files().AddDrive('d'));
  EXPECT_TRUE(files().CreateFolder("d:\\Tool"));
  EXPECT_TRUE(files().FolderExists("D:\\TOOL"));
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/D/Tool"));
}

// ---- attributes, sharing, folders ----------------------------------------

TEST_F(SimTest, AttributesLiveInTheSideTable) {
  ASSERT_TRUE(Write("C:\\a.txt", "x"));
  ASSERT_TRUE(files().CreateFolder("C:\\Sub"));
  // Attributes are compared as hexadecimal text, so 16 for the root below is 10 for a directory, 4
  // for system and 2 for hidden.
  EXPECT_EQ(Attributes("C:\\a.txt"), "20");  // archive
  EXPECT_EQ(Attributes("C:\\Sub"), "10");    // a plain directory
  EXPECT_EQ(Attributes("C:\\"), "16");       // the root is hidden and system
  ASSERT_TRUE(files().SetAttributes("C:\\a.txt", kAttrReadOnly | kAttrHidden));
  EXPECT_EQ(Attributes("c:\\A.TXT"), "03");
  ASSERT_TRUE(files().SetAttributes("C:\\a.txt", 0));
  EXPECT_EQ(Attributes("C:\\a.txt"), "80");  // nothing set reads as normal
  ASSERT_TRUE(files().SetAttributes("C:\\Sub", kAttrHidden));
  // Setting the attributes of a folder replaces the hidden flag and the like but can't take the
  // directory flag away: 02 was set and 12 is read.
  EXPECT_EQ(Attributes("C:\\Sub"), "12");
  std::vector<DirEntry> entries;
  ASSERT_TRUE(files().ListFolder("C:\\", &entries));
  ASSERT_GE(entries.size(), 2u);
  // Stays false if the folder is not listed at all, so a missing entry fails the test too.
  bool seen = false;
  for (const DirEntry& e : entries)
    if (e.name == "Sub") seen = e.attributes == (kAttrDirectory | kAttrHidden);
  EXPECT_TRUE(seen);
  // An overwrite through OpenWrite leaves a plain archived file.
  ASSERT_TRUE(files().SetAttributes("C:\\a.txt", kAttrReadOnly));
  EXPECT_FALSE(Write("C:\\a.txt", "y"));
  ASSERT_TRUE(files().SetAttributes("C:\\a.txt", kAttrNormal));
  EXPECT_TRUE(Write("C:\\a.txt", "y"));
  // The file was set to normal before the write and reads as archive after it, because writing
  // makes the attributes anew.
  EXPECT_EQ(Attributes("C:\\a.txt"), "20");
}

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
    // Overwriting and deleting follow different rules: a hidden or system file refuses the first
    // and allows the second, while a read-only file refuses both.
    EXPECT_EQ(files().DeleteFile("C:\\f.dat"), c.remove) << c.attributes;
    if (!c.remove) {
      EXPECT_EQ(files().LastErrorText(), "Access is denied.");
    }
    // A read-only file would survive the delete and get in the way of the next case. Where the
    // file is already gone both calls fail, and their results are ignored.
    files().SetAttributes("C:\\f.dat", 0);
    files().DeleteFile("C:\\f.dat");
  }
}

// A handle opened to delete deletes when it is closed, not before; other
// handles must share deleting for it to open at all, and a read-only file or
// a plain reader's handle refuses it.
TEST_F(SimTest, AFileOpenedToDeleteGoesWhenItsHandleCloses) {
  // Who stands in the way of deleting. The two readers differ only in whether they share deletion,
  // which decides if the handle opens; the last two get a handle but may not delete through it.
  enum Holder { kNobody, kReaderSharingDelete, kReaderNotSharingDelete, kReadOnlyFile, kPlainHandle };
  struct Case {
    Holder holder;
    bool opens, deletes;
  } cases[] = {
      {kNobody, true, true},
      {kReaderSharingDelete, true, true},
      {kReaderNotSharingDelete, false, false},
      {kReadOnlyFile, true, false},
      {kPlainHandle, true, false},  // OpenRead's handle has no delete access
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(files().PutFile("C:\\App\\f.dat", "data"));
    // Zero means that nothing is held, and ReleaseHold is called with it in the cases that hold
    // nothing.
    int hold = 0;
    if (c.holder == kReaderSharingDelete || c.holder == kReaderNotSharingDelete)
      hold = files().HoldOpen("C:\\App\\f.dat", SimFiles::kAccessRead,
                              SimFiles::kAccessRead | (c.holder == kReaderSharingDelete ? SimFiles::kAccessDelete : 0));
    if (c.holder == kReadOnlyFile) ASSERT_TRUE(files().SetAttributes("C:\\App\\f.dat", kAttrReadOnly));
    StreamPtr s = c.holder == kPlainHandle ? files().OpenRead("C:\\app\\F.DAT") : files().OpenReadToDelete("C:\\app\\F.DAT");
    EXPECT_EQ(s != nullptr, c.opens) << c.holder;
    if (s) {
      char bytes[4];
      EXPECT_EQ(s->Read(bytes, 4), 4) << c.holder;
      // This only marks the file. A refusal is reported at once, while a success has no visible
      // effect until the stream is reset below.
      EXPECT_EQ(files().DeleteOpened(*s), c.deletes) << c.holder;
      if (!c.deletes) {
        EXPECT_EQ(files().LastErrorText(), "Access is denied.") << c.holder;
      }
      EXPECT_TRUE(files().FileExists("C:\\App\\f.dat")) << c.holder;  // still there while open
      s.reset();
    }
    files().ReleaseHold(hold);
    // Checked after both the stream and the other holder are gone. Where the handle never opened,
    // the file must simply still be there.
    EXPECT_EQ(files().FileExists("C:\\App\\f.dat"), !c.deletes) << c.holder;
    std::vector<DirEntry> entries;  // the listing knows too
    ASSERT_TRUE(files().ListFolder("C:\\App", &entries));
    EXPECT_EQ(entries.size(), c.deletes ? 2u : 3u) << c.holder;  // ".", ".." and the file
    files().SetAttributes("C:\\App\\f.dat", 0);
    files().DeleteFile("C:\\App\\f.dat");
  }
}

TEST_F(SimTest, OpenFilesShareAsWindowsShareModesSay) {
  const std::string in_use =
      "The process cannot access the file because it is being used by another process.";
  // A second open works only if each side shares what the other does. The holders cover the
  // program's own streams and handles of other programs, whose access and sharing are given to
  // HoldOpen.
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
        hold = files().HoldOpen("C:\\pkg.exe", SimFiles::kAccessRead,
                                SimFiles::kAccessRead | SimFiles::kAccessWrite);
        break;
      case kOtherExclusive:
        hold = files().HoldOpen("C:\\pkg.exe", SimFiles::kAccessRead | SimFiles::kAccessWrite, 0);
        break;
    }
    ASSERT_TRUE(held || hold) << c.holder;
    // The stream closes at the end of the statement. Were it kept, this reader would itself block
    // the write that is tried next.
    EXPECT_EQ(files().OpenRead("C:\\PKG.EXE") != nullptr, c.read) << c.holder;
    EXPECT_EQ(files().OpenWrite("C:\\PKG.EXE") != nullptr, c.write) << c.holder;
    if (!c.write) {
      EXPECT_EQ(files().LastErrorText(), in_use);
    }
    // No holder shares deletion, so the delete is refused in each case and the file is there for
    // the next one.
    EXPECT_EQ(files().DeleteFile("C:\\pkg.exe"), c.remove) << c.holder;
    if (!c.remove) {
      EXPECT_EQ(files().LastErrorText(), in_use);
    }
    // One of the two is empty in each case, and releasing both saves asking which kind of holder
    // it was.
    held.reset();
    files().ReleaseHold(hold);
    // Closed again, everything is allowed.
    EXPECT_TRUE(files().OpenWrite("C:\\pkg.exe") != nullptr);
  }
  // A stream outliving the platform does not take it down with it.
  StreamPtr orphan = files().OpenRead("C:\\pkg.exe");
  // This destroys the disk, so nothing in the test may use files() after it. The stream must
  // notice that its disk is gone and answer 0 instead of reaching into freed memory.
  sim_.reset();
  EXPECT_EQ(orphan->Size(), 0);
}

TEST_F(SimTest, FoldersAreMadeOneLevelAtATimeAndRemovedOnlyWhenEmpty) {
  EXPECT_FALSE(files().CreateFolder("C:\\App\\Bin"));
  EXPECT_EQ(files().LastErrorText(), "The system cannot find the path specified.");
  ASSERT_TRUE(files().CreateFolder("C:\\App"));
  EXPECT_FALSE(files().CreateFolder("c:\\app"));
  EXPECT_EQ(files().LastErrorText(), "Cannot create a file when that file already exists.");
  ASSERT_TRUE(files().CreateFolder("C:\\App\\Bin\\"));
  ASSERT_TRUE(Write("C:\\App\\Bin\\x.dll", "dll"));
  // The root exists from the start and can't be made again.
  EXPECT_FALSE(files().CreateFolder("C:\\"));

  EXPECT_FALSE(files().RemoveFolder("C:\\App"));
  EXPECT_EQ(files().LastErrorText(), "The directory is not empty.");
  // Each call refuses the other kind with its own error: removing a file as a folder is an invalid
  // directory name, and deleting a folder as a file is denied access.
  EXPECT_FALSE(files().RemoveFolder("C:\\App\\Bin\\x.dll"));
  EXPECT_EQ(files().LastErrorText(), "The directory name is invalid.");
  EXPECT_FALSE(files().DeleteFile("C:\\App\\Bin"));
  EXPECT_EQ(files().LastErrorText(), "Access is denied.");
  ASSERT_TRUE(files().DeleteFile("C:\\App\\Bin\\x.dll"));

  // The process holds its current directory: leave it before removing it.
  ASSERT_TRUE(files().SetCurrentDirectory("C:\\App\\Bin"));
  EXPECT_FALSE(files().RemoveFolder("C:\\App\\Bin"));
  // Moving up by ".." releases the folder, and leaves the process where the bare name "Bin" can be
  // resolved.
  ASSERT_TRUE(files().SetCurrentDirectory(".."));
  EXPECT_EQ(files().CurrentDirectory(), "C:\\App");
  EXPECT_TRUE(files().RemoveFolder("Bin"));  // by bare name, relative to it
  ASSERT_TRUE(files().SetAttributes("C:\\App", kAttrReadOnly));
  // C:\\App is still the current directory here. Leaving it first makes sure that the refusal that
  // follows comes from the read-only attribute.
  ASSERT_TRUE(files().SetCurrentDirectory("C:\\"));
  EXPECT_FALSE(files().RemoveFolder("C:\\App"));
  files().SetAttributes("C:\\App", 0);
  EXPECT_TRUE(files().RemoveFolder("C:\\App"));
  EXPECT_FALSE(files().FolderExists("C:\\App"));
  EXPECT_FALSE(files().SetCurrentDirectory("C:\\App"));
}

TEST_F(SimTest, ListingsComeSortedWithDotEntriesExceptAtARoot) {
  ASSERT_TRUE(files().CreateFolder("C:\\L"));
  // Each file holds its own name as its text, so its size is the length of the name.
  for (const char* n : {"beta.txt", "Alpha.txt", "_x", "Zed"})
    ASSERT_TRUE(files().PutFile(std::string("C:\\L\\") + n, n));
  ASSERT_TRUE(files().CreateFolder("C:\\L\\sub"));
  // Names sort as if in upper case: "_" is 0x5F, after "Z" at 0x5A, so "_x" comes last. Folded to
  // lower case, it would come before "Alpha.txt".
  EXPECT_EQ(Names("C:\\L"),
            (std::vector<std::string>{".", "..", "Alpha.txt", "beta.txt", "sub", "Zed", "_x"}));
  std::vector<DirEntry> entries;
  ASSERT_TRUE(files().ListFolder("C:\\L\\", &entries));
  // Index 2 is the first entry after the two dots, "Alpha.txt" with 9 characters, and index 4 is
  // the folder "sub".
  EXPECT_EQ(entries[2].size, 9u);
  EXPECT_EQ(entries[2].attributes, static_cast<uint32_t>(kAttrArchive));
  EXPECT_EQ(entries[4].attributes, static_cast<uint32_t>(kAttrDirectory));
  std::vector<std::string> root = Names("C:\\");
  ASSERT_FALSE(root.empty());
  // A root has no parent, and its listing starts with a real name.
  EXPECT_NE(root[0], ".");
  EXPECT_EQ(Names("C:\\missing"), std::vector<std::string>{"<fails>"});
  EXPECT_EQ(Names("C:\\L\\Zed"), std::vector<std::string>{"<fails>"});

  uint32_t size = 0, attributes = 0;
  EXPECT_TRUE(files().FileSize("c:\\l\\ALPHA.TXT", &size, &attributes));
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(attributes, static_cast<uint32_t>(kAttrArchive));
  ASSERT_TRUE(files().SetAttributes("C:\\L\\alpha.txt", kAttrReadOnly | kAttrHidden));
  EXPECT_TRUE(files().FileSize("C:\\L\\alpha.txt", &size, &attributes));
  EXPECT_EQ(attributes, static_cast<uint32_t>(kAttrReadOnly | kAttrHidden));
  // A folder has no file size, so the call fails just as it does for a missing name.
  EXPECT_FALSE(files().FileSize("C:\\L\\sub", &size, &attributes));
  EXPECT_FALSE(files().FileSize("C:\\L\\none", &size, &attributes));
}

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
  // Names that fit eight and three characters keep their spelling. Others lose blanks and inner
  // dots and are cut to six characters plus "~1", with the extension cut to three: "Read Me.html"
  // gives README~1.HTM, and "a.b.c" gives AB~1.C because only the last dot starts the extension.
  for (const Case& c : cases) EXPECT_EQ(files().ShortPath(c.path), c.short_path) << c.path;
}

// The disk is a host folder: a link planted in it (to a folder, to a file,
// dangling) is never followed, and what it points at stays as it was.
TEST_F(SimTest, HostLinksInsideTheDiskAreNeverFollowed) {
  // The folder lies beside the disk's root and not in it, so a change here can only have come
  // through one of the links.
  const std::string victim = root_ + "-victim";
  std::filesystem::create_directories(victim + "/folder");
  { std::ofstream(victim + "/file.txt") << "victim"; }
  ASSERT_TRUE(files().CreateFolder("C:\\App"));
  std::filesystem::create_directory_symlink(victim + "/folder", root_ + "/C/App/Sub");
  std::filesystem::create_symlink(victim + "/file.txt", root_ + "/C/App/f.txt");
  std::filesystem::create_symlink(victim + "/new.txt", root_ + "/C/App/dangling.txt");
  // The links were made directly on the host, so anything the disk remembers about the folder must
  // be dropped for it to see them.
  files().ForgetCache();

  EXPECT_FALSE(files().CreateFolder("C:\\App\\Sub\\Deeper"));
  EXPECT_FALSE(Write("C:\\App\\Sub\\x.txt", "escaped"));
  EXPECT_FALSE(Write("C:\\app\\F.TXT", "escaped"));
  // Following this one would create new.txt in the victim folder, which the listing at the end
  // would show.
  EXPECT_FALSE(Write("C:\\App\\dangling.txt", "escaped"));
  EXPECT_EQ(ReadAll("C:\\App\\f.txt"), "<no file>");
  EXPECT_EQ(files().LastErrorText(), "Access is denied.");
  EXPECT_FALSE(files().DeleteFile("C:\\App\\f.txt"));
  EXPECT_FALSE(files().RemoveFolder("C:\\App\\Sub"));
  EXPECT_FALSE(files().SetCurrentDirectory("C:\\App\\Sub"));
  EXPECT_FALSE(files().PutFile("C:\\App\\Sub\\y.txt", "escaped"));
  // The links are left out of the listing, so the folder looks empty to the program.
  EXPECT_EQ(Names("C:\\App"), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(Names("C:\\App\\Sub"), std::vector<std::string>{"<fails>"});
  // Finding the prefix at position 0 would mean a record below C:\\App. The closing backslash
  // keeps the folder's own record from matching.
  for (const SimFileRecord& r : files().Snapshot()) EXPECT_NE(r.path.rfind("C:\\App\\", 0), 0u) << r.path;
  EXPECT_EQ(files().LinkMet().rfind(root_ + "/C/App/", 0), 0u) << files().LinkMet();

  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(victim)) left.push_back(e.path().string());
  // The host lists a folder in no set order, so the paths are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{victim + "/file.txt", victim + "/folder"}));
  std::ifstream in(victim + "/file.txt");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "victim");
  // The folder is outside the disk's root, so the test has to remove it itself.
  std::filesystem::remove_all(victim);
}

// ---- streams --------------------------------------------------------------

TEST_F(SimTest, FileStreamsSeekTruncateAndReachBeyondFourGigabytes) {
  StreamPtr w = files().OpenWrite("C:\\big.bin");
  ASSERT_TRUE(w);
  ASSERT_TRUE(WriteAll(*w, "0123456789"));
  ASSERT_TRUE(w->Seek(4));
  // Truncating cuts at the current position, here 4, and leaves "0123" of the ten digits.
  ASSERT_TRUE(w->Truncate());
  EXPECT_EQ(w->Size(), 4);
  // Sparse on the host: positions past 4 GB cost no memory or disk.
  const int64_t far = (int64_t{5} << 30) + 7;
  ASSERT_TRUE(w->Seek(far));
  ASSERT_TRUE(WriteAll(*w, "end"));
  EXPECT_EQ(w->Position(), far + 3);
  EXPECT_EQ(w->Size(), far + 3);
  // The zeros close the text, so that after a read of three bytes the buffer can be compared as a
  // string.
  char back[8] = {};
  ASSERT_TRUE(w->Seek(far));
  EXPECT_EQ(w->Read(back, 8), 3);  // a short read at the end
  EXPECT_STREQ(back, "end");
  // The writer shares nothing, so the file must be closed before OpenRead can have it.
  w.reset();
  uint32_t size = 0, attributes = 0;
  ASSERT_TRUE(files().FileSize("C:\\big.bin", &size, &attributes));
  // The true size is 5 * 2^30 + 10 = 5368709130, and taking away 2^32 leaves 1073741834.
  EXPECT_EQ(size, static_cast<uint32_t>(far + 3));  // the low 32 bits
  StreamPtr r = files().OpenRead("C:\\big.bin");
  ASSERT_TRUE(r);
  // A stream opened for reading reports a write as -1, which can't be mistaken for a count of
  // bytes written.
  EXPECT_EQ(r->Write("x", 1), -1);
  EXPECT_FALSE(r->Truncate());
  EXPECT_EQ(r->Read(back, 4), 4);
  // The start of the file is untouched by the write beyond 5 GB, and what was cut off has not come
  // back.
  EXPECT_EQ(std::string(back, 4), "0123");
}

}  // namespace
}  // namespace tessel
