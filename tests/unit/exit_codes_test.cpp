// The code each way of ending a run leaves for whoever started the process,
// and what an unattended run does instead of waiting at a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/load_package.h"
#include "package/layout.h"
#include "package/strings.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"
#include "run/app.h"
#include "simulate.h"
#include "test_support.h"

namespace tessel {
namespace {

using testing::File;
using testing::Lines;

const std::string kFolder = "C:\\Program Files\\Acme\\";
const std::string kUninstallKey = "software\\microsoft\\windows\\currentversion\\uninstall\\AcmeTool";

PackageSpec Recipe() {
  PackageSpec recipe;
  recipe.integrity_flag = 1;
  recipe.title = "Acme Tool";
  recipe.app_name_flag = 1;
  recipe.app_name = "AcmeTool";
  recipe.default_folder_flag = 1;
  recipe.default_folder = "Acme";
  recipe.files = {File("tool.exe", testing::SampleBytes(3000, 1)), File("bin\\data.txt", testing::SampleText(5000, 2))};
  return recipe;
}

// The package with one byte of a packed file changed, as a download can
// leave it: its stored CRC no longer matches, and the file no longer inflates
// to what its entry says.
std::string Corrupted(const PackageSpec& recipe) {
  std::string package = testing::MakePackage(recipe);
  const std::string block = EncodeBlock(recipe.files[1].data);
  size_t at = package.find(block);
  EXPECT_NE(at, std::string::npos);
  package[at + block.size() / 2] ^= 0x55;
  return package;
}

class ExitCodes : public ::testing::Test {
 protected:
  // Starts `package` with `args` and runs its message loop, as the process
  // would; the code the process ended with, or -1 while it still runs.
  int Run(const std::string& package, std::vector<std::string> args,
          const std::string& own_path = "C:\\setup.exe") {
    App& app = m_.Start(package, std::move(args), own_path);
    if (!app.Ended()) m_.ui().RunMessageLoop(app);
    return m_.sim().process().Ended() ? m_.sim().process().ExitCode() : -1;
  }
  // The installed uninstaller where it lies, as a new process.
  int Uninstall(std::vector<std::string> args) {
    m_.Reboot(true);
    App& app = m_.Launch(kFolder + "uninstall.exe", std::move(args));
    LoadPackage(app);
    if (!app.Ended()) m_.ui().RunMessageLoop(app);
    return m_.sim().process().Ended() ? m_.sim().process().ExitCode() : -1;
  }
  std::vector<std::string> Log() { return Lines(m_.ui().LogText()); }
  bool Logged(const std::string& line) {
    std::vector<std::string> log = Log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  testing::SimMachine m_;
};

TEST_F(ExitCodes, UnattendedInstallsEndWithTheirCode) {
  const PackageSpec recipe = Recipe();
  const std::string good = testing::MakePackage(recipe);
  struct Case {
    const char* name;
    std::string package;
    std::vector<std::string> args;
    std::function<void(testing::SimMachine&)> prepare;
    int code;
    std::string line;  // a line the log must hold
    std::string installed;  // a file the run must have written; empty: the run stops before its end
  } cases[] = {
      {"clean", good, {"/a"}, nullptr, kExitOk, kFolder + "bin\\data.txt extracted,crc is correctly",
       kFolder + "bin\\data.txt"},
      {"a corrupted file", Corrupted(recipe), {"/a"}, nullptr, kExitIntegrity,
       kFolder + "bin\\data.txt extracted,but crc not correctly", kFolder + "tool.exe"},
      {"a target that cannot be written", good, {"/a"},
       [](testing::SimMachine& m) { m.files().PutFolder(kFolder + "tool.exe"); }, kExitStepFailed,
       kFolder + "tool.exe failed", kFolder + "bin\\data.txt"},
      {"a folder that cannot be made", good, {"/a"},
       [](testing::SimMachine& m) { m.files().PutFile(kFolder + "bin", "in the way"); }, kExitFatal,
       kFolder + "bin\\", ""},
      {"a missing drive", good, {"/a", "/d=Q:\\Tool"}, nullptr, kExitFatal, "Q:\\Tool\\", ""},
      {"/d= with blanks, quoted", good, {"/a", "/d=C:\\Other Place"}, nullptr, kExitOk,
       "C:\\Other Place\\uninstall.exe created", "C:\\Other Place\\tool.exe"},
      {"/D= with blanks, as other installers take it, before /log=", good,
       {"/a", "/D=C:\\Other", "Place", "/log=C:\\install.log"}, nullptr, kExitOk,
       "C:\\Other Place\\uninstall.exe created", "C:\\Other Place\\tool.exe"},
      {"/d= relative", good, {"/a", "/d=Other"}, nullptr, kExitFatal, "please select a folder to install", ""},
      {"/d= empty", good, {"/a", "/log=C:\\install.log", "/d="}, nullptr, kExitFatal,
       "please select a folder to install", ""},
      {"/d= on the drive but not its root", good, {"/a", "/d=C:Other"}, nullptr, kExitFatal,
       "please select a folder to install", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_.Wipe();
    if (c.prepare) c.prepare(m_);
    EXPECT_EQ(Run(c.package, c.args), c.code);
    EXPECT_TRUE(m_.ui().MessageBoxes().empty()) << "nothing waits for a click";
    EXPECT_TRUE(Logged(c.line)) << m_.ui().LogText();
    if (!c.installed.empty()) EXPECT_TRUE(m_.Contents(c.installed) != "<missing>") << c.installed;
    if (c.installed.empty()) EXPECT_TRUE(m_.Contents(kFolder + "uninstall.exe") == "<missing>") << "the run stopped";
  }
}

TEST_F(ExitCodes, TheFolderFromTheCommandLineIsWhereTheUninstallKeyPoints) {
  ASSERT_TRUE(m_.files().PutFolder("D:\\Apps"));  // a second drive
  ASSERT_EQ(Run(testing::MakePackage(Recipe()), {"/a", "/log=C:\\install.log", "/d=D:\\Apps\\Acme Tool\\"}),
            kExitOk);
  EXPECT_TRUE(m_.Contents("D:\\Apps\\Acme Tool\\tool.exe") == Recipe().files[0].data);
  RegKey key = m_.registry().OpenRead(RegRoot::kLocalMachine, kUninstallKey);
  ASSERT_NE(key, 0u) << m_.ui().LogText();
  std::string value;
  EXPECT_TRUE(m_.registry().ReadString(key, "uninstallstring", &value));
  m_.registry().Close(key);
  EXPECT_EQ(value, "\"D:\\Apps\\Acme Tool\\uninstall.exe\"");
  // The log file has every line, "/log=" before or after "/d=".
  EXPECT_EQ(m_.Contents("C:\\install.log"), m_.ui().LogText());
}

// The "/log=" file is the run's: from its heading on, without the licence
// the window showed first; and an uninstall of more than 100 files, whose
// view leaves the file lines out, still writes each one there.
TEST_F(ExitCodes, TheLogFileHoldsTheRunFromItsHeadingAndEveryFileLine) {
  PackageSpec recipe = Recipe();
  recipe.licence_flag = 1;
  recipe.licence = "LICENCE first line\r\nLICENCE second line\r\n";
  for (int i = 0; i < 120; ++i) recipe.files.push_back(File("many\\f" + std::to_string(i) + ".txt", "x"));
  ASSERT_EQ(Run(testing::MakePackage(recipe), {"/a", "/log=C:\\install.log"}), kExitOk);
  std::string log = m_.Contents("C:\\install.log");
  EXPECT_EQ(log.rfind("install logs by", 0), 0u) << log.substr(0, 200);
  EXPECT_EQ(log.find("LICENCE"), std::string::npos);
  const std::string shown = m_.ui().LogText();  // the view may keep only the last lines
  EXPECT_TRUE(log.size() >= shown.size() && log.compare(log.size() - shown.size(), shown.size(), shown) == 0);

  m_.Reboot(true);
  int hold = m_.files().HoldOpen(kFolder + "many\\f7.txt", SimFiles::kAccessRead, SimFiles::kAccessRead);
  ASSERT_NE(hold, 0);
  App& app = m_.Launch(kFolder + "uninstall.exe", {"/u", "/log=C:\\uninstall.log"});
  LoadPackage(app);
  if (!app.Ended()) m_.ui().RunMessageLoop(app);
  EXPECT_EQ(m_.sim().process().ExitCode(), kExitStepFailed);
  m_.files().ReleaseHold(hold);
  log = m_.Contents("C:\\uninstall.log");
  EXPECT_EQ(log.find("LICENCE"), std::string::npos);
  const std::string view = m_.ui().LogText();
  EXPECT_NE(view.find("file is so much,not adding the filedelete logs"), std::string::npos) << view;
  EXPECT_EQ(view.find(" crc same ,deleted"), std::string::npos) << view;
  for (const PackageFile& f : recipe.files)
    EXPECT_NE(log.find(kFolder + f.relative_path + " crc same ,deleted\r\n"), std::string::npos) << f.relative_path;
  EXPECT_NE(log.find(kFolder + "many\\f7.txt failed\r\n"), std::string::npos);
  // The lines after the file loop go to both again.
  const std::string after = view.substr(view.find("filedelete logs\r\n") + 17);
  ASSERT_GT(after.size(), 10u);
  EXPECT_EQ(log.substr(log.size() - after.size()), after);
}

TEST_F(ExitCodes, InteractiveRunsKeepTheirBoxesAndEndWithTheRunTheyFinished) {
  const std::string good = testing::MakePackage(Recipe());
  // A relative "/d=" leaves the edit empty: pressing Setup asks, and the
  // window stays.
  m_.Start(good, {"/c", "/d=Acme"});
  EXPECT_EQ(m_.ui().GetText(Control::kFolderEdit), "");
  m_.app().OnClick(Control::kAcceptLabel);
  m_.app().OnClick(Control::kSetupButton);
  ASSERT_EQ(m_.ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(m_.ui().MessageBoxes()[0].text, "please select a folder to install");
  EXPECT_FALSE(m_.app().Ended());

  // A run with a failed step, then "exit": the code of that run.
  m_.files().PutFolder(kFolder + "tool.exe");
  m_.ui().SetText(Control::kFolderEdit, kFolder);
  m_.app().OnClick(Control::kSetupButton);
  EXPECT_TRUE(Logged(kFolder + "tool.exe failed"));
  m_.app().OnClick(Control::kSetupButton);
  ASSERT_TRUE(m_.app().Ended());
  EXPECT_EQ(m_.sim().process().ExitCode(), kExitStepFailed);

  // An interactive CRC mismatch is a failed step; closing the window after
  // the run returns its code too.
  m_.Wipe();
  m_.Start(Corrupted(Recipe()), {"/c"});
  m_.ui().SetText(Control::kFolderEdit, kFolder);
  m_.app().OnClick(Control::kAcceptLabel);
  m_.app().OnClick(Control::kSetupButton);
  m_.app().OnClose();
  EXPECT_EQ(m_.sim().process().ExitCode(), kExitStepFailed);

  // Closed without a run.
  m_.Wipe();
  m_.Start(good, {"/c"});
  m_.app().OnClose();
  EXPECT_EQ(m_.sim().process().ExitCode(), kExitOk);
}

TEST_F(ExitCodes, TheIntegrityCheckStopsWithItsCode) {
  PackageSpec recipe = Recipe();
  recipe.stop_on_mismatch = 1;
  m_.Start(Corrupted(recipe), {});
  ASSERT_TRUE(m_.app().Ended());
  EXPECT_EQ(m_.sim().process().ExitCode(), kExitIntegrity);
}

TEST_F(ExitCodes, AnOwnFileThatCannotBeReadEndsAnUnattendedRun) {
  for (const char* first : {"/a", "/u"}) {
    SCOPED_TRACE(first);
    m_.Wipe();
    m_.files().PutFile("C:\\setup.exe", testing::MakePackage(Recipe()));
    int hold = m_.files().HoldOpen("C:\\setup.exe", SimFiles::kAccessWrite, 0);
    ASSERT_NE(hold, 0);
    App& app = m_.Launch("C:\\setup.exe", {first});
    LoadPackage(app);
    EXPECT_TRUE(app.Ended());
    EXPECT_EQ(m_.sim().process().ExitCode(), kExitFatal);
    EXPECT_TRUE(m_.ui().MessageBoxes().empty());
    EXPECT_TRUE(Logged("C:\\setup.exe")) << m_.ui().LogText();
    m_.files().ReleaseHold(hold);
  }
}

TEST_F(ExitCodes, UninstallsEndWithTheirCode) {
  const std::string good = testing::MakePackage(Recipe());
  // Clean.
  ASSERT_EQ(Run(good, {"/a"}), kExitOk);
  EXPECT_EQ(Uninstall({"/u"}), kExitOk);
  EXPECT_TRUE(m_.Contents(kFolder + "tool.exe") == "<missing>");

  // A file held open by another program stays, and says so.
  m_.Wipe();
  ASSERT_EQ(Run(good, {"/a"}), kExitOk);
  m_.Reboot(true);
  int hold = m_.files().HoldOpen(kFolder + "tool.exe", SimFiles::kAccessRead, SimFiles::kAccessRead);
  ASSERT_NE(hold, 0);
  App& app = m_.Launch(kFolder + "uninstall.exe", {"/u"});
  LoadPackage(app);
  m_.ui().RunMessageLoop(app);
  EXPECT_EQ(m_.sim().process().ExitCode(), kExitStepFailed);
  EXPECT_TRUE(Logged(kFolder + "tool.exe failed")) << m_.ui().LogText();
  EXPECT_TRUE(m_.Contents(kFolder + "tool.exe") != "<missing>");
  EXPECT_TRUE(m_.Contents(kFolder + "bin\\data.txt") == "<missing>");
  m_.files().ReleaseHold(hold);

  // Asked and declined: nothing removed; the window closes with its code.
  m_.Wipe();
  ASSERT_EQ(Run(good, {"/a"}), kExitOk);
  for (Answer answer : {Answer::kSecond, Answer::kNone}) {
    m_.Reboot(true);
    App& asked = m_.Launch(kFolder + "uninstall.exe", {});
    LoadPackage(asked);
    m_.ui().QueueAnswer(answer);
    asked.OnClick(Control::kUninstallButton);
    EXPECT_FALSE(asked.Ended());
    asked.OnClose();
    EXPECT_EQ(m_.sim().process().ExitCode(), kExitDeclined);
    EXPECT_TRUE(m_.Contents(kFolder + "tool.exe") != "<missing>");
  }
}

// `tessel simulate` returns the run's code; an install, a re-install and the
// uninstall by the uninstaller where it lies follow each other on one root,
// and no package given to it is written over.
TEST(SimulateCodes, InstallReinstallAndUninstallOnOneRoot) {
  testing::TempDir dir;
  const std::string drive = (dir / "c").string();
  const std::string good = testing::MakePackage(Recipe());
  testing::PutHostFile(dir / "c" / "x.exe", good);
  testing::PutHostFile(dir / "bad.exe", Corrupted(Recipe()));
  testing::PutHostFile(dir / "typo.toml", "[window]\ntitle = \"Acme\"\n");
  testing::PutHostFile(dir / "cut.exe", good.substr(0, static_cast<size_t>(kPayloadOffset) + 5));
  testing::PutHostFile(dir / "stub-only.exe", good.substr(0, static_cast<size_t>(kPayloadOffset)));
  const std::string installed = drive + "/Program Files/Acme/";

  struct Step {
    const char* name;
    std::string package;
    std::string own_path;
    std::vector<std::string> switches;
    int code;
    std::string said;  // a line of the report
  } steps[] = {
      {"install: the installer lies where it runs", drive + "/x.exe", "C:\\x.exe", {"/a"}, kExitOk,
       "  total 2 files to extract...\n"},
      {"re-install", drive + "/x.exe", "C:\\x.exe", {"/a"}, kExitOk,
       "  " + kFolder + "tool.exe crc is same with the install app included,skip extract\n"},
      {"an uninstaller given /a waits for a click", installed + "uninstall.exe", kFolder + "uninstall.exe", {"/a"},
       kSimulateLeftWaiting, "== the process is still running, waiting for the user: the run was left waiting"},
      {"uninstall where it lies", installed + "uninstall.exe", kFolder + "uninstall.exe", {"/u"}, kExitOk,
       "  " + kFolder + "tool.exe crc same ,deleted\n"},
      {"a corrupted package", (dir / "bad.exe").string(), "", {"/a", "/d=C:\\Bad"}, kExitIntegrity,
       "  C:\\Bad\\bin\\data.txt extracted,but crc not correctly\n"},
      {"a fatal report", drive + "/x.exe", "C:\\x.exe", {"/a", "/d=Q:\\Tool"}, kExitFatal, "  Q:\\Tool\\\n"},
      {"no package", (dir / "missing.exe").string(), "", {"/a"}, kSimulateCannotRun, ""},
      // Not a package: one line, and nothing is run.
      {"a manifest", (dir / "typo.toml").string(), "", {"/a"}, kSimulateCannotRun,
       (dir / "typo.toml").string() + ": not a package (no \"MZ\" executable header)\n"},
      {"cut inside its settings", (dir / "cut.exe").string(), "", {"/a"}, kSimulateCannotRun,
       "cut.exe: not a package (it ends at 56325 bytes, inside its settings block)\n"},
      {"a stub alone", (dir / "stub-only.exe").string(), "", {"/a"}, kSimulateCannotRun,
       "stub-only.exe: not a package (it ends at 56320 bytes, before the settings block at 56320)\n"},
  };
  std::string uninstaller;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    SimulateOptions options;
    options.package = step.package;
    options.drive = drive;
    options.own_path = step.own_path;
    options.registry = (dir / "c.reg").string();
    options.switches = step.switches;
    std::string before = testing::HostFileBytes(step.package), out;
    if (step.code == kExitOk && step.switches[0] == "/u") uninstaller = before;
    EXPECT_EQ(SimulatePackage(options, &out), step.code) << out;
    EXPECT_NE(out.find(step.said), std::string::npos) << out;
    if (step.code == kSimulateCannotRun) EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_TRUE(testing::HostFileBytes(step.package) == before) << "the package given was written over";
  }
  EXPECT_FALSE(std::filesystem::exists(installed + "tool.exe"));
  EXPECT_FALSE(uninstaller.empty());
}

}  // namespace
}  // namespace tessel
