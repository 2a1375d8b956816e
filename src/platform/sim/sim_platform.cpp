/*
 * Joins the simulated backends into one machine and snapshots it. The constructor passes one fault
 * injector to files, registry and shell, then adds default folders and keys; Snapshot decodes the
 * link files it finds among the listed files.
 */
#include "platform/sim/sim_platform.h"

#include <utility>

#include "platform/sim/sim_names.h"

namespace tessel {

SimPlatform::SimPlatform(const std::string& host_root) : SimPlatform(HostStore(), host_root) {}

SimPlatform::SimPlatform(std::shared_ptr<SimStore> store, const std::string& root)
    : files_(std::move(store), root, faults_),
      registry_(faults_),
      shell_(files_, faults_),
      ui_(process_),
      platform_{files_, registry_, shell_, text_, ui_, process_, {}, &workers_} {
  // The folders every Windows installation has and the installer relies on.
  files_.PutFolder(files_.SystemFolder());
  // Must agree with the ProgramFilesDir value that AddDefaults stores.
  files_.PutFolder("C:\\Program Files");
  registry_.AddDefaults();
}

SimSnapshot SimPlatform::Snapshot() {
  SimSnapshot s;
  s.files = files_.Snapshot();
  s.registry = registry_.Flatten();
  for (const SimFileRecord& r : s.files) {
    // The size test keeps the substr start from wrapping below zero.
    if (r.folder || r.path.size() < 4 || !SameName(r.path.substr(r.path.size() - 4), ".lnk")) continue;
    std::string bytes;
    Shortcut link;
    if (files_.GetFile(r.path, &bytes) && SimShell::DecodeShortcut(bytes, &link)) s.shortcuts[r.path] = link;
  }
  return s;
}

}  // namespace tessel
