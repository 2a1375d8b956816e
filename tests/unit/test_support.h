// Shared fixtures: a fresh simulated machine per test and packages made with
// the package writer.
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

#include "app/app.h"
#include "app/load_package.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"

namespace tessel {
namespace testing {

// A stand-in for the stub's bytes: the tests need only the DOS header area.
inline std::string FakeStub() {
  std::string stub(1024, '\0');
  stub[0] = 'M';
  stub[1] = 'Z';
  return stub;
}

inline PackageFile File(const std::string& path, const std::string& data) {
  PackageFile f;
  f.relative_path = path;
  f.data = data;
  return f;
}

inline std::string MakePackage(const PackageSpec& recipe) {
  std::string package, error;
  EXPECT_TRUE(WritePackage(recipe, FakeStub(), &package, &error)) << error;
  return package;
}

// `n` characters of text made of the eight `words`, the same for the same
// seed: compressible like real files, not trivial.
inline std::string WordText(const char* const (&words)[8], size_t n, unsigned seed) {
  std::string out;
  unsigned x = seed;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    out += words[(x >> 16) % 8];
  }
  out.resize(n);
  return out;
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

// What a simulated file holds, or "<missing>".
inline std::string Contents(SimFiles& files, const std::string& path) {
  std::string bytes;
  return files.GetFile(path, &bytes) ? bytes : "<missing>";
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

// One simulated disk with its registry, in a host folder of its own (in
// memory where the host has a tmpfs: the sweeps make thousands of them), and
// on it at most one running process.
class SimDisk {
 public:
  explicit SimDisk(const std::string& name) : root_(Folder(name)) { sim_.reset(new SimPlatform(root_)); }
  // A copy of another disk and its registry.
  SimDisk(const std::string& name, const SimDisk& from) : root_(Folder(name)) {
    std::filesystem::copy(from.root_, root_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    sim_.reset(new SimPlatform(root_));
    sim_->registry().Clear();
    sim_->registry().Load(from.sim_->registry().Dump());
  }
  ~SimDisk() {
    app_.reset();
    sim_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  SimDisk(const SimDisk&) = delete;
  SimDisk& operator=(const SimDisk&) = delete;

  SimPlatform& sim() { return *sim_; }
  SimFiles& files() { return sim_->files(); }
  SimUi& ui() { return sim_->ui(); }
  App& app() { return *app_; }
  std::string Contents(const std::string& path) { return testing::Contents(files(), path); }

 protected:
  std::string root_;
  std::unique_ptr<SimPlatform> sim_;
  std::unique_ptr<App> app_;

 private:
  static std::string Folder(const std::string& name) {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + name + "-XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
  }
};

// One simulated Windows with the package as its own program file.
class Machine {
 public:
  Machine() : root_(TempFolder()), sim_(new SimPlatform(root_)) {}
  ~Machine() {
    app_.reset();
    sim_.reset();
    std::string command = "rm -rf '" + root_ + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << root_;
  }

  SimPlatform& sim() { return *sim_; }
  Ui& ui() { return sim_->platform().ui; }

  // Puts the package at `own_path` and runs start-up with the given switches.
  App& Start(const std::string& package, std::vector<std::string> args = {},
             const std::string& own_path = "C:\\setup.exe") {
    sim_->files().PutFile(own_path, package);
    sim_->files().SetOwnPath(own_path);
    sim_->platform().args = std::move(args);
    app_.reset(new App(sim_->platform()));
    sim_->ui().AttachEvents(app_.get());
    LoadPackage(*app_);
    return *app_;
  }
  App& app() { return *app_; }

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

 private:
  std::string root_;
  std::unique_ptr<SimPlatform> sim_;
  std::unique_ptr<App> app_;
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
