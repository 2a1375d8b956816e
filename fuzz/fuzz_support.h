// What the fuzz targets and the seed generator share: how an input becomes a
// package, the simulated machine each input runs on, and the fixed parts
// around the fuzzed bytes.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/load_package.h"
#include "package/layout.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"

namespace tessel {
namespace fuzz {

// The header block: offsets 28 to 41.
constexpr size_t kHeaderBytes = 14;

inline std::string Input(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The first 14 bytes of `parts` are the header block, the rest is the payload:
// a package whose stub part is zeros behind "MZ". Fuzzing only what the
// readers read keeps the inputs small.
inline std::string PackageFromParts(const std::string& parts) {
  std::string package(static_cast<size_t>(kPayloadOffset), '\0');
  package[0] = 'M';
  package[1] = 'Z';
  package.replace(kUnpackedSizeOffset, kHeaderBytes, parts.substr(0, kHeaderBytes));
  if (parts.size() > kHeaderBytes) package += parts.substr(kHeaderBytes);
  return package;
}

// The reverse, for seeds made from whole packages.
inline std::string PartsFromPackage(const std::string& package) {
  return package.substr(kUnpackedSizeOffset, kHeaderBytes) + package.substr(static_cast<size_t>(kPayloadOffset));
}

// A fresh simulated Windows for every input, on a host folder of this
// process's own (in memory where there is a tmpfs), emptied in between.
class Machine {
 public:
  Machine() {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    root_ = base + "/tessel-fuzz-" + std::to_string(getpid());
  }
  ~Machine() {
    app_.reset();
    sim_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  SimPlatform& Fresh() {
    app_.reset();
    sim_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    sim_.reset(new SimPlatform(root_));
    return *sim_;
  }
  // Puts `image` at `own_path` and runs start-up with `args`.
  App& Start(const std::string& image, const std::string& own_path, std::vector<std::string> args) {
    sim_->files().PutFile(own_path, image);
    sim_->files().SetOwnPath(own_path);
    sim_->platform().args = std::move(args);
    app_.reset(new App(sim_->platform()));
    LoadPackage(*app_);
    return *app_;
  }
  SimPlatform& sim() { return *sim_; }

 private:
  std::string root_;
  std::unique_ptr<SimPlatform> sim_;
  std::unique_ptr<App> app_;
};

// Every record of the install tail, with names the uninstall finds on disk.
inline InstallTail EveryRecordTail() {
  InstallTail t;
  t.has_registration_list = true;
  t.registration_list = "a.exe\r\nsub\\b.dll";
  t.run_after = {true, "a.exe", true, "/x"};
  t.autorun = {true, "a.exe", true, "/tray"};
  t.exe_verb = {true, "Open with App", 0, true, "-v", "a.exe"};
  t.any_verb = {true, "App it", 0, false, "", "a.exe"};
  t.folder_verb = {true, "App here", 0, false, "", "a.exe"};
  t.file_type = {true, ".app", "App document", "a.exe"};
  t.key_removals[0] = {true, 1, "Software\\App"};
  t.key_removals[1] = {true, 2, "SOFTWARE\\App"};
  t.key_removals[2] = {true, 3, "appfile"};
  t.desktop = {true, {"App", "a.exe"}};
  t.group.kind = 1;
  t.group.name = "App";
  t.group.shortcuts = {{"App", "a.exe"}, {"Read me", "sub\\b.dll"}};
  t.file_removals[0] = {true, 1, "settings.ini"};
  t.file_removals[1] = {true, 2, "app.ini"};
  t.file_removals[2] = {true, 3, "app.ocx"};
  return t;
}

inline PackageFile File(const std::string& path, const std::string& data) {
  PackageFile f;
  f.relative_path = path;
  f.data = data;
  return f;
}

// The uninstaller target's package: its settings block starts every fuzzed
// uninstaller, and its files lie in the own folder as the install left them.
const std::string kUninstallFolder = "C:\\Program Files\\App\\";
inline PackageSpec UninstallSpec() {
  PackageSpec s;
  s.integrity_flag = 0;
  s.app_name_flag = 1;
  s.app_name = "App";
  s.title = "App";
  s.files = {File("a.exe", "MZ app"), File("sub\\b.dll", "MZ dll"), File("readme.txt", "read me")};
  s.tail = EveryRecordTail();
  return s;
}

inline std::string FakeStub() {
  std::string stub(1024, '\0');
  stub[0] = 'M';
  stub[1] = 'Z';
  return stub;
}

// The settings end of an uninstaller image (where the embedded list starts).
inline int64_t SettingsEnd(const std::string& image) {
  Machine m;
  m.Fresh();
  return m.Start(image, kUninstallFolder + "uninstall.exe", {}).settings.settings_end;
}

}  // namespace fuzz
}  // namespace tessel
