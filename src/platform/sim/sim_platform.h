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

// Workers without threads: one by default, as a machine with one processor
// has. A test may give it more; the jobs handed then wait until one of them
// is waited for, and run newest first, so the work of a loop's entries is
// done in an order far from the table's, and the same every time.
class SimWorkers final : public Workers {
 public:
  int Count() override { return count; }
  int Start(int workers, Work work, void* context) override {
    work_ = work;
    context_ = context;
    started_ = workers;
    handed_ = done_ = 0;
    return workers;
  }
  void Hand() override { ++handed_; }
  bool WaitFor(int job) override {
    if (job >= done_) RunHanded();
    return true;
  }
  void Stop() override { RunHanded(); }
  // Nobody runs beside a job here, so no offer of help is taken.
  void Help() override {}
  void Wake(int) override {}
  void Rest(int) override {}

  int count = 1;
  int jobs = 0;  // run so far

 private:
  void RunHanded() {
    for (int job = handed_ - 1; job >= done_; --job, ++jobs) work_(context_, job, (handed_ - 1 - job) % started_);
    done_ = handed_;
  }
  Work work_ = nullptr;
  void* context_ = nullptr;
  int started_ = 1;
  int handed_ = 0;
  int done_ = 0;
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
  SimWorkers& workers() { return workers_; }

  SimSnapshot Snapshot();

 private:
  SimFaults faults_;
  SimFiles files_;
  SimRegistry registry_;
  SimShell shell_;
  SimText text_;
  SimProcess process_;
  SimUi ui_;
  SimWorkers workers_;
  Platform platform_;
};

}  // namespace tessel
