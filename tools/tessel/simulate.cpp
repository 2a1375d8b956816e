// `tessel simulate`: runs a package's install, uninstall or viewer on the
// simulated platform and prints what it would do. Not written yet; the
// subcommand is registered so its place and options are settled here.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "commands.h"

namespace tessel {

void AddSimulateCommand(CLI::App& app) {
  auto package = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("simulate", "Run a package on the simulated Windows (not yet)");
  cmd->add_option("package", *package, "the package");
  cmd->allow_extras();
  cmd->callback([] {
    std::fputs("tessel simulate: not yet\n", stderr);
    throw CLI::RuntimeError(1);
  });
}

}  // namespace tessel
