// uninstall.exe on the simulated machine: the image byte for byte against
// one assembled here from the package's own bytes, and what happens to an
// uninstall.exe that is already there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/uninstaller_writer.h"
#include "package/crc32.h"
#include "package/layout.h"
#include "package/strings.h"
#include "test_support.h"

namespace tessel {
namespace {

constexpr const char* kFolder = "C:\\Program Files\\Acme Tool\\";

// A stub whose header area and byte 42 are recognisable.
std::string Stub() {
  std::string stub(4096, '\0');
  for (size_t i = 0; i < stub.size(); ++i) stub[i] = static_cast<char>(i * 7 + 3);
  stub[0] = 'M';
  stub[1] = 'Z';
  return stub;
}

PackageFile File(const std::string& path, const std::string& data) {
  PackageFile f;
  f.relative_path = path;
  f.data = data;
  f.block = EncodeBlock(data);
  return f;
}

// A package with every tail record present, so that the part the uninstaller
// keeps and the part it drops both hold something.
PackageSpec FullSpec() {
  PackageSpec recipe;
  recipe.integrity_flag = 0;
  recipe.app_name_flag = 1;
  recipe.app_name = "AcmeTool";
  recipe.title = "Acme Tool 1.0";
  recipe.files = {File("bin\\tool.exe", "MZ tool"), File("docs\\read me.txt", "hello\r\n"),
                File("empty.dat", "")};
  InstallTail& t = recipe.tail;
  t.has_registration_list = true;
  t.registration_list = "bin\\tool.exe";
  t.run_after = {true, "bin\\tool.exe", true, "--first-run"};
  t.autorun = {true, "bin\\tool.exe", false, ""};
  t.exe_verb = {true, "Inspect", 1, false, "", "bin\\tool.exe"};
  t.any_verb = {true, "View", 0, true, "/v", "bin\\tool.exe"};
  t.folder_verb = {true, "Scan", 0, false, "", "bin\\tool.exe"};
  t.file_type = {true, ".acme", "Acme document", "bin\\tool.exe"};
  t.key_removals[0] = {true, 2, "Software\\Acme"};
  t.key_removals[2] = {true, 1, ".acme"};
  t.desktop = {true, {"Acme Tool", "bin\\tool.exe"}};
  t.group.kind = 1;
  t.group.name = "Acme";
  t.group.shortcuts = {{"Acme Tool", "bin\\tool.exe"}, {"Read me", "docs\\read me.txt"}};
  t.file_removals[1] = {true, 1, "settings.ini"};
  return recipe;
}

std::string Package(const PackageSpec& recipe) {
  std::string package, error;
  EXPECT_TRUE(WritePackage(recipe, Stub(), &package, &error)) << error;
  return package;
}

// The uninstaller assembled from the package's own bytes: everything before
// the settings end with the header changed, the file list, and the tail from
// the autorun record on, found as the encoding of records c to k that ends
// the package.
std::string ExpectedImage(const PackageSpec& recipe, const std::string& package, int64_t settings_end) {
  std::string image = package.substr(0, static_cast<size_t>(settings_end));
  for (int i = 0; i < 6; ++i) image[28 + i] = '\x01';
  image.replace(34, 8, "vorn2003");
  std::string list;
  for (const PackageFile& f : recipe.files)
    list += f.relative_path + "|" + DecimalText(static_cast<int64_t>(f.data.size())) + "|" +
            CrcText(Crc32(f.data)) + DecimalText(static_cast<int64_t>(f.block->size())) + "\r\n";
  AppendU32(image, static_cast<uint32_t>(list.size()));
  image += list;
  InstallTail kept = recipe.tail;
  kept.has_registration_list = false;
  kept.run_after = ProgramRecord{};
  bool ok = false;
  std::string from_autorun = EncodeTail(kept, &ok).substr(2) + recipe.trailing;  // two absent flags
  EXPECT_TRUE(ok);
  EXPECT_EQ(package.substr(package.size() - from_autorun.size()), from_autorun);
  return image + from_autorun;
}

class UninstallerWriterTest : public testing::MachineTest {
 protected:
  // A new process of the package on the same machine, with its window as built.
  App& Install(const std::string& package, const std::string& folder = kFolder) {
    App& app = m().InstallInto(package, folder);
    settings_end_ = app.settings.settings_end;  // set at load, the install leaves it
    return app;
  }

  std::string Contents(const std::string& path) { return testing::Contents(files(), path); }

  // The last two lines of the log: the step's own.
  std::string StepLines() {
    std::string log = m().ui().LogText();
    size_t at = log.rfind("create uninstall app");
    return at == std::string::npos ? "<none>" : log.substr(at);
  }

  int64_t settings_end_ = 0;
};

TEST_F(UninstallerWriterTest, ImageIsThePackageCutDownToSettingsListAndTail) {
  PackageSpec recipe = FullSpec();
  recipe.trailing = "after the last record";
  const std::string package = Package(recipe);
  App& app = Install(package);
  ASSERT_FALSE(app.Ended());

  ASSERT_EQ(package[static_cast<size_t>(settings_end_)], '\0');  // the unused byte after the settings
  const std::string target = std::string(kFolder) + "uninstall.exe";
  const std::string image = Contents(target);
  EXPECT_EQ(image, ExpectedImage(recipe, package, settings_end_));
  std::string from_writer, error;
  ASSERT_TRUE(WriteUninstallerImage(recipe, Stub(), &from_writer, &error)) << error;
  EXPECT_EQ(image, from_writer);
  // Only offsets 28 to 41 of the first S bytes change; the marker has no terminator.
  EXPECT_EQ(image.substr(42, static_cast<size_t>(settings_end_) - 42),
            package.substr(42, static_cast<size_t>(settings_end_) - 42));
  EXPECT_EQ(image.substr(0, 28), package.substr(0, 28));

  EXPECT_EQ(StepLines(), "create uninstall app\r\n" + target + " created\r\n");
  EXPECT_EQ(app.file_table.count, 0);
  EXPECT_EQ(app.file_table.decoder, nullptr);  // released
  EXPECT_EQ(m().ui().GetText(Control::kSetupButton), "exit");
  app.OnClick(Control::kSetupButton);
  EXPECT_TRUE(app.Ended());
}

TEST_F(UninstallerWriterTest, EmptyFileTableHasLengthZeroAndTheTailRightAfter) {
  PackageSpec recipe = FullSpec();
  recipe.files.clear();
  const std::string package = Package(recipe);
  Install(package);
  const std::string image = Contents(std::string(kFolder) + "uninstall.exe");
  EXPECT_EQ(image, ExpectedImage(recipe, package, settings_end_));
  ASSERT_GE(image.size(), static_cast<size_t>(settings_end_) + 4);
  EXPECT_EQ(image.substr(static_cast<size_t>(settings_end_), 4), std::string(4, '\0'));
}

TEST_F(UninstallerWriterTest, SamePackageIntoTwoFoldersGivesIdenticalFiles) {
  const std::string package = Package(FullSpec());
  Install(package, "C:\\One\\");
  Install(package, "C:\\Two\\Deeper\\");
  const std::string one = Contents("C:\\One\\uninstall.exe");
  EXPECT_EQ(one.substr(0, 2), "MZ");
  EXPECT_EQ(one, Contents("C:\\Two\\Deeper\\uninstall.exe"));
}

TEST_F(UninstallerWriterTest, SecondInstallLeavesAnEqualFileUntouched) {
  const std::string package = Package(FullSpec());
  Install(package);
  const std::string target = std::string(kFolder) + "uninstall.exe";
  const std::string first = Contents(target);
  // Read-only now: a rewrite would have had to clear that.
  ASSERT_TRUE(files().SetAttributes(target, kAttrReadOnly | kAttrArchive));
  Install(package);
  EXPECT_EQ(StepLines(), "create uninstall app\r\n" + target + " crc is same,skip write\r\n");
  EXPECT_EQ(Contents(target), first);
  uint32_t attributes = 0;
  ASSERT_TRUE(files().GetAttributes(target, &attributes));
  EXPECT_EQ(attributes, kAttrReadOnly | kAttrArchive);
}

TEST_F(UninstallerWriterTest, OlderLongerReadOnlyFileIsReplacedAndEndsWithTheImage) {
  const std::string target = std::string(kFolder) + "uninstall.exe";
  ASSERT_TRUE(files().PutFile(target, std::string(300000, 'x')));
  ASSERT_TRUE(files().SetAttributes(target, kAttrReadOnly | kAttrHidden));
  PackageSpec recipe = FullSpec();
  const std::string package = Package(recipe);
  Install(package);
  EXPECT_EQ(StepLines(), "create uninstall app\r\n" + target + " crc is not same,overwrite\r\n");
  EXPECT_EQ(Contents(target), ExpectedImage(recipe, package, settings_end_));
  uint32_t attributes = 0;
  ASSERT_TRUE(files().GetAttributes(target, &attributes));
  EXPECT_EQ(attributes & (kAttrReadOnly | kAttrHidden), 0u);
}

TEST_F(UninstallerWriterTest, AnotherPackagesUninstallerIsReplaced) {
  PackageSpec older = FullSpec();
  older.tail.group.kind = 0;
  Install(Package(older));
  PackageSpec newer = FullSpec();
  const std::string package = Package(newer);
  Install(package);
  const std::string target = std::string(kFolder) + "uninstall.exe";
  EXPECT_EQ(StepLines(), "create uninstall app\r\n" + target + " crc is not same,overwrite\r\n");
  EXPECT_EQ(Contents(target), ExpectedImage(newer, package, settings_end_));
}

// No line may claim a write that did not happen.
TEST_F(UninstallerWriterTest, WritesThatFailAreReportedAsFailed) {
  struct Case {
    const char* name;
    bool existing;        // an older uninstall.exe is there
    bool folder;          // a folder holds the name
    bool held;            // another process has it open, sharing nothing
    SimOp fault_op;       // kCount: no fault
    int64_t transfer;     // bytes that get through before the fault
  };
  const Case cases[] = {
      {"a folder named uninstall.exe", false, true, false, SimOp::kCount, -1},
      {"disk full while creating", false, false, false, SimOp::kWrite, 1000},
      {"access denied while creating", false, false, false, SimOp::kOpen, -1},
      {"disk full while overwriting", true, false, false, SimOp::kWrite, 1000},
      {"in use by another process", true, false, true, SimOp::kCount, -1},
  };
  const std::string target = std::string(kFolder) + "uninstall.exe";
  const std::string package = Package(FullSpec());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The uninstaller's call is the last of its kind in a run: count a clean
    // run's calls, then make the same run fail at its last one.
    int hold = 0;
    auto run = [&](int fault_at) {
      FreshMachine();
      if (c.existing) ASSERT_TRUE(files().PutFile(target, "older"));
      if (c.folder) ASSERT_TRUE(files().PutFolder(target));
      if (c.held) {
        hold = files().HoldOpen(target, SimFiles::kAccessRead, 0);
        ASSERT_NE(hold, 0);
      }
      App& app = m().Start(package);
      m().ui().SetText(Control::kFolderEdit, kFolder);
      app.OnClick(Control::kAcceptLabel);
      m().sim().faults().ResetCounts();
      if (fault_at > 0) {
        SimFault fault;
        fault.op = c.fault_op;
        fault.nth = fault_at;
        fault.error = c.fault_op == SimOp::kWrite ? SimError::kDiskFull : SimError::kAccessDenied;
        fault.transfer = c.transfer;
        m().sim().faults().Inject(fault);
      }
      app.OnClick(Control::kSetupButton);
    };
    int fault_at = 0;
    if (c.fault_op != SimOp::kCount) {
      run(0);
      fault_at = static_cast<int>(m().sim().faults().Calls(c.fault_op));
      ASSERT_EQ(StepLines(), "create uninstall app\r\n" + target + (c.existing ? " crc is not same,overwrite\r\n" : " created\r\n"));
      ASSERT_GT(fault_at, 0);
    }
    run(fault_at);
    EXPECT_EQ(StepLines(), "create uninstall app\r\n" + target + " failed\r\n");
    EXPECT_EQ(m().ui().GetText(Control::kSetupButton), "exit");
    if (c.fault_op != SimOp::kCount) EXPECT_EQ(m().sim().faults().Fired(c.fault_op), 1u);
    if (hold) files().ReleaseHold(hold);
    hold = 0;
  }
}

}  // namespace
}  // namespace tessel
