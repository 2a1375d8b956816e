// The install run on the simulated machine: what each packaged file's fate is,
// what the log says about it, and what is left on disk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/load_package.h"
#include "hostile_names.h"
#include "installer/extract_entry.h"
#include "installer/folder_chain.h"
#include "package/crc32.h"
#include "package/shared_folders.h"
#include "package/strings.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_report.h"
#include "run/app.h"
#include "simulate.h"
#include "test_support.h"

namespace tessel {
namespace {

// The log's first line is this text with the date and time straight after it and no space between,
// so the tests append "22/12/2026 13:30:00" to it to get the whole line.
constexpr const char* kHeading = "install logs by tessel installer -15.0";
// Ends in a backslash, so a test gets a target by appending the package path: kFolder +
// "bin\\tool.exe". Its length, 27 characters, enters the arithmetic of the long-path test.
constexpr const char* kFolder = "C:\\Program Files\\Acme\\Tool\\";

// The same n and seed give the same bytes on each host, because the standard fixes the output
// sequence of std::mt19937. The bytes can include zeros and line ends, so the results are compared
// as sized strings and not as C strings.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0x7F);  // some redundancy, still real deflate work
  return s;
}

using testing::File;

// A file whose table line and stored block are given as they are.
PackageFile RawFile(const std::string& line, const std::string& block) {
  PackageFile f;
  f.entry_line = line;
  f.block = block;
  return f;
}

// Builds path|size|CRC with the block length directly behind the CRC. The CRC text is eight digits
// wide, and that width alone separates the two: "x.txt" holding 10 bytes in a 20-byte block gives
// "x.txt|10|", eight CRC digits and then "20". RawFile takes such a line together with its block.
std::string EntryLine(const std::string& path, const std::string& data, const std::string& block) {
  return path + "|" + DecimalText(static_cast<int64_t>(data.size())) + "|" + CrcText(Crc32(data)) +
         DecimalText(static_cast<int64_t>(block.size()));
}

using testing::Lines;

// One simulated machine; each Start() is a fresh process of the same package.
class InstallRun : public ::testing::Test {
 protected:
  // The title given here is what the tests later expect as the window text and as the title of
  // message boxes. Tests change further fields on the returned recipe before they write it.
  static PackageSpec Recipe(std::vector<PackageFile> files) {
    PackageSpec recipe;
    recipe.integrity_flag = 0;
    recipe.title = "Acme Tool";
    recipe.files = std::move(files);
    return recipe;
  }

  // Uses EXPECT and not ASSERT because gtest's ASSERT needs a function returning void. After a
  // failure the test is marked as failed but goes on with whatever bytes there are.
  std::string Write(const PackageSpec& recipe) {
    std::string bytes, error;
    EXPECT_TRUE(WritePackage(recipe, std::string(), &bytes, &error)) << error;
    return bytes;
  }

  // Starts the package as a new process on the same disk (a new simulated
  // machine over the same host folder: what lives only in memory, such as
  // attributes, open handles and the registry, starts afresh), up to the
  // point where the user sees the licence.
  void Start(const std::string& package, std::vector<std::string> args = {}) {
    // Comes before anything else, which fixes the order in the tests: files put on the disk before
    // Start are still there after it, but holds, attributes and injected faults have to be set up
    // after Start.
    machine_.Reboot(false);
    // A failing ASSERT leaves Start only. The calling test carries on with its next statement, so
    // the first reported failure is the one to look at.
    ASSERT_TRUE(files().PutFile("C:\\setup.exe", package));
    LoadPackage(machine_.Launch("C:\\setup.exe", std::move(args)));
    ASSERT_FALSE(machine_.app().Ended());
  }
  void Start(const PackageSpec& recipe, std::vector<std::string> args = {}) { Start(Write(recipe), std::move(args)); }

  // Called after Start, because loading the package puts a folder of its own into this edit, for
  // example the recipe's default folder, and the text set here has to be the last one.
  void SetFolder(const std::string& folder) { ui().SetText(Control::kFolderEdit, folder); }
  // Ticks the licence and presses Setup, as the user does.
  void Install() {
    // The licence click goes first, then the press that starts the run. A further attempt in the
    // same process presses the button alone, since the licence has been accepted by then.
    machine_.app().OnClick(Control::kAcceptLabel);
    machine_.app().OnClick(Control::kSetupButton);
  }
  // Calling this twice in one test gives a reinstall: the second process finds on disk what the
  // first one left, together with anything the test changed in between.
  void InstallInto(const PackageSpec& recipe, const std::string& folder = kFolder) {
    Start(recipe);
    SetFolder(folder);
    Install();
  }

  SimUi& ui() { return machine_.ui(); }
  SimFiles& files() { return machine_.files(); }
  std::vector<std::string> Log() { return Lines(ui().LogWritten()); }
  // Gives "<missing>" for a file that is not there, so an empty file, which gives "", can be told
  // from one that was never written.
  std::string Contents(const std::string& path) { return machine_.Contents(path); }

  // The log lines of the file loop: after the heading and the count line, up
  // to the first line the install tail writes.
  std::vector<std::string> FileLines() {
    std::vector<std::string> lines = Log();
    std::vector<std::string> out;
    // Index 0 is the heading and index 1 the count line. A log shorter than that, as after a
    // failure to create the install folder, gives an empty result.
    for (size_t i = 2; i < lines.size(); ++i) {
      // rfind with position 0 is a test for a prefix. A run that ended before the tail has no such
      // line, and then all the remaining lines are returned.
      if (lines[i].rfind("create uninstall app", 0) == 0) break;
      out.push_back(lines[i]);
    }
    return out;
  }

  // On the host: a test dates files back behind the machine's back.
  testing::SimMachine machine_{testing::SimMachine::OnHost(), "tessel-install"};
  // Bound to machine_, so it has to stay declared after it: members are initialised in the order
  // of their declaration. The simulate tests put their packages and drive folders below this host
  // folder.
  const std::string& root_ = machine_.root();
};

using Strings = std::vector<std::string>;

using testing::ChangedOutside;

// Covers the path for new files, with one file directly in the install folder, two below folders
// that have to be made first, and one without any data. Each leaves two lines, one before and one
// after it is extracted, in the order of the table.
TEST_F(InstallRun, FreshFolderGetsEveryFileCreatedAndChecked) {
  const std::string tool = RandomBytes(300000, 1);
  PackageSpec recipe = Recipe({File("readme.txt", "hello\r\n"), File("bin\\tool.exe", tool),
                           File("bin\\data\\empty.dat", ""), File("doc\\a\\b\\deep.txt", "deep")});
  Start(recipe);
  SetFolder("C:\\Program Files\\Acme\\Tool");  // no trailing backslash, folder missing two levels
  Install();

  const std::string f = kFolder;
  // The run writes the completed folder back into the edit, with the backslash added. The targets
  // in the log are this text with the package path appended, so without the backslash they would
  // read "Toolreadme.txt".
  EXPECT_EQ(ui().GetText(Control::kFolderEdit), f);
  Strings log = Log();
  ASSERT_GE(log.size(), 2u);
  // The simulated machine's clock stands at a fixed time, which lets the heading be compared as a
  // whole.
  EXPECT_EQ(log[0], std::string(kHeading) + "22/12/2026 13:30:00");
  EXPECT_EQ(log[1], "total 4 files to extract...");
  EXPECT_EQ(FileLines(), (Strings{
                             f + "readme.txt is new created",
                             f + "readme.txt extracted,crc is correctly",
                             f + "bin\\tool.exe is new created",
                             f + "bin\\tool.exe extracted,crc is correctly",
                             f + "bin\\data\\empty.dat is new created",
                             f + "bin\\data\\empty.dat extracted,crc is correctly",
                             f + "doc\\a\\b\\deep.txt is new created",
                             f + "doc\\a\\b\\deep.txt extracted,crc is correctly",
                         }));
  EXPECT_EQ(Contents(f + "readme.txt"), "hello\r\n");
  EXPECT_EQ(Contents(f + "bin\\tool.exe"), tool);
  // An empty result means that the file was created with no data; had it been left out, this would
  // be "<missing>".
  EXPECT_EQ(Contents(f + "bin\\data\\empty.dat"), "");
  EXPECT_EQ(Contents(f + "doc\\a\\b\\deep.txt"), "deep");

  EXPECT_TRUE(ui().IsVisible(Control::kProgressBar));
  // Progress counts files and not bytes: four entries give a maximum of 4, although one of them
  // holds nearly all the data.
  EXPECT_EQ(ui().ProgressMaximum(), 4);
  EXPECT_EQ(ui().ProgressPosition(), 4);
  EXPECT_EQ(ui().GetText(Control::kSetupButton), "exit");
  EXPECT_EQ(ui().GetText(Control::kMainWindow), "Acme Tool");  // no decode error
  // Without "/a" a finished run leaves the window open, with the button now reading "exit". The
  // process ends only at the next press.
  EXPECT_FALSE(machine_.app().Ended());
}

TEST_F(InstallRun, SecondRunOverAnUntouchedFolderRewritesNothing) {
  PackageSpec recipe = Recipe({File("a.txt", "alpha"), File("sub\\b.bin", RandomBytes(70000, 2)),
                           File("sub\\deeper\\c.txt", "")});
  InstallInto(recipe);
  const std::string f = kFolder;
  const Strings paths = {f + "a.txt", f + "sub\\b.bin", f + "sub\\deeper\\c.txt"};
  // Date every file back, so any rewrite shows.
  for (const std::string& p : paths) {
    // The first element is the access time and the second the modification time, both 1,000,000
    // seconds after the epoch, early in 1970. A rewrite would move the modification time to the
    // host's present time.
    struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, files().HostPath(p).c_str(), times, 0), 0) << p;
  }

  // The second run is a new process over the same host files, so it has to decide from their size
  // and CRC alone; nothing the first run held in memory can help it.
  InstallInto(recipe);
  Strings expected;
  for (const std::string& p : paths) expected.push_back(p + " crc is same with the install app included,skip extract");
  EXPECT_EQ(FileLines(), expected);
  for (const std::string& p : paths) {
    struct stat st;
    ASSERT_EQ(stat(files().HostPath(p).c_str(), &st), 0);
    // The log only says what the installer decided. The unchanged time on the host shows that the
    // file was in fact not written.
    EXPECT_EQ(st.st_mtime, 1000000) << p << " was rewritten";
  }
  EXPECT_EQ(ui().GetText(Control::kSetupButton), "exit");
}

// What an existing target meets, one package entry each.
TEST_F(InstallRun, ExistingFilesAreOverwrittenOnlyWhenSizeOrCrcDiffers) {
  const std::string f = kFolder;
  // The size is compared before the CRC, which decides the expected line. "PACKAGE DATA" has the
  // same 12 bytes of length as "package data" and so gets as far as the CRC, while the 20-byte,
  // the empty and the 3-byte file already differ in size.
  struct Case {
    const char* name;
    std::string existing;
    bool read_only;
    // The skip text begins with a space, but the overwrite texts follow the path directly and end
    // in a space. The comparison is exact, so these blanks belong to the expected log.
    const char* line;  // after the target path
  } cases[] = {
      {"same.txt", "package data", false, " crc is same with the install app included,skip extract"},
      {"samesize.txt", "PACKAGE DATA", false, "crc not same with install app,now overwrite "},
      {"longer.txt", "package data, longer", false, "filesize not same with install app,now overwrite "},
      {"empty.txt", "", false, "filesize not same with install app,now overwrite "},
      {"readonly.txt", "old", true, "filesize not same with install app,now overwrite "},
  };
  std::vector<PackageFile> entries;
  for (const Case& c : cases) entries.push_back(File(c.name, "package data"));
  // Started before the files are put in place, since the read-only attribute lives in memory and a
  // Start after setting it would drop it again.
  Start(Recipe(entries));
  for (const Case& c : cases) {
    ASSERT_TRUE(files().PutFile(f + c.name, c.existing));
    if (c.read_only) {
      ASSERT_TRUE(files().SetAttributes(f + c.name, kAttrReadOnly | kAttrArchive));
    }
  }
  SetFolder(kFolder);
  Install();

  Strings expected;
  for (const Case& c : cases) expected.push_back(f + c.name + c.line);  // and no CRC line after an overwrite
  EXPECT_EQ(FileLines(), expected);
  // This also shows that an old file is cut to its new length: "longer.txt" goes from 20 bytes to
  // 12 and keeps nothing of ", longer" behind the new data.
  for (const Case& c : cases) EXPECT_EQ(Contents(f + c.name), "package data") << c.name;
  uint32_t attributes = 0;
  ASSERT_TRUE(files().GetAttributes(f + "readonly.txt", &attributes));
  EXPECT_FALSE(attributes & kAttrReadOnly) << "the read-only attribute is not put back";
}

TEST_F(InstallRun, CrcTextsCompareExactly) {
  const std::string f = kFolder;
  const std::string data = "some bytes";
  const std::string block = EncodeBlock(data);
  std::string upper = CrcText(Crc32(data));
  std::string lower = LowerAscii(upper);
  // Guards the test itself: a CRC made of decimal digits only would have the same text in both
  // cases, and the runs below would then prove nothing about letter case.
  ASSERT_NE(upper, lower);
  // A new file whose recorded CRC is written in lower case does not check out,
  // and a second run overwrites it, since the texts still differ.
  PackageSpec recipe = Recipe({RawFile("x.txt|10|" + lower + DecimalText(block.size()), block)});
  InstallInto(recipe);
  EXPECT_EQ(FileLines(), (Strings{f + "x.txt is new created", f + "x.txt extracted,but crc not correctly"}));
  // The file from the first run has the right 10 bytes, so its size passes. Its CRC is computed as
  // upper-case text and does not equal the recorded lower-case one, which leads to the overwrite.
  InstallInto(recipe);
  EXPECT_EQ(FileLines(), (Strings{f + "x.txt" + "crc not same with install app,now overwrite "}));
}

// Meets all three outcomes with the box ticked. The two existing files are still judged by their
// CRC, "other.txt" even has the same 7 bytes of length as its package data; only the check after
// extracting a new file is left out.
TEST_F(InstallRun, SkipCrcBoxOnlyChangesTheSecondLineOfNewFiles) {
  const std::string f = kFolder;
  const std::string block = EncodeBlock("new file");
  PackageSpec recipe = Recipe({
      File("same.txt", "same"),
      File("other.txt", "package"),
      // Its recorded CRC does not fit its data: only a computed CRC would tell.
      RawFile("new.txt|8|0BADC0DE" + DecimalText(block.size()), block),
  });
  // Put in place before Start, which works because contents on the disk outlive the reboot. Only
  // attributes, holds and the registry have to wait until after it.
  ASSERT_TRUE(files().PutFile(f + "same.txt", "same"));
  ASSERT_TRUE(files().PutFile(f + "other.txt", "PACKAGE"));
  Start(recipe);
  SetFolder(kFolder);
  // Set after Start, as the tick has to be made in the process that runs the install.
  ui().SetChecked(Control::kSkipCrcCheck, true);
  Install();
  EXPECT_EQ(FileLines(), (Strings{
                             f + "same.txt crc is same with the install app included,skip extract",
                             f + "other.txtcrc not same with install app,now overwrite ",
                             f + "new.txt is new created",
                             f + "new.txt extracted,crc ignore checked",
                         }));
  // The ignored CRC affects the log line only: the data is decoded and written as for other new
  // files.
  EXPECT_EQ(Contents(f + "new.txt"), "new file");
}

TEST_F(InstallRun, RegFilesAreImportedWhateverHappenedToThem) {
  const std::string f = kFolder;
  // Reads the list of started programs at the time of the call, so it shows the process started
  // last. The runs without import expect an empty list although the first run made three starts,
  // which relies on the list beginning afresh with each Start.
  auto imports = [&] {
    Strings out;
    for (const SimStart& s : machine_.sim().shell().Starts())
      if (LowerAscii(s.file) == "regedit") out.push_back(s.parameters);
    return out;
  };
  // The ending is matched without regard to letter case and only at the end of the name: "B.REG"
  // and "d.Reg" count, "c.reg.txt" does not.
  PackageSpec recipe = Recipe({File("a.reg", "REGEDIT4\r\n"), File("SUB\\B.REG", "REGEDIT4\r\n"),
                           File("c.reg.txt", "x"), File("d.Reg", "REGEDIT4\r\n")});
  recipe.registry_import = 1;
  ASSERT_TRUE(files().PutFile(f + "a.reg", "REGEDIT4\r\n"));  // skipped, still imported
  InstallInto(recipe);
  // One start for each file, in the order of the table. The path is in quotation marks because the
  // install folder contains a space and would otherwise reach regedit as two arguments.
  EXPECT_EQ(imports(), (Strings{"/s " + Quoted(f + "a.reg"), "/s " + Quoted(f + "SUB\\B.REG"),
                                "/s " + Quoted(f + "d.Reg")}));

  // Without the auto-import flag nothing goes to regedit; only exactly 1 is on.
  for (uint8_t flag : {0, 2, 255}) {
    // By now the files are on disk unchanged and are skipped. That is not why nothing is imported,
    // since "a.reg" was skipped in the first run too and still went to regedit; the flag alone
    // makes the difference.
    recipe.registry_import = flag;
    InstallInto(recipe);
    EXPECT_EQ(imports(), Strings{}) << int{flag};
  }
}

// With no entries the file loop adds no line and the progress maximum is 0, yet the run has to
// reach its tail and turn the button into "exit".
TEST_F(InstallRun, EmptyFileTableGoesStraightToTheTail) {
  InstallInto(Recipe({}));
  Strings log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], "total 0 files to extract...");
  EXPECT_EQ(FileLines(), Strings{});
  EXPECT_EQ(ui().ProgressMaximum(), 0);
  EXPECT_EQ(ui().GetText(Control::kSetupButton), "exit");
}

TEST_F(InstallRun, ExitPressEndsWithoutTouchingAnything) {
  InstallInto(Recipe({File("a.txt", "alpha")}));
  ASSERT_EQ(ui().GetText(Control::kSetupButton), "exit");
  // Makes a repeated install visible: "changed" is 7 bytes against the package's 5, so a second
  // run would overwrite it, and both the snapshots and the log would differ.
  ASSERT_TRUE(files().PutFile(std::string(kFolder) + "a.txt", "changed"));
  // Taken after the change and right before the press, so the comparison below covers the effect
  // of the press and nothing else.
  SimSnapshot before = machine_.sim().Snapshot();
  std::string log = ui().LogText();

  machine_.app().OnClick(Control::kSetupButton);
  EXPECT_TRUE(machine_.app().Ended());
  EXPECT_EQ(DiffSnapshots(before, machine_.sim().Snapshot()), "");
  EXPECT_EQ(ui().LogText(), log);
}

TEST_F(InstallRun, UnsafePathsAreSteppedOver) {
  const std::string f = kFolder;
  // These names climb out with "..", start at the root with either slash, name a drive with or
  // without a backslash after it, or use a part made of three dots. "sub\\..\\inside.txt" would
  // end up inside the folder and is refused all the same, so the parts are judged and not just
  // where the path ends.
  const Strings unsafe = {"..\\evil1.txt", "\\evil2.txt", "/evil3.txt", "C:\\evil4.txt",
                          "C:evil5.txt", "sub\\..\\..\\evil6.txt", "sub\\..\\inside.txt", "...\\evil7.txt",
                          "sub/../../evil8.txt"};
  std::vector<PackageFile> entries;
  Strings expected;
  int n = 0;
  for (const std::string& path : unsafe) {
    std::string data = "evil " + path;
    std::string block = EncodeBlock(data);
    // Size, CRC and block are all valid for this entry, which leaves the path as the only reason
    // to skip it.
    entries.push_back(RawFile(EntryLine(path, data, block), block));
    // The log gives the path as the package has it, without the install folder in front, since no
    // target is formed for it.
    expected.push_back("unsafe path,skip extract " + path);
    // A safe file after each one proves the walk kept its place.
    std::string safe = "ok" + DecimalText(n++) + ".txt";
    // If the block of the skipped entry were not stepped over, this file would be decoded from the
    // wrong place in the package and its contents or CRC would not fit.
    entries.push_back(File(safe, "good " + safe));
    expected.push_back(f + safe + " is new created");
    expected.push_back(f + safe + " extracted,crc is correctly");
  }
  Start(Recipe(entries));
  // The parent of the install folder is made before the snapshot. Otherwise its creation, which is
  // a proper part of the install, would count as a change outside the folder.
  ASSERT_TRUE(files().PutFolder("C:\\Program Files\\Acme"));
  SimSnapshot before = machine_.sim().Snapshot();
  SetFolder(kFolder);
  Install();
  EXPECT_EQ(FileLines(), expected);
  for (int i = 0; i < n; ++i) {
    std::string safe = "ok" + DecimalText(i) + ".txt";
    EXPECT_EQ(Contents(f + safe), "good " + safe);
  }
  // Every file or folder that changed lies inside the install folder.
  EXPECT_EQ(ChangedOutside(DiffSnapshots(before, machine_.sim().Snapshot()), {"C:\\Program Files\\Acme\\Tool"}),
            Strings{});
}

TEST_F(InstallRun, HostileNamesReachNoVictimAndNoDevice) {
  const std::string f = kFolder;
  const std::string victim = "C:\\Windows\\victim.txt";
  // The climbing names are built to aim at a file that is planted below, so a name that got
  // through would hit something real and not just a folder that does not exist.
  Strings hostile = testing::ClimbingNames("Windows\\victim.txt");
  for (const std::string& device : testing::DeviceNames()) hostile.push_back(device);
  std::vector<PackageFile> entries;
  Strings expected;
  for (const std::string& path : hostile) {
    std::string data = "evil " + path;
    std::string block = EncodeBlock(data);
    entries.push_back(RawFile(EntryLine(path, data, block), block));
    expected.push_back("unsafe path,skip extract " + path);
  }
  // Names that only look alike are plain files of the folder.
  for (const std::string& path : testing::SafeLookAlikes()) {
    entries.push_back(File(path, "good " + path));
    expected.push_back(f + path + " is new created");
    expected.push_back(f + path + " extracted,crc is correctly");
  }
  Start(Recipe(entries));
  // Planted after Start and before the snapshot. A write to it would show twice, in its contents
  // and in the list of changes outside the install folder.
  ASSERT_TRUE(files().PutFile(victim, "victim"));
  ASSERT_TRUE(files().PutFolder("C:\\Program Files\\Acme"));
  SimSnapshot before = machine_.sim().Snapshot();
  SetFolder(kFolder);
  Install();
  EXPECT_EQ(FileLines(), expected);
  EXPECT_EQ(Contents(victim), "victim");
  // Looks for any entry of the device's name in the folder, as a refused name must not leave even
  // an empty file behind.
  for (const std::string& device : testing::DeviceNames()) EXPECT_FALSE(testing::PathExists(files(), f + device)) << device;
  EXPECT_FALSE(testing::PathExists(files(), f + "con"));
  for (const std::string& path : testing::SafeLookAlikes()) EXPECT_EQ(Contents(f + path), "good " + path);
  EXPECT_EQ(ChangedOutside(DiffSnapshots(before, machine_.sim().Snapshot()), {"C:\\Program Files\\Acme\\Tool"}),
            Strings{});
}

// Each failing entry is followed, directly or later, by a good one. A failure costs one "failed"
// line in place of the CRC line, and the loop goes on to its tail.
TEST_F(InstallRun, TargetsThatCannotBeWrittenAreReportedAndTheRunGoesOn) {
  const std::string f = kFolder;
  const std::string big = RandomBytes(200000, 3);
  PackageSpec recipe = Recipe({
      File("full.bin", big),         // the disk fills up half-way
      File("after.txt", "after"),    // space again
      File("busy.txt", "new data"),  // held open without write sharing
      File("folder", "x"),           // a folder is in the way
      File("last.txt", "last"),
  });
  Start(recipe);
  ASSERT_TRUE(files().PutFile(f + "busy.txt", "old"));
  // The hold opens the file for reading and shares reading only. The installer can therefore still
  // look at the old file and report the differing size, 3 bytes against 8, but cannot open it for
  // writing.
  int hold = files().HoldOpen(f + "busy.txt", SimFiles::kAccessRead, SimFiles::kAccessRead);
  ASSERT_NE(hold, 0);
  ASSERT_TRUE(files().PutFolder(f + "folder"));
  SetFolder(kFolder);
  // The fault lets 1000 bytes through and then reports a full disk. It is not marked persistent,
  // so it is used up on "full.bin", the first file written, and "after.txt" finds space again. It
  // is injected last, right before the run it is meant for.
  SimFault full;
  full.op = SimOp::kWrite;
  full.error = SimError::kDiskFull;
  full.transfer = 1000;
  machine_.sim().faults().Inject(full);
  Install();
  files().ReleaseHold(hold);

  // "folder is new created" appears although a folder of that name is there: the line is written
  // when no file of the name is found, before the attempt to open the target fails.
  EXPECT_EQ(FileLines(), (Strings{
                             f + "full.bin is new created",
                             f + "full.bin failed",
                             f + "after.txt is new created",
                             f + "after.txt extracted,crc is correctly",
                             f + "busy.txtfilesize not same with install app,now overwrite ",
                             f + "busy.txt failed",
                             f + "folder is new created",
                             f + "folder failed",
                             f + "last.txt is new created",
                             f + "last.txt extracted,crc is correctly",
                         }));
  // Right contents here also show that the rest of the block of "full.bin" was passed over after
  // its write failed, because this entry's block lies directly behind it.
  EXPECT_EQ(Contents(f + "after.txt"), "after");
  // The open itself was refused, so the old contents were not cut off either.
  EXPECT_EQ(Contents(f + "busy.txt"), "old");
  EXPECT_EQ(Contents(f + "last.txt"), "last");
  EXPECT_EQ(ui().GetText(Control::kSetupButton), "exit");
}

// A path longer than the system takes fails that file's step, as under
// Wine; its folder of 250 characters is made, and the rest installs.
TEST_F(InstallRun, APathTooLongFailsItsStepAndTheRestInstalls) {
  const std::string f = kFolder;
  // The install folder takes 27 characters, which leaves 223 for this name and makes a folder path
  // of exactly 250.
  const std::string folder = std::string(250 - f.size(), 'd');
  // 277 - 27 - 223 - 1 leaves 26 characters for the file name, the 1 being the backslash between.
  // The folder can still be made at this length, so the failure belongs to the file alone.
  const std::string too_long = folder + "\\" + std::string(277 - f.size() - folder.size() - 1, 'n');
  // 260 - 27 - 223 - 1 leaves 9 characters. This is the longest path the test expects to work, in
  // the same folder as the one that fails.
  const std::string longest = folder + "\\" + std::string(260 - f.size() - folder.size() - 1, 'k');
  ASSERT_EQ((f + too_long).size(), 277u);
  InstallInto(Recipe({File(too_long, "too long"), File(longest, "fits"), File("after.txt", "after")}));
  EXPECT_EQ(FileLines(), (Strings{
                             f + too_long + " is new created",
                             f + too_long + " failed",
                             f + longest + " is new created",
                             f + longest + " extracted,crc is correctly",
                             f + "after.txt is new created",
                             f + "after.txt extracted,crc is correctly",
                         }));
  EXPECT_EQ(Contents(f + longest), "fits");
  EXPECT_EQ(Contents(f + "after.txt"), "after");
  // The failed step is kept as the outcome of the process while the window stays open, so a run
  // that reached "exit" can still end with a code that tells of the failure.
  EXPECT_EQ(machine_.sim().process().outcome, kExitStepFailed);
  EXPECT_EQ(ui().GetText(Control::kSetupButton), "exit");
}

// The length stands directly behind the eight CRC digits: "00000000-5" reads as CRC 00000000,
// which is the CRC of no data, and length -5. The oversized entry has to be the last of the table,
// since it uses up the rest of the package.
TEST_F(InstallRun, DamagedLengthsNeverMoveThePackageBackwards) {
  const std::string f = kFolder;
  const std::string data = RandomBytes(50000, 4);
  const std::string block = EncodeBlock(data);
  // Negative: no bytes taken, nothing stored for it, the next entry is intact.
  PackageSpec recipe = Recipe({RawFile("neg.txt|0|00000000-5", ""), File("next.txt", "next"),
                           // Past the end: takes the rest of the package, whose
                           // first bytes are its block.
                           RawFile("huge.bin|50000|" + CrcText(Crc32(data)) + "99999999999999", block)});
  InstallInto(recipe);
  EXPECT_EQ(FileLines(), (Strings{
                             f + "neg.txt is new created",
                             f + "neg.txt extracted,crc is correctly",
                             f + "next.txt is new created",
                             f + "next.txt extracted,crc is correctly",
                             f + "huge.bin is new created",
                             f + "huge.bin extracted,crc is correctly",
                         }));
  // A length of -5 taken at its word would move the read position back five bytes, and this
  // entry's block would then start at the wrong place.
  EXPECT_EQ(Contents(f + "next.txt"), "next");
  // The length is limited to the end of the package. Decoding stops where the compressed data
  // ends, so the bytes that follow the block do no harm.
  EXPECT_EQ(Contents(f + "huge.bin"), data);

  // Skipped, the negative length still keeps the walk in place.
  InstallInto(recipe);
  // Skipped entries are not decoded but stepped over by their recorded length, so the limits for
  // negative and oversized lengths are needed on this path as well.
  EXPECT_EQ(FileLines(), (Strings{
                             f + "neg.txt crc is same with the install app included,skip extract",
                             f + "next.txt crc is same with the install app included,skip extract",
                             f + "huge.bin crc is same with the install app included,skip extract",
                         }));
}

TEST_F(InstallRun, PackageCutShortDecodesWhatIsThere) {
  const std::string f = kFolder;
  const std::string first = "first file";
  const std::string second = RandomBytes(100000, 5);
  PackageSpec recipe = Recipe({File("first.txt", first), File("second.bin", second), File("third.txt", "third")});
  std::string package = Write(recipe);
  // Cut in the middle of the second block: find it by its position after the first.
  std::string second_block = EncodeBlock(second);
  // The first 64 bytes of a block made from random data are enough to find it. This relies on
  // EncodeBlock giving the same bytes as the ones the writer stored.
  size_t at = package.find(second_block.substr(0, 64));
  // Without this check a failed search would feed npos into the resize below.
  ASSERT_NE(at, std::string::npos);
  package.resize(at + second_block.size() / 2);
  Start(package, {"/c"});
  SetFolder(kFolder);
  Install();

  EXPECT_EQ(FileLines(), (Strings{
                             f + "first.txt is new created",
                             f + "first.txt extracted,crc is correctly",
                             f + "second.bin is new created",
                             f + "second.bin extracted,but crc not correctly",
                             f + "third.txt is new created",
                             f + "third.txt extracted,but crc not correctly",
                         }));
  EXPECT_EQ(Contents(f + "first.txt"), first);
  // How much can be decoded from half a block depends on the compressor, so the test asks for a
  // true beginning of the data, shorter than the whole, and not for a fixed size.
  std::string partial = Contents(f + "second.bin");
  EXPECT_LT(partial.size(), second.size());
  EXPECT_EQ(partial, second.substr(0, partial.size()));
  // Its block lay wholly behind the cut. The file is still created, stays empty and is reported
  // with a wrong CRC.
  EXPECT_EQ(Contents(f + "third.txt"), "");
  // A decoding error shows in the window's title, where the recipe's title stood before. It does
  // not stop the loop or end the program.
  EXPECT_EQ(ui().GetText(Control::kMainWindow), "zlib decompress error");
  EXPECT_FALSE(machine_.app().Ended());
}

TEST_F(InstallRun, EmptyFolderEditAsksForAFolder) {
  Start(Recipe({File("a.txt", "alpha")}));
  SetFolder("");
  // Taken after the edit was emptied, so what is compared below is the effect of the press alone.
  std::string log = ui().LogText();
  SimSnapshot before = machine_.sim().Snapshot();
  Install();
  ASSERT_EQ(ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(ui().MessageBoxes()[0].text, "please select a folder to install");
  EXPECT_EQ(ui().MessageBoxes()[0].title, "Acme Tool");
  EXPECT_TRUE(ui().MessageBoxes()[0].owned);
  EXPECT_EQ(ui().LogText(), log);
  EXPECT_EQ(DiffSnapshots(before, machine_.sim().Snapshot()), "");
  // The button keeps its first text because no run began, so the user can enter a folder and press
  // again.
  EXPECT_EQ(ui().GetText(Control::kSetupButton), "Setup");
}

// A missing drive's root is refused as a root, before the run starts.
TEST_F(InstallRun, MissingDriveStopsWithAMessageAndAllowsAnotherTry) {
  Start(Recipe({File("a.txt", "alpha")}));
  // Keeps what the log shows before the press. A run that started would bring the heading, so an
  // equal log means the refusal came first.
  const std::vector<std::string> shown = Log();
  SetFolder("Q:\\");
  Install();
  ASSERT_EQ(ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(ui().MessageBoxes()[0].text, "Q:\\ is shared by other programs,please select a folder of its own");
  EXPECT_EQ(ui().MessageBoxes()[0].title, "Acme Tool");
  EXPECT_TRUE(ui().MessageBoxes()[0].owned);
  EXPECT_EQ(Log(), shown) << "no run, no heading";
  EXPECT_EQ(ui().GetText(Control::kSetupButton), "Setup");
  EXPECT_TRUE(ui().IsEnabled(Control::kSetupButton));

  SetFolder(kFolder);
  // Presses the button alone: the licence was accepted in the first attempt, and the refusal left
  // that as it was.
  machine_.app().OnClick(Control::kSetupButton);
  EXPECT_EQ(Contents(std::string(kFolder) + "a.txt"), "alpha");
}

// A drive root or a folder every program shares is refused however the run
// got it, before anything is written: the uninstall's sweep there would take
// other programs' empty folders. Planted: another program's empty folder and
// a file of Windows'.
TEST(SharedInstallFolders, AreRefusedWithTheFolderBoxOrUnderSlashAWithCodeThree) {
  // The ways a folder can reach the run: typed into the edit, given with "/d=", set as the
  // package's default, or taken from the uninstall entry an earlier install left in the registry.
  enum Source { kTyped, kSwitch, kDefault, kEarlierInstall };
  struct Case {
    const char* name;
    Source source;
    std::string folder;  // as the source gives it
    std::string shown;   // the folder edit's text the report names
  } cases[] = {
      {"typed drive root", kTyped, "C:\\", "C:\\"},
      {"typed drive without backslash", kTyped, "D:", "D:"},
      {"typed Program Files", kTyped, "C:\\Program Files", "C:\\Program Files"},
      {"typed, odd case, dots and blanks", kTyped, "c:/PROGRAM FILES. /./", "c:/PROGRAM FILES. /./"},
      {"typed, stepping back out", kTyped, "C:\\Program Files\\Acme\\..", "C:\\Program Files\\Acme\\.."},
      {"typed short name", kTyped, "C:\\PROGRA~1\\", "C:\\PROGRA~1\\"},
      {"typed Windows", kTyped, "C:\\Windows\\", "C:\\Windows\\"},
      {"typed System32", kTyped, "C:\\WINDOWS\\system32", "C:\\WINDOWS\\system32"},
      {"typed profile", kTyped, "C:\\Users\\Ann\\", "C:\\Users\\Ann\\"},
      {"typed Desktop", kTyped, "C:\\Users\\Ann\\Desktop", "C:\\Users\\Ann\\Desktop"},
      {"typed ProgramData", kTyped, "C:\\ProgramData", "C:\\ProgramData"},
      {"typed share root", kTyped, "\\\\server\\share\\", "\\\\server\\share\\"},
      {"typed long-path form", kTyped, "\\\\?\\C:\\Program Files\\", "\\\\?\\C:\\Program Files\\"},
      {"/d= Program Files", kSwitch, "/d=C:\\Program Files\\", "C:\\Program Files\\"},
      {"/d= drive root", kSwitch, "/d=C:\\", "C:\\"},
      {"default folder Windows", kDefault, "C:\\Windows", "C:\\Windows"},
      {"earlier install in Program Files", kEarlierInstall, "\"C:\\Program Files\\uninstall.exe\"",
       "C:\\Program Files\\"},
      {"earlier install in a root", kEarlierInstall, "D:\\uninstall.exe", "D:\\"},
  };
  for (const Case& c : cases) {
    // Each case runs both ways, since the refusal is reported differently: in a message box when a
    // user is there, and in the log with an exit code under "/a".
    for (bool unattended : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (unattended ? ", /a" : ", interactive"));
      testing::SimMachine m;
      ASSERT_TRUE(m.files().PutFolder("C:\\Program Files\\Other"));
      ASSERT_TRUE(m.files().PutFile("C:\\Windows\\victim.ini", "Windows' own"));
      // Makes drive D: exist, so the cases on it are about a root that is really there and not
      // about a missing drive.
      ASSERT_TRUE(m.files().PutFolder("D:\\"));
      PackageSpec recipe;
      recipe.integrity_flag = 0;
      recipe.title = "Acme Tool";
      recipe.app_name_flag = 1;
      recipe.app_name = "Acme";
      recipe.files = {File("a.txt", "alpha")};
      if (c.source == kDefault) {
        recipe.default_folder_flag = 1;
        recipe.default_folder = c.folder;
      }
      if (c.source == kEarlierInstall) {
        // The key's last part is the recipe's app_name, which is how the installer finds the
        // earlier install and its folder.
        RegKey key = m.registry().Create(RegRoot::kLocalMachine,
                                         "software\\microsoft\\windows\\currentversion\\uninstall\\Acme");
        ASSERT_NE(key, 0u);
        m.registry().SetString(key, "uninstallstring", c.folder);
        m.registry().Close(key);
      }
      std::vector<std::string> args;
      // "/d=" counts after the first argument only.
      if (unattended || c.source == kSwitch) args.push_back(unattended ? "/a" : "/c");
      if (c.source == kSwitch) args.push_back(c.folder);
      std::string package;
      std::string error;
      ASSERT_TRUE(WritePackage(recipe, std::string(), &package, &error)) << error;
      ASSERT_TRUE(m.files().PutFile("C:\\setup.exe", package));
      // Taken once the package, the planted files and the registry entry are in place, so the
      // preparation does not count as a change.
      SimSnapshot before = m.sim().Snapshot();
      App& app = m.Launch("C:\\setup.exe", args);
      LoadPackage(app);
      // Typed only after loading, which would otherwise put its own folder into the edit. This is
      // still early enough under "/a", because the unattended install begins in the message loop
      // and not while loading.
      if (c.source == kTyped) m.ui().SetText(Control::kFolderEdit, c.folder);
      // Makes sure that the folder under test really arrived by its source. Without this, a
      // refusal of some other folder could pass for the expected one.
      ASSERT_EQ(m.ui().GetText(Control::kFolderEdit), c.shown);
      const std::string report = c.shown + " is shared by other programs,please select a folder of its own";
      if (unattended) {
        m.ui().RunMessageLoop(app);
        ASSERT_TRUE(app.Ended());
        EXPECT_EQ(m.sim().process().ExitCode(), kExitFatal);
        // With nobody there to answer a box, the report goes into the log as its last line and the
        // process ends.
        EXPECT_TRUE(m.ui().MessageBoxes().empty());
        std::vector<std::string> log = Lines(m.ui().LogText());
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), report);
        EXPECT_EQ(std::count(log.begin(), log.end(), kHeading), 0) << "no run";
      } else {
        app.OnClick(Control::kAcceptLabel);
        app.OnClick(Control::kSetupButton);
        EXPECT_FALSE(app.Ended());
        ASSERT_EQ(m.ui().MessageBoxes().size(), 1u);
        EXPECT_EQ(m.ui().MessageBoxes()[0].text, report);
        EXPECT_EQ(m.ui().GetText(Control::kSetupButton), "Setup") << "another folder can be tried";
      }
      // Holds for both ways of running: the refusal has to come before the first folder is made
      // and before anything is cleaned up.
      EXPECT_EQ(DiffSnapshots(before, m.sim().Snapshot()), "") << "nothing written, nothing removed";
    }
  }
}

// The same list as the builder refuses: the folders themselves, not what is
// below them or merely named alike.
TEST(SharedInstallFolders, AreTheSharedOnesAndNothingBelowThem) {
  // Steps such as ".." and "." are resolved before the comparison: "C:\\Acme\\..\\Tool" is judged
  // as "C:\\Tool". A name that merely begins like a shared one, such as "Windows Tools", is not
  // refused.
  for (const char* f : {"C:\\Program Files\\Acme\\", "C:\\Program Files (x86)\\Acme", "D:\\Windows Tools\\",
                        "C:\\Users\\Ann\\Desktop\\Acme", "C:\\Users\\Ann\\Apps", "\\\\server\\share\\Acme",
                        "C:\\Acme\\..\\Tool", "Acme", "C:\\Program Files\\Acme\\.\\"})
    EXPECT_FALSE(IsSharedInstallFolder(f)) << f;
  // This function takes the path below the drive, in lower case and without a closing backslash.
  // The name of a profile is free, so "users\\bob\\desktop" matches for a user the machine does
  // not know.
  for (const char* f : {"program files", "windows\\syswow64", "users\\bob\\desktop", "documents and settings\\x"})
    EXPECT_TRUE(IsSharedFolderBelowDrive(f)) << f;
  // The comparison goes part by part: "windowsx" only begins with a shared name, and
  // "users\\\\desktop" has no profile name between its two backslashes.
  for (const char* f : {"program files\\acme", "users\\bob\\desktop\\x", "users\\\\desktop", "windowsx", ""})
    EXPECT_FALSE(IsSharedFolderBelowDrive(f)) << f;
}

TEST_F(InstallRun, FolderThatCannotBeCreatedEndsTheProgram) {
  const std::string f = kFolder;
  // The first case has its one line from the heading alone, since the install folder is made
  // before the files are counted. The second has the heading, the count and the two lines of
  // "a.txt"; the folder for "b.txt" fails before that file gets a line.
  struct Case {
    const char* name;
    std::string in_the_way;  // a file where a folder must go; empty: a creation fault
    std::string subject;     // the folder the report names
    size_t lines;            // log lines written before the end
  } cases[] = {
      {"install folder", "", "C:\\Program Files\\Acme\\", 1},
      {"target folder", f + "bin", f + "bin\\", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();  // a fresh machine for each case
    SetUp();
    Start(Recipe({File("a.txt", "alpha"), File("bin\\b.txt", "beta"), File("c.txt", "gamma")}));
    // Put in place after Start and before the run. A file named "bin" lets the install folder
    // itself be made and stops the run only when the second entry needs that folder.
    if (!c.in_the_way.empty()) {
      ASSERT_TRUE(files().PutFile(c.in_the_way, "file"));
    }
    SetFolder(kFolder);
    if (c.in_the_way.empty()) {
      // Hits the first folder the run creates. "C:\\Program Files" is not among those to be made,
      // so the report names "C:\\Program Files\\Acme\\", one level above the install folder.
      SimFault fault;
      fault.op = SimOp::kCreateFolder;
      fault.error = SimError::kAccessDenied;
      machine_.sim().faults().Inject(fault);
    }
    Install();
    EXPECT_TRUE(machine_.app().Ended());
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    const std::string& text = ui().MessageBoxes()[0].text;
    EXPECT_EQ(text.rfind(c.subject + "\r\n", 0), 0u) << text;
    // The 2 is the line break after the folder's name, so something has to follow it. Its wording
    // comes from the system and is not compared.
    EXPECT_GT(text.size(), c.subject.size() + 2) << "the system's reason follows";
    EXPECT_EQ(Log().size(), c.lines);
    // The third entry needs no new folder and would have worked. It is missing because a folder
    // that cannot be made ends the whole run, unlike a target file that cannot be written.
    EXPECT_EQ(Contents(f + "c.txt"), "<missing>");
  }
}

TEST_F(InstallRun, ControlsAreLockedWhileTheRunPumpsMessages) {
  const Control locked[] = {Control::kSetupButton, Control::kFolderEdit, Control::kBrowseButton,
                            Control::kAcceptLabel, Control::kAcceptCheck, Control::kSkipCrcCheck};
  const std::string b = RandomBytes(100000, 6);
  Start(Recipe({File("a.txt", "alpha"), File("b.txt", b), File("c.txt", "gamma")}));
  const std::string f = kFolder;
  ASSERT_TRUE(files().PutFile(f + "c.txt", "GAMMA"));  // its CRC is read before it is overwritten
  SetFolder(kFolder);
  // Done here and not through Install(), because the callback has to be in place between the
  // licence click and the press that starts the run.
  machine_.app().OnClick(Control::kAcceptLabel);
  bool seen = false;
  std::vector<bool> enabled_during;
  std::string log_before_press;
  // Runs whenever the install handles waiting messages. It waits until the log mentions "a.txt",
  // so the state it records is that of the file loop and not of the preparation.
  ui().SetPumpCallback([&] {
    if (ui().LogText().find("a.txt is new created") == std::string::npos) return;
    // Whatever else runs in between may move the package read stream.
    machine_.app().package->Seek(0);
    // Placed after the Seek on purpose: the stream is moved at each later pump too, while the
    // controls are recorded and the button pressed only once.
    if (seen) return;
    // Set before the press below, so that a pump caused by that press cannot record and press
    // again.
    seen = true;
    for (Control c : locked) enabled_during.push_back(ui().IsEnabled(c));
    log_before_press = ui().LogText();
    machine_.app().OnClick(Control::kSetupButton);  // a second press in the middle
  });
  machine_.app().OnClick(Control::kSetupButton);
  // The callback refers to local variables of this test, and the machine outlives them, so it has
  // to be taken out before the test returns.
  ui().SetPumpCallback(nullptr);

  ASSERT_TRUE(seen);
  EXPECT_EQ(enabled_during, std::vector<bool>(6, false));
  // The text seen in the middle is still the beginning of the final log. A second run would have
  // put a new heading in its place.
  EXPECT_EQ(ui().LogText().rfind(log_before_press, 0), 0u) << "the log was not started again";
  Strings log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "create uninstall app"), 1) << "one run only";
  EXPECT_EQ(FileLines(), (Strings{f + "a.txt is new created", f + "a.txt extracted,crc is correctly",
                                  f + "b.txt is new created", f + "b.txt extracted,crc is correctly",
                                  f + "c.txtcrc not same with install app,now overwrite "}));
  // These 100000 bytes come out right only if the installer goes back to its own position after
  // each pump, since the callback kept moving the stream to 0.
  EXPECT_EQ(Contents(f + "b.txt"), b);
  EXPECT_EQ(Contents(f + "c.txt"), "gamma");
  // The lock ends with the run: all six controls can be used again, including the button that now
  // reads "exit".
  for (Control c : locked) EXPECT_TRUE(ui().IsEnabled(c)) << static_cast<int>(c);
  EXPECT_FALSE(machine_.app().busy);
}

TEST_F(InstallRun, AutomaticSwitchInstallsIntoTheResolvedFolderAndEnds) {
  PackageSpec recipe = Recipe({File("a.txt", "alpha")});
  recipe.default_folder_flag = 1;
  // A folder without a drive is placed below Program Files, so this resolves to the same path as
  // kFolder.
  recipe.default_folder = "Acme\\Tool";
  Start(recipe, {"/a"});
  // The unattended install happens inside this loop, without a licence click or a press, and the
  // loop returns once the program has ended.
  ui().RunMessageLoop(machine_.app());
  EXPECT_TRUE(machine_.app().Ended());
  EXPECT_EQ(Contents(std::string(kFolder) + "a.txt"), "alpha");
  EXPECT_EQ(FileLines(), (Strings{std::string(kFolder) + "a.txt is new created",
                                  std::string(kFolder) + "a.txt extracted,crc is correctly"}));
}

// ExtractEntry on its own: what it leaves in the target and where it leaves
// the package.
class ExtractEntryTest : public InstallRun {
 protected:
  // A package stream of: 3 filler bytes, the blocks, 5 trailing bytes.
  void Use(const std::string& blocks) {
    // An empty recipe is enough to get a running App. Its own package stream is then replaced by
    // one whose positions the test knows exactly.
    Start(Recipe({}));
    machine_.app().package.reset(new MemoryStream("xyz" + blocks + "TAIL!"));
    // Starts behind the filler. A position worked out from the beginning of the stream, and not
    // from where the block starts, would then be off by 3.
    machine_.app().package->Seek(3);
  }
};

TEST_F(ExtractEntryTest, LeavesThePositionRightAfterTheBlock) {
  const std::string a = EncodeBlock("first"), b = EncodeBlock("second");
  // The end of the stream: 3 bytes of filler, both blocks and the 5 bytes of "TAIL!". No length
  // may lead beyond it.
  const int64_t total = 3 + static_cast<int64_t>(a.size() + b.size()) + 5;
  // position_after is 3 plus the length, limited at both ends: -40 stays at 3, a length of 3 ends
  // at 6 with too little to decode, and 1 << 30 stops at the end of the stream. In that last case
  // only "first" is decoded, although the second block was within reach.
  struct Case {
    const char* name;
    int64_t length;
    int64_t position_after;
    std::string contents;
  } cases[] = {
      {"exact", static_cast<int64_t>(a.size()), 3 + static_cast<int64_t>(a.size()), "first"},
      {"zero", 0, 3, ""},
      {"negative", -40, 3, ""},
      {"short of 4 bytes", 3, 6, ""},
      {"past the end", 1 << 30, total, "first"},
  };
  ASSERT_TRUE(files().PutFolder("C:\\out"));
  for (const Case& c : cases) {
    Use(a + b);
    // The old contents show that the target is emptied even when the length gives nothing to
    // decode.
    ASSERT_TRUE(files().PutFile("C:\\out\\t.bin", "previous contents"));
    // Lengths without usable data also count as success here. The caller learns about missing data
    // from the CRC check and not from this result.
    EXPECT_TRUE(ExtractEntry(machine_.app(), "C:\\out\\t.bin", c.length)) << c.name;
    EXPECT_EQ(machine_.app().package->Position(), c.position_after) << c.name;
    EXPECT_EQ(Contents("C:\\out\\t.bin"), c.contents) << c.name;
  }
  // Stepping over a skipped file's block uses the same limits.
  for (const Case& c : cases) {
    Use(a + b);
    EXPECT_EQ(BlockEnd(*machine_.app().package, c.length), c.position_after) << c.name;
  }
  // Positioned past the end already: stays there.
  Use(a + b);
  // The limit to the end of the stream must not pull a position back that already lies behind it.
  machine_.app().package->Seek(total + 100);
  EXPECT_EQ(BlockEnd(*machine_.app().package, 10), total + 100);
}

TEST_F(ExtractEntryTest, EmptyBlockEmptiesAnExistingTarget) {
  Use(EncodeBlock(""));
  ASSERT_TRUE(files().PutFile("C:\\t.txt", "old contents"));
  ASSERT_TRUE(files().SetAttributes("C:\\t.txt", kAttrReadOnly));
  // The length of a block without data: four bytes in front and the eight that zlib needs for an
  // empty stream.
  EXPECT_TRUE(ExtractEntry(machine_.app(), "C:\\t.txt", 4 + 8));
  EXPECT_EQ(Contents("C:\\t.txt"), "");
  uint32_t attributes = 0;
  ASSERT_TRUE(files().GetAttributes("C:\\t.txt", &attributes));
  // The attribute has to be cleared before the target can be opened for writing, and it stays
  // cleared.
  EXPECT_FALSE(attributes & kAttrReadOnly);
}

// ExtractEntry makes no folders, so its caller has to do that first. The position moves on even
// without a target, or the next entry would be read from this one's block.
TEST_F(ExtractEntryTest, TargetThatCannotBeOpenedStillStepsOverTheBlock) {
  const std::string a = EncodeBlock("data");
  Use(a);
  // Empties the log of what Start left in it, so that the whole text can be compared below.
  ui().LogClear();
  EXPECT_FALSE(ExtractEntry(machine_.app(), "C:\\no such folder\\t.txt", static_cast<int64_t>(a.size())));
  EXPECT_EQ(machine_.app().package->Position(), 3 + static_cast<int64_t>(a.size()));
  EXPECT_EQ(ui().LogText(), "C:\\no such folder\\t.txt failed\r\n");
}

TEST_F(InstallRun, MakeFolderChainCreatesOneLevelAtATime) {
  Start(Recipe({}));
  ASSERT_TRUE(MakeFolderChain(machine_.app(), "C:\\one\\two\\three\\"));
  EXPECT_TRUE(files().FolderExists("C:\\one\\two\\three"));
  // Already there: nothing to create, so a creation fault does not matter.
  SimFault fault;
  // With no count of uses to run out, this persistent fault would fail each attempt to create a
  // folder, however many levels were tried.
  fault.op = SimOp::kCreateFolder;
  fault.persistent = true;
  machine_.sim().faults().Inject(fault);
  // Given in another letter case, the folders still count as existing, since names are compared as
  // Windows does.
  EXPECT_TRUE(MakeFolderChain(machine_.app(), "C:\\ONE\\Two\\three\\"));
  EXPECT_TRUE(MakeFolderChain(machine_.app(), "C:\\"));
  EXPECT_FALSE(machine_.app().Ended());
  // Stronger than the results above: no creation was even attempted, so the function looks before
  // it creates and does not rely on an "already exists" error.
  EXPECT_EQ(machine_.sim().faults().Fired(SimOp::kCreateFolder), 0u);
}

// A folder made for one entry that goes, or turns into a file, before a
// later entry needs it or a folder beside it: the later entry asks again
// and does what it would do on a machine where that folder never was.
TEST_F(InstallRun, AFolderGoneDuringTheRunIsNotTakenAsThere) {
  struct Case {
    const char* folder;  // the install folder's last level, one per case
    const char* after;   // once this file's report is in the log,
    const char* gone;    // this folder goes with everything in it
    bool file_instead;   // and a file of that name takes its place
    // 4 means the run got through the table. In the third case it is 2, because the third entry
    // needs "a\\b", where a file now stands.
    int entries;         // entries reported
  } cases[] = {
      {"next file", "a\\b\\c\\1.txt", "a\\b\\c", false, 4},
      {"shared folder", "a\\b\\c\\2.txt", "a\\b", false, 4},
      {"file instead", "a\\b\\c\\2.txt", "a\\b", true, 2},
  };
  // The first two share a folder, the third has one beside it below the same "a\\b", and the last
  // needs none. Losing "a\\b\\c" therefore concerns the second entry, and losing "a\\b" the third.
  const char* names[] = {"a\\b\\c\\1.txt", "a\\b\\c\\2.txt", "a\\b\\d\\3.txt", "z.txt"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Each case gets an install folder of its own, as the disk keeps the files of the case before.
    const std::string f = std::string(kFolder) + c.folder + "\\";
    Start(Recipe({File(names[0], "one"), File(names[1], "two"), File(names[2], "three"), File(names[3], "zed")}));
    SetFolder(f);
    bool done = false;
    ui().SetPumpCallback([&] {
      // Acts once, at the first pump after the chosen file's success line. By then the installer
      // has made the folder and may still believe it to be there.
      if (done || ui().LogText().find(f + c.after + " extracted,crc is correctly") == std::string::npos) return;
      done = true;
      // A work list: each folder found is appended behind its parent, while files are deleted on
      // the way.
      std::vector<std::string> folders{f + c.gone};
      // Goes by index because push_back inside the loop may move the vector's elements and would
      // make iterators invalid.
      for (size_t i = 0; i < folders.size(); ++i) {
        std::vector<DirEntry> entries;
        ASSERT_TRUE(files().ListFolder(folders[i], &entries));
        for (const DirEntry& e : entries) {
          if (e.name == "." || e.name == "..") continue;
          if (e.attributes & kAttrDirectory)
            folders.push_back(folders[i] + "\\" + e.name);
          else
            ASSERT_TRUE(files().DeleteFile(folders[i] + "\\" + e.name));
        }
      }
      // Backwards through the list, so the deeper folders go before the ones that hold them; a
      // folder has to be empty to be removed.
      for (size_t i = folders.size(); i-- > 0;) ASSERT_TRUE(files().RemoveFolder(folders[i]));
      if (c.file_instead) ASSERT_TRUE(files().PutFile(f + c.gone, "in the way"));
    });
    Install();
    ui().SetPumpCallback(nullptr);
    ASSERT_TRUE(done);
    Strings expected;
    for (int i = 0; i < c.entries; ++i)
      expected.insert(expected.end(), {f + names[i] + " is new created", f + names[i] + " extracted,crc is correctly"});
    EXPECT_EQ(FileLines(), expected);
    if (c.entries == 4) {
      EXPECT_TRUE(ui().MessageBoxes().empty());
      // Only the last two files are looked at, because the earlier ones may have gone with the
      // removed folder and the run does not put them back.
      EXPECT_EQ(Contents(f + names[2]), "three");
      EXPECT_EQ(Contents(f + names[3]), "zed");
    } else {
      // Stopped where the file is, as a run that found it there from the start.
      ASSERT_EQ(ui().MessageBoxes().size(), 1u);
      const std::string& text = ui().MessageBoxes()[0].text;
      EXPECT_EQ(text.rfind(f + c.gone + "\\\r\n", 0), 0u) << text;
      EXPECT_EQ(Contents(f + c.gone), "in the way");
      // "z.txt" needs no folder below "a\\b", but the run ended at the entry before it.
      EXPECT_EQ(Contents(f + names[3]), "<missing>");
    }
  }
}

// `tessel simulate`: what a package author reads about an "/a" run.
TEST_F(InstallRun, SimulateShowsTheLogAndEveryChange) {
  PackageSpec recipe = Recipe({File("a.txt", "alpha"), File("sub\\b.txt", "beta")});
  recipe.default_folder_flag = 1;
  recipe.default_folder = "Acme\\Tool";
  const std::string package = root_ + "/acme-setup.exe";
  {
    std::string error;
    ASSERT_TRUE(WritePackageFile(recipe, testing::FakeStub(), package, &error)) << error;
  }
  SimulateOptions options;
  options.package = package;
  options.drive = root_ + "/drive";
  options.switches = {"/a"};
  std::string out;
  // The message shows the collected output when the code is not 0, since that text tells where the
  // run stopped.
  ASSERT_EQ(SimulatePackage(options, &out), 0) << out;

  const std::string f = kFolder;
  // Only single lines are searched for and not the whole text, so other changes, such as those of
  // the uninstaller, can be listed without breaking the test. The sizes are those of the contents:
  // "alpha" has 5 bytes and "beta" 4.
  for (const std::string& expected : Strings{
           "== C:\\acme-setup.exe /a\n", std::string("  ") + kHeading + "22/12/2026 13:30:00\n",
        "  " + f + "sub\\b.txt extracted,crc is correctly\n", "  + folder C:\\Program Files\\Acme\n",
        "  + file " + f + "a.txt (5 bytes)\n", "  + file " + f + "sub\\b.txt (4 bytes)\n",
        std::string("== the process ended with code 0\n")})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin:\n" << out;
  // The installer's log ends its lines with "\\r\\n"; in this output they end with "\\n" alone.
  EXPECT_EQ(out.find('\r'), std::string::npos);
  // The given folder is drive C: itself, and keeps what the run wrote.
  std::string bytes;
  // Read through the host's file system and not through the simulator, which shows that the file
  // is really in the folder given as the drive.
  std::ifstream in(root_ + "/drive/Program Files/Acme/Tool/sub/b.txt");
  std::getline(in, bytes);
  EXPECT_EQ(bytes, "beta");

  // The uninstaller that run left runs where it lies, not over an emptied copy of itself.
  options.package = root_ + "/drive/Program Files/Acme/Tool/uninstall.exe";
  // Gives the program's place on the simulated machine. Without it the package runs from the top
  // of the drive under its own file name, as "C:\\acme-setup.exe" in the first part shows.
  options.own_path = f + "uninstall.exe";
  options.switches = {"/u"};
  ASSERT_EQ(SimulatePackage(options, &out), 0) << out;
  for (const std::string& expected : Strings{"  " + f + "a.txt crc same ,deleted\n", "  - file " + f + "a.txt (5 bytes)\n",
                                             std::string("== the process ended with code 0\n")})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin:\n" << out;

  // A package that cannot be read gives a result of its own, which differs from the exit code of a
  // run that took place.
  options.package = root_ + "/missing.exe";
  EXPECT_EQ(SimulatePackage(options, &out), kSimulateCannotRun);
}

// A link planted in the --root folder would carry the install out of it: the
// run refuses to start, names the link, and what it points at stays.
TEST_F(InstallRun, SimulateRefusesALinkInsideItsRootFolder) {
  PackageSpec recipe = Recipe({File("a.txt", "alpha")});
  recipe.default_folder_flag = 1;
  recipe.default_folder = "Acme\\Tool";
  const std::string package = root_ + "/acme-setup.exe";
  {
    std::string error;
    ASSERT_TRUE(WritePackageFile(recipe, testing::FakeStub(), package, &error)) << error;
  }
  const std::string victim = root_ + "/victim";
  std::filesystem::create_directories(victim);
  std::filesystem::create_directories(root_ + "/drive/Program Files");
  // The link stands exactly where the install would create its first folder, so following it would
  // put the files into the victim folder outside the drive.
  std::filesystem::create_directory_symlink(victim, root_ + "/drive/Program Files/Acme");
  SimulateOptions options;
  options.package = package;
  options.drive = root_ + "/drive";
  options.switches = {"/a"};
  std::string out;
  EXPECT_EQ(SimulatePackage(options, &out), kSimulateCannotRun) << out;
  EXPECT_NE(out.find("/Program Files/Acme is a link"), std::string::npos) << out;
  // The returned code alone would not show that nothing had been written before the refusal, so
  // the folder behind the link is looked at too.
  EXPECT_TRUE(std::filesystem::is_empty(victim));

  // The package's own place on the machine is checked too.
  std::filesystem::remove(root_ + "/drive/Program Files/Acme");
  // The link at "Acme" was removed before this one was made, otherwise it would still be the
  // reason for the refusal. Removing it deletes the link and leaves the folder it points at.
  std::filesystem::create_directory_symlink(victim, root_ + "/drive/Downloads");
  // The package would be copied to this place before the run, so a link on this path leads out of
  // the drive even when the install folder has none.
  options.own_path = "C:\\Downloads\\setup.exe";
  EXPECT_EQ(SimulatePackage(options, &out), kSimulateCannotRun) << out;
  EXPECT_NE(out.find("/Downloads is a link"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_empty(victim));
}

}  // namespace
}  // namespace tessel
