// Shared fixtures: a fresh simulated machine per test and packages made with
// the package writer.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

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

inline std::string MakePackage(const PackageSpec& spec) {
  std::string package, error;
  EXPECT_TRUE(WritePackage(spec, FakeStub(), &package, &error)) << error;
  return package;
}

inline std::string TempFolder() {
  char pattern[] = "/tmp/tessel-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp/tessel-test";
}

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

 private:
  std::string root_;
  std::unique_ptr<SimPlatform> sim_;
  std::unique_ptr<App> app_;
};

}  // namespace testing
}  // namespace tessel
