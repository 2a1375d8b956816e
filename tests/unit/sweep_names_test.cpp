// The uninstall's folder sweep on the names the disk gives back: a listed
// name is joined only when it names one folder, a folder that cannot be
// entered is skipped and the run goes on, and a reparse point (a link or a
// junction) is neither entered nor deleted through.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "package/writer.h"
#include "platform/sim/sim_platform.h"
#include "run/app.h"
#include "tail/removal.h"
#include "test_support.h"

namespace tessel {
namespace {

using testing::File;

// The simulated disk, with listings that also give back the names a code
// page's best-fit table makes of names it cannot hold, and folders that
// refuse to be entered.
class BackFromTheDisk final : public Files {
 public:
  explicit BackFromTheDisk(SimFiles& disk) : disk_(disk) {}
  std::map<std::string, std::vector<std::string>> extra;  // folder -> names listed as folders
  std::set<std::string> locked;                          // folders SetCurrentDirectory refuses

  StreamPtr OpenRead(const std::string& p) override { return disk_.OpenRead(p); }
  StreamPtr OpenReadToDelete(const std::string& p) override { return disk_.OpenReadToDelete(p); }
  bool DeleteOpened(Stream& s) override { return disk_.DeleteOpened(s); }
  StreamPtr OpenWrite(const std::string& p) override { return disk_.OpenWrite(p); }
  bool GetAttributes(const std::string& p, uint32_t* a) override { return disk_.GetAttributes(p, a); }
  bool SetAttributes(const std::string& p, uint32_t a) override { return disk_.SetAttributes(p, a); }
  bool CreateFolder(const std::string& p) override { return disk_.CreateFolder(p); }
  bool DeleteFile(const std::string& p) override { return disk_.DeleteFile(p); }
  bool RemoveFolder(const std::string& p) override { return disk_.RemoveFolder(p); }
  bool ListFolder(const std::string& folder, std::vector<DirEntry>* entries) override {
    if (!disk_.ListFolder(folder, entries)) return false;
    for (const std::string& name : extra[folder]) entries->push_back({name, kAttrDirectory, 0});
    return true;
  }
  std::string CurrentDirectory() override { return disk_.CurrentDirectory(); }
  bool SetCurrentDirectory(const std::string& p) override { return !locked.count(p) && disk_.SetCurrentDirectory(p); }
  std::string WindowsFolder() override { return disk_.WindowsFolder(); }
  std::string SystemFolder() override { return disk_.SystemFolder(); }
  std::string OwnPath() override { return disk_.OwnPath(); }
  std::string ShortPath(const std::string& p) override { return disk_.ShortPath(p); }
  std::string LastErrorText() override { return disk_.LastErrorText(); }
  bool FileSize(const std::string& p, uint32_t* s, uint32_t* a) override { return disk_.FileSize(p, s, a); }

 private:
  SimFiles& disk_;
};

class SweepNames : public ::testing::Test {
 protected:
  SweepNames() : disk_(machine_.files()) {}
  App& NewApp() {
    Platform& sim = machine_.sim().platform();
    platform_.reset(new Platform{disk_, sim.registry, sim.shell, sim.text, sim.ui, sim.process, {}});
    app_.reset(new App(*platform_));
    return *app_;
  }
  testing::SimMachine machine_;
  BackFromTheDisk disk_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<App> app_;
};

const std::string kApp = "C:\\Program Files\\Acme";

TEST_F(SweepNames, ListedNamesThatLeaveTheFolderAreNeverJoined) {
  SimFiles& files = machine_.files();
  // Empty folders the sweep would remove if it followed a name out.
  for (const char* victim : {"C:\\Program Files\\victim", "C:\\victim"})
    ASSERT_TRUE(files.PutFolder(victim));
  ASSERT_TRUE(files.PutFolder(kApp + "\\empty"));
  ASSERT_TRUE(files.PutFile(kApp + "\\uninstall.exe", "MZ"));
  // "．．＼victim" through a best-fit table, "日本" through a Western one, and
  // other names no listing of one folder gives.
  disk_.extra[kApp + "\\"] = {"..\\victim", "..\\..\\victim", "??", "a\\b", "a/b", ".. ", "C:victim", "*"};
  App& app = NewApp();
  files.SetOwnPath(kApp + "\\uninstall.exe");
  RemoveEmptyFolders(app, kApp + "\\");
  EXPECT_FALSE(app.Ended()) << machine_.ui().LogText();
  for (const char* victim : {"C:\\Program Files\\victim", "C:\\victim"})
    EXPECT_TRUE(files.FolderExists(victim)) << victim;
  EXPECT_FALSE(files.FolderExists(kApp + "\\empty"));
  const std::string log = machine_.ui().LogText();
  EXPECT_NE(log.find("unsafe name,skip folder " + kApp + "\\..\\victim\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("unsafe name,skip folder " + kApp + "\\??\r\n"), std::string::npos) << log;
}

TEST_F(SweepNames, AFolderThatCannotBeEnteredIsSkippedAndTheRunGoesOn) {
  SimFiles& files = machine_.files();
  ASSERT_TRUE(files.PutFolder(kApp + "\\locked\\inner"));
  ASSERT_TRUE(files.PutFolder(kApp + "\\open\\inner"));
  ASSERT_TRUE(files.PutFile(kApp + "\\uninstall.exe", "MZ"));
  disk_.locked.insert(kApp + "\\locked");
  App& app = NewApp();
  RemoveEmptyFolders(app, kApp + "\\");
  EXPECT_FALSE(app.Ended()) << machine_.ui().LogText();
  EXPECT_TRUE(files.FolderExists(kApp + "\\locked\\inner"));
  EXPECT_FALSE(files.FolderExists(kApp + "\\open"));
  EXPECT_NE(machine_.ui().LogText().find("cannot enter,skip folder " + kApp + "\\locked\r\n"), std::string::npos)
      << machine_.ui().LogText();
}

// A reparse point in the install folder (a junction to another folder, made
// after the install): nothing is deleted through it and it is not removed.
TEST_F(SweepNames, ReparsePointsAreNeitherEnteredNorDeletedThrough) {
  PackageSpec recipe;
  recipe.title = "T";
  recipe.app_name_flag = 1;
  recipe.app_name = "Acme";
  recipe.default_folder_flag = 1;
  recipe.default_folder = kApp;
  recipe.files = {File("a.txt", "alpha"), File("sub\\x.txt", "victim"), File("sub\\deeper\\y.txt", "victim too")};
  std::string image, error;
  ASSERT_TRUE(WritePackage(recipe, testing::FakeStub(), &image, &error)) << error;
  machine_.Start(image, {"/a"});
  machine_.ui().RunMessageLoop(machine_.app());
  ASSERT_EQ(machine_.Contents(kApp + "\\sub\\x.txt"), "victim");
  const std::string uninstaller = machine_.Contents(kApp + "\\uninstall.exe");
  machine_.Reboot(true);
  ASSERT_TRUE(machine_.files().MarkReparsePoint(kApp + "\\sub"));
  ASSERT_TRUE(machine_.files().PutFolder(kApp + "\\link"));
  ASSERT_TRUE(machine_.files().MarkReparsePoint(kApp + "\\link"));
  machine_.Start(uninstaller, {"/u"}, kApp + "\\uninstall.exe");
  machine_.ui().RunMessageLoop(machine_.app());
  const std::string log = machine_.ui().LogText();
  EXPECT_EQ(machine_.Contents(kApp + "\\a.txt"), "<missing>") << log;
  EXPECT_EQ(machine_.Contents(kApp + "\\sub\\x.txt"), "victim");
  EXPECT_EQ(machine_.Contents(kApp + "\\sub\\deeper\\y.txt"), "victim too");
  EXPECT_TRUE(machine_.files().FolderExists(kApp + "\\link"));
  EXPECT_NE(log.find("link in path,skip delete " + kApp + "\\sub\\x.txt\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("link in path,skip delete " + kApp + "\\sub\\deeper\\y.txt\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tessel
