// The simulated Windows machine as one object: a backend per concern, the
// fault injector they share, and snapshots for before/after comparisons
// (compared by DiffSnapshots, sim_report.h).
//
//   SimPlatform sim("/tmp/t1");        // drive C: is /tmp/t1/C
//   SimPlatform sim(MemoryStore(), ""); // or a disk in memory
//   sim.files().PutFile("C:\\setup.exe", package);
//   sim.platform().args = {"/a"};
//   App app(sim.platform());
//   ...
//   sim.ui().RunMessageLoop(app);
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_text.h"
#include "platform/sim/sim_ui.h"

namespace tessel {

class SimProcess final : public Process {
 public:
  // ExitProcess never returns, so only the first end counts.
  void End(int code) override {
    if (ended_) return;
    ended_ = true;
    exit_code_ = code;
  }
  bool Ended() override { return ended_; }
  int ExitCode() const { return exit_code_; }

 private:
  bool ended_ = false;
  int exit_code_ = 0;
};

// The machine's state at one moment: files and folders, the registry, and
// the shortcut files among the files, decoded.
struct SimSnapshot {
  std::vector<SimFileRecord> files;
  std::map<std::string, SimRegKeyState> registry;
  std::map<std::string, Shortcut> shortcuts;  // by file path
};

class SimPlatform {
 public:
  // `host_root` is made when missing; what it already holds stays, so a
  // second SimPlatform on the same folder sees the files of the first.
  explicit SimPlatform(const std::string& host_root);
  // The disk in `store` below `root` (for a memory store, "" will do).
  SimPlatform(std::shared_ptr<SimStore> store, const std::string& root);
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  Platform& platform() { return platform_; }
  SimFaults& faults() { return faults_; }
  SimFiles& files() { return files_; }
  SimRegistry& registry() { return registry_; }
  SimShell& shell() { return shell_; }
  SimText& text() { return text_; }
  SimUi& ui() { return ui_; }
  SimProcess& process() { return process_; }

  SimSnapshot Snapshot();

 private:
  SimFaults faults_;
  SimFiles files_;
  SimRegistry registry_;
  SimShell shell_;
  SimText text_;
  SimProcess process_;
  SimUi ui_;
  Platform platform_;
};

}  // namespace tessel
