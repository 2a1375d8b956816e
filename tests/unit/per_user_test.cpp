// Per-user packages (the scope mark at kScopeOffset) on the simulated
// Windows: the user's programs folder, HKCU in place of HKLM and the user's
// classes in place of HKCR, the full uninstall entry, and an uninstall that
// takes back what the install wrote there. Nothing machine-wide is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/app.h"
#include "app/load_package.h"
#include "package/layout.h"
#include "package/strings.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_report.h"
#include "test_support.h"

namespace tessel {
namespace {

using testing::File;

const std::string kUserPrograms = "C:\\Users\\user\\AppData\\Local\\Programs\\";
const std::string kEntry = "software\\microsoft\\windows\\currentversion\\uninstall\\MyApp";

// Where a test puts the entry texts in the stand-in stub, as the builder
// puts them in the stub's resources.
constexpr size_t kTextsAt = 512;

PackageSpec Recipe(uint8_t scope) {
  PackageSpec recipe;
  recipe.scope = scope;
  recipe.title = "My App 1.0";
  recipe.app_name_flag = 1;
  recipe.app_name = "MyApp";
  recipe.default_folder_flag = 1;
  recipe.default_folder = "My App";
  recipe.files = {File("tool.exe", "MZ the tool"), File("docs\\readme.txt", std::string(3000, 'r'))};
  InstallTail& t = recipe.tail;
  t.autorun = {true, "tool.exe", true, "-quiet"};
  t.exe_verb = {true, "Open with My App", 0, true, "-x", "tool.exe"};
  t.any_verb = {true, "Scan with My App", 0, false, "", "tool.exe"};
  t.folder_verb = {true, "Browse with My App", 0, false, "", "tool.exe"};
  t.file_type = {true, ".tsl", "Tessel file", "tool.exe"};
  t.desktop = {true, {"My App", "tool.exe"}};
  t.group.kind = 1;
  t.group.name = "My App";
  t.group.shortcuts = {{"My App", "tool.exe"}};
  t.key_removals[0] = {true, kRootCurrentUser, "Software\\My App"};
  return recipe;
}

// The package, with the entry texts "2.1" and "Acme Ltd" when asked for.
std::string Package(const PackageSpec& recipe, bool entry_texts) {
  std::string package, error;
  EXPECT_TRUE(WritePackage(recipe, testing::FakeStub(), &package, &error)) << error;
  if (entry_texts) {
    std::string version, publisher;
    EncodeScrambledString("2.1", &version);
    EncodeScrambledString("Acme Ltd", &publisher);
    package.replace(kTextsAt, version.size() + publisher.size(), version + publisher);
    package[kEntryTextsOffset] = static_cast<char>(kTextsAt & 0xFF);
    package[kEntryTextsOffset + 1] = static_cast<char>(kTextsAt >> 8);
    FinishHeader(&package, recipe);
  }
  return package;
}

// Runs start-up and, with a switch, the run it asks for.
void RunPackage(SimPlatform& sim, const std::string& own_path, const std::vector<std::string>& args) {
  sim.files().SetOwnPath(own_path);
  sim.platform().args = args;
  App app(sim.platform());
  LoadPackage(app);
  sim.ui().RunMessageLoop(app);
}

// Key names keep the case they were made with, which the test need not know.
bool Has(const std::string& diff, const std::string& text) {
  return LowerAscii(diff).find(LowerAscii(text)) != std::string::npos;
}

bool Machinewide(const std::string& line) {
  return line.find("HKEY_LOCAL_MACHINE") != std::string::npos ||
         line.find("HKEY_CLASSES_ROOT") != std::string::npos || line.find("C:\\Program Files") != std::string::npos ||
         line.find("C:\\Windows") != std::string::npos;
}

TEST(PerUser, TheFolderIsTheUsersAndTheEarlierInstallIsReadFromHkcu) {
  testing::TempDir folder;
  SimPlatform sim(folder.path().string());
  sim.files().PutFile("C:\\setup.exe", Package(Recipe(kScopeUser), false));
  RunPackage(sim, "C:\\setup.exe", {});
  EXPECT_EQ(sim.ui().GetText(Control::kFolderEdit), kUserPrograms + "My App");

  // A machine-wide install of the same name is another program's; the
  // user's own earlier one is taken.
  sim.registry().Load("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\" + kEntry + "]\r\n\"uninstallstring\"=\"D:\\\\Machine\\\\uninstall.exe\"\r\n");
  RunPackage(sim, "C:\\setup.exe", {});
  EXPECT_EQ(sim.ui().GetText(Control::kFolderEdit), kUserPrograms + "My App");
  sim.registry().Load("REGEDIT4\r\n[HKEY_CURRENT_USER\\" + kEntry + "]\r\n\"uninstallstring\"=\"\\\"E:\\\\Mine\\\\uninstall.exe\\\"\"\r\n");
  RunPackage(sim, "C:\\setup.exe", {});
  EXPECT_EQ(sim.ui().GetText(Control::kFolderEdit), "E:\\Mine\\");

  // Without the mark, as ever: Program Files and HKLM.
  sim.files().PutFile("C:\\setup.exe", Package(Recipe(0), false));
  RunPackage(sim, "C:\\setup.exe", {});
  EXPECT_EQ(sim.ui().GetText(Control::kFolderEdit), "D:\\Machine\\");
}

TEST(PerUser, InstallAndUninstallWriteOnlyTheUsersPlaces) {
  testing::TempDir folder;
  const PackageSpec recipe = Recipe(kScopeUser);
  const std::string package = Package(recipe, true);
  const std::string own = kUserPrograms + "My App\\";
  SimPlatform sim(folder.path().string());
  for (ShellFolder f : {kDesktopFolder, kProgramsFolder, kStartMenuFolder, kLocalAppDataFolder})
    sim.shell().SpecialFolder(f);  // a fresh profile has them
  sim.files().PutFile("C:\\setup.exe", package);
  SimSnapshot before = sim.Snapshot();
  RunPackage(sim, "C:\\setup.exe", {"/a"});
  ASSERT_TRUE(sim.files().FileExists(own + "uninstall.exe")) << sim.ui().LogText();

  const std::string installed = DiffSnapshots(before, sim.Snapshot());
  for (const std::string& line : testing::ReportLines(installed)) EXPECT_FALSE(Machinewide(line)) << line;
  // HKCU's Software key was there; the levels below it take the case they were made with.
  const std::string entry = "[HKEY_CURRENT_USER\\Software\\" + kEntry.substr(9) + "] ";
  const std::string quoted_uninstaller = "\\\"C:\\\\Users\\\\user\\\\AppData\\\\Local\\\\Programs\\\\My App\\\\uninstall.exe\\\"";
  for (const std::string& value : {
           entry + "\"displayname\"=\"My App 1.0\"",
           entry + "\"uninstallstring\"=\"" + quoted_uninstaller + "\"",
           entry + "\"DisplayVersion\"=\"2.1\"",
           entry + "\"Publisher\"=\"Acme Ltd\"",
           entry + "\"DisplayIcon\"=\"C:\\\\Users\\\\user\\\\AppData\\\\Local\\\\Programs\\\\My App\\\\uninstall.exe\"",
           entry + "\"InstallLocation\"=\"C:\\\\Users\\\\user\\\\AppData\\\\Local\\\\Programs\\\\My App\\\\\"",
           entry + "\"QuietUninstallString\"=\"" + quoted_uninstaller + " /u\"",
           entry + "\"EstimatedSize\"=dword:00000003",  // 3011 bytes
           entry + "\"NoModify\"=dword:00000001",
           entry + "\"NoRepair\"=dword:00000001",
           std::string("[HKEY_CURRENT_USER\\Software\\microsoft\\windows\\currentversion\\run] \"tool.exe\"="),
           std::string("[HKEY_CURRENT_USER\\Software\\Classes\\exefile\\shell\\Open with My App\\command] @="),
           std::string("[HKEY_CURRENT_USER\\Software\\Classes\\.tsl] @=\"tslfile\""),
       })
    EXPECT_TRUE(Has(installed, "+ value " + value)) << value << "\n" << installed;

  // The uninstall as a new process: the disk and the registry as the install left them.
  const std::string registry = sim.registry().Dump();
  SimPlatform later(folder.path().string());
  later.registry().Clear();
  ASSERT_TRUE(later.registry().Load(registry));
  RunPackage(later, own + "uninstall.exe", {"/u"});
  ASSERT_TRUE(later.process().Ended());
  const std::string left = DiffSnapshots(before, later.Snapshot());
  // What stays: the uninstaller and its batch file (gone once it has run),
  // and the Applications entry, which another program's cannot be told
  // apart from; keys that held the removed ones are left empty.
  for (const std::string& line : testing::ReportLines(left)) {
    EXPECT_FALSE(Machinewide(line)) << line;
    if (line.compare(0, 8, "+ value ") == 0)
      EXPECT_NE(line.find("[HKEY_CURRENT_USER\\Software\\Classes\\Applications\\tool.exe\\Shell\\Open\\Command]"),
                std::string::npos)
          << line;
    if (line.compare(0, 7, "+ file ") == 0)
      EXPECT_TRUE(line.find(own + "uninstall.exe") == 7 || line.find(own + "del.bat") == 7) << line;
  }
  EXPECT_EQ(left.find("uninstall\\MyApp"), std::string::npos) << left;
}

TEST(PerUser, MachinePackagesWriteTheFullEntryUnderHklm) {
  testing::TempDir folder;
  PackageSpec recipe = Recipe(0);
  recipe.tail = InstallTail{};
  SimPlatform sim(folder.path().string());
  sim.files().PutFile("C:\\setup.exe", Package(recipe, true));
  SimSnapshot before = sim.Snapshot();
  RunPackage(sim, "C:\\setup.exe", {"/a"});
  const std::string installed = DiffSnapshots(before, sim.Snapshot());
  const std::string entry = "+ value [HKEY_LOCAL_MACHINE\\" + kEntry + "] ";
  EXPECT_TRUE(Has(installed, entry + "\"Publisher\"=\"Acme Ltd\"")) << installed;
  EXPECT_TRUE(Has(installed, entry + "\"InstallLocation\"=\"C:\\\\Program Files\\\\My App\\\\\"")) << installed;
  EXPECT_EQ(installed.find("HKEY_CURRENT_USER"), std::string::npos) << installed;

  // Without the texts, the entry is as it always was: two values.
  testing::TempDir other;
  SimPlatform plain(other.path().string());
  plain.files().PutFile("C:\\setup.exe", Package(recipe, false));
  before = plain.Snapshot();
  RunPackage(plain, "C:\\setup.exe", {"/a"});
  const std::string two = DiffSnapshots(before, plain.Snapshot());
  size_t values = 0;
  for (const std::string& line : testing::ReportLines(two)) values += Has(line, kEntry) && line[2] == 'v';
  EXPECT_EQ(values, 2u) << two;
}

}  // namespace
}  // namespace tessel
