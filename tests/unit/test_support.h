// The unit tests' side of the shared test support (tests/support): the
// machine and the recipes with GoogleTest checks, host files and log lines.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/load_package.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"
#include "run/app.h"
#include "support/recipes.h"
#include "support/sim_machine.h"
#include "support/sim_ops.h"

namespace tessel {
namespace testing {

inline std::string MakePackage(const PackageSpec& recipe) {
  std::string package, error;
  EXPECT_TRUE(WritePackage(recipe, FakeStub(), &package, &error)) << error;
  return package;
}

inline bool EndsWithText(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether a file or folder is at `path`.
inline bool PathExists(Files& files, const std::string& path) {
  uint32_t attributes;
  return files.GetAttributes(path, &attributes);
}

inline bool KeyExists(Registry& registry, RegRoot root, const std::string& path) {
  RegKey k = registry.OpenRead(root, path);
  if (k) registry.Close(k);
  return k != 0;
}

// The lines of a log, without their CR LF ends.
inline std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    out.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// The lines of a snapshot report (DiffSnapshots), without their LF ends.
inline std::vector<std::string> ReportLines(const std::string& diff) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < diff.size()) {
    size_t end = diff.find('\n', start);
    if (end == std::string::npos) end = diff.size();
    out.push_back(diff.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The file and folder lines of a snapshot report (DiffSnapshots) that name a
// path outside every path of `inside`; folders made on the way to one of
// them count as inside.
inline std::vector<std::string> ChangedOutside(const std::string& diff, const std::vector<std::string>& inside) {
  auto under = [](const std::string& path, std::string folder) {
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return path == folder || path.compare(0, folder.size() + 1, folder + "\\") == 0;
  };
  std::vector<std::string> outside;
  for (const std::string& line : ReportLines(diff)) {
    bool file = line.compare(1, 6, " file ") == 0;
    if (!file && line.compare(1, 8, " folder ") != 0) continue;
    std::string path = line.substr(file ? 7 : 9);
    if (file) path = path.substr(0, path.rfind(" ("));
    bool in = false;
    for (const std::string& p : inside) in = in || under(path, p) || (!file && under(p, path));
    if (!in) outside.push_back(line);
  }
  return outside;
}

inline std::string TempFolder() {
  char pattern[] = "/tmp/tessel-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp/tessel-test";
}

// A host folder of the test's own, removed with all it holds.
class TempDir {
 public:
  TempDir() : path_(TempFolder()) {}
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }
  // Everything below the folder, relative to it, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_))
      names.push_back(std::filesystem::relative(e.path(), path_).string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// Writes a host file, making its folders.
inline void PutHostFile(const std::filesystem::path& path, const std::string& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string HostFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The source tree, for the tests that read its examples and docs.
inline std::filesystem::path SourceRoot() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

// One simulated Windows with the package as its own program file, its
// window's events attached as the real message loop attaches them.
class Machine : public SimMachine {
 public:
  Machine() = default;
  // On the host, for a test that changes the files behind the machine.
  explicit Machine(OnHost) : SimMachine(OnHost(), "tessel-test") {}
  ~Machine() override {
    if (!Remove()) ADD_FAILURE() << "could not remove " << root();
  }

  // Puts the package at `own_path` and runs start-up with the given switches.
  App& Start(const std::string& package, std::vector<std::string> args = {},
             const std::string& own_path = "C:\\setup.exe") {
    files().PutFile(own_path, package);
    App& app = Launch(own_path, std::move(args));
    ui().AttachEvents(&app);
    LoadPackage(app);
    return app;
  }

  // Starts the package again as a new process would: the machine keeps what
  // an earlier run left, the window starts as it is built.
  App& Restart(const std::string& package, std::vector<std::string> args = {}) {
    ui().SetText(Control::kSetupButton, "Setup");
    ui().SetChecked(Control::kAcceptCheck, false);
    return Start(package, std::move(args));
  }

  // A new process that installs into `folder` as the user does: folder typed,
  // licence ticked, Setup pressed.
  App& InstallInto(const std::string& package, const std::string& folder) {
    App& app = Restart(package);
    EXPECT_FALSE(app.Ended());
    ui().SetText(Control::kFolderEdit, folder);
    app.OnClick(Control::kAcceptLabel);
    app.OnClick(Control::kSetupButton);
    return app;
  }
};

// A test on one simulated machine; FreshMachine() swaps in a machine as it
// comes, for each case of a table.
class MachineTest : public ::testing::Test {
 protected:
  void FreshMachine() { machine_.reset(new Machine); }
  Machine& m() { return *machine_; }
  SimFiles& files() { return m().sim().files(); }

 private:
  std::unique_ptr<Machine> machine_{new Machine};
};

}  // namespace testing
}  // namespace tessel
