// tessel: the package author's tool.
#include <CLI/CLI.hpp>

#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app{"tessel: build and look into Tessel packages"};
  app.require_subcommand(1);
  tessel::AddBuildCommand(app);
  tessel::AddInspectCommand(app);
  tessel::AddSimulateCommand(app);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
