// One simulated Windows for tests, fuzz targets and benchmarks: a disk in
// memory (the sweeps and the fuzz targets make thousands of them) or, for a
// test that looks at or changes the files behind the machine, on a host
// folder of its own; its registry, and on it at most one running process.
// No GoogleTest in here: the fuzz build uses it too.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/load_package.h"
#include "platform/sim/sim_platform.h"
#include "run/app.h"

namespace tessel {
namespace testing {

// What a simulated file holds, or "<missing>".
inline std::string Contents(SimFiles& files, const std::string& path) {
  std::string bytes;
  return files.GetFile(path, &bytes) ? bytes : "<missing>";
}

class SimMachine {
 public:
  // A machine as it comes, its disk in memory.
  SimMachine() : store_(MemoryStore()) { sim_.reset(new SimPlatform(store_, root_)); }
  // A machine as it comes on the host, in a new folder `name`-XXXXXX.
  struct OnHost {};
  SimMachine(OnHost, const std::string& name) : store_(HostStore()), root_(NewFolder(name)) {
    sim_.reset(new SimPlatform(store_, root_));
  }
  // A machine on a host folder the caller chose (a benchmark that hard-links
  // its package in needs one on the package's file system); removed all the
  // same.
  struct InFolder {};
  SimMachine(InFolder, const std::string& root) : store_(HostStore()), root_(root) {
    std::filesystem::create_directories(root_);
    sim_.reset(new SimPlatform(store_, root_));
  }
  // A copy of another machine's disk and registry, kept where that one is.
  SimMachine(const std::string& name, const SimMachine& from)
      : store_(from.store_->Copy()), root_(from.OnHostStore() ? NewFolder(name) : std::string()) {
    if (OnHostStore())
      std::filesystem::copy(
          from.root_, root_,
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    sim_.reset(new SimPlatform(store_, root_));
    CopyRegistry(from.sim_->registry().Dump());
  }
  virtual ~SimMachine() { Remove(); }
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  SimPlatform& sim() { return *sim_; }
  SimFiles& files() { return sim_->files(); }
  SimRegistry& registry() { return sim_->registry(); }
  SimUi& ui() { return sim_->ui(); }
  App& app() { return *app_; }
  // The host folder behind the disk; empty for a disk in memory.
  const std::string& root() const { return root_; }
  bool OnHostStore() const { return !root_.empty(); }
  std::string Contents(const std::string& path) { return testing::Contents(files(), path); }

  // Ends the running process, whatever state it is in; its package is no
  // longer open.
  void Stop() { app_.reset(); }
  // Ends the process and starts the machine again over the same disk: what
  // lives only in memory (attributes, open files, the window) starts afresh,
  // the registry too unless `keep_registry`.
  void Reboot(bool keep_registry) {
    app_.reset();
    std::string registry = keep_registry ? sim_->registry().Dump() : std::string();
    sim_.reset();
    sim_.reset(new SimPlatform(store_, root_));
    if (keep_registry) CopyRegistry(registry);
  }
  // Empties the disk and the registry: the machine as it comes.
  void Wipe() {
    app_.reset();
    sim_.reset();
    if (OnHostStore()) {
      std::error_code ec;
      std::filesystem::remove_all(root_, ec);
    } else {
      store_ = MemoryStore();
    }
    sim_.reset(new SimPlatform(store_, root_));
  }

  // A new process of `own_path` (already on the disk) with `args`, before its
  // start-up: LoadPackage(Launch(...)) starts it.
  App& Launch(const std::string& own_path, std::vector<std::string> args) {
    app_.reset();
    sim_->files().SetOwnPath(own_path);
    sim_->platform().args = std::move(args);
    app_.reset(new App(sim_->platform()));
    return *app_;
  }
  // Puts `image` at `own_path` and runs its start-up with `args`.
  App& Start(const std::string& image, std::vector<std::string> args = {},
             const std::string& own_path = "C:\\setup.exe") {
    sim_->files().PutFile(own_path, image);
    App& app = Launch(own_path, std::move(args));
    LoadPackage(app);
    return app;
  }

  // Removes the machine's folder; false when something of it is left.
  bool Remove() {
    app_.reset();
    sim_.reset();
    if (!OnHostStore()) return true;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    return !std::filesystem::exists(root_, ec);
  }

 private:
  static std::string NewFolder(const std::string& name) {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + name + "-XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
  }
  void CopyRegistry(const std::string& dump) {
    sim_->registry().Clear();
    sim_->registry().Load(dump);
  }

  std::shared_ptr<SimStore> store_;
  std::string root_;
  std::unique_ptr<SimPlatform> sim_;
  std::unique_ptr<App> app_;
};

}  // namespace testing
}  // namespace tessel
