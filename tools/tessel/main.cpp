// tessel: the package author's tool.
#include <CLI/CLI.hpp>

#include "commands.h"

namespace {

// A command line CLI11 cannot take gets one code of its own, whatever CLI11
// calls the fault, so scripts can tell it from a refused manifest.
constexpr int kUsageError = 64;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tessel: build and look into Tessel packages"};
  app.require_subcommand(1);
  app.set_version_flag("--version", [] {
    std::string text = tessel::VersionText();
    return text.substr(0, text.size() - 1);  // CLI11 ends the line
  },
                       "print the version and the stub a build would use");
  app.footer(
      "Exit codes: 0 done; 1 refused or not sound (see each command's --help); 2 a file cannot be\n"
      "read or set up; 64 a wrong command line. simulate returns the simulated run's code (0 to 4),\n"
      "65 when an \"/a\" or \"/u\" run was left waiting for the user, and 66 when the file is not a\n"
      "package or cannot be run. Errors go to standard error, results to standard output.");
  tessel::AddBuildCommand(app);
  tessel::AddInspectCommand(app);
  tessel::AddSimulateCommand(app);
  tessel::AddSignCommand(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 || e.get_name() == "RuntimeError" ? code : kUsageError;
  }
  return 0;
}
