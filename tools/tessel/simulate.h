// `tessel simulate`: a package's start-up and the run its switches ask for,
// on the simulated Windows, reported as text.
#pragma once
#include <string>
#include <vector>

namespace tessel {

struct SimulateOptions {
  std::string package;                // host path of the package or uninstaller
  std::string drive;                  // host folder used as drive C:; empty: a temporary one
  std::string own_path;               // where the package sits on C:; empty: C:\ + its file name
  // Host .reg file the registry is loaded from (when it exists) and saved to,
  // so an install and a later uninstall see the same registry. Empty: none.
  std::string registry;
  std::vector<std::string> switches;  // the program's command line, "/a", "/log=C:\x.log", ...
};

// What simulate returns when it cannot run the package at all (not a
// package, unreadable, no machine); 0 to 4 are
// the simulated run's own codes (platform/exit_codes.h).
constexpr int kSimulateCannotRun = 66;
// What it returns when "/a" or "/u" asked for a run without questions and
// the process still waits for the user at the end: nothing would answer it.
constexpr int kSimulateLeftWaiting = 65;

// The log view, the title bar, the dialogs shown, then every change on disk,
// in the registry and among the shortcuts, and the programs started. Returns
// the code the simulated process ended with (the run's outcome so far when it
// still waits for the user), or kSimulateCannotRun when the package could not
// be read or the machine set up (*out says why).
int SimulatePackage(const SimulateOptions& options, std::string* out);

}  // namespace tessel
