// Names a hostile package or uninstaller gives where a path inside one folder
// is expected: the ways out of the folder and the device names. Each place
// that takes such a path tests all of them with a victim planted where the
// name leads.
#pragma once
#include <string>
#include <vector>

namespace tessel {
namespace testing {

// Twelve levels up: from any folder of the simulated machine the root of its
// drive (Windows stops there too).
inline std::string Up(const char* part = "..\\") {
  std::string up;
  for (int i = 0; i < 12; ++i) up += part;
  return up;
}

// Ways from a folder to `target` (a path below the drive root, such as
// "Windows\\victim"), and the forms that name another place outright.
inline std::vector<std::string> ClimbingNames(const std::string& target) {
  std::string slashes = target;
  for (char& c : slashes)
    if (c == '\\') c = '/';
  return {
      Up() + target,
      "sub\\" + Up() + "..\\" + target,
      Up("../") + slashes,
      Up("...\\") + target,   // Windows folds trailing dots: "..." is ".."
      Up(".. \\") + target,   // and trailing blanks
      "C:\\" + target,        // a drive
      "C:" + target,          // the drive's current folder
      "\\" + target,          // rooted
      "\\\\server\\share\\" + target,  // UNC
      "sub:" + target,        // a stream, or a drive further in
  };
}

// Parts that open a device, whatever folder they are in.
inline std::vector<std::string> DeviceNames() {
  return {"NUL", "nul.txt", "COM1", "aux.c", "con\\x.txt", "Lpt9.log", "CON .txt", "prn.", "sub\\AuX",
          "com\xB9", "nUl.tar.gz"};
}

// Names that only look like the above and are plain files inside the folder.
inline std::vector<std::string> SafeLookAlikes() {
  return {"console.txt", "nul1.txt", "com10.txt", "lpt0.txt", "auxiliary\\x.txt", "x.con",
          ".prn", "a..b.txt", "..x", "sub\\.\\c.txt"};
}

// Application names that are no single key's name, as stored and as used
// (trimmed): each would name the parent of every program's uninstall key, or
// a key beside the application's own.
struct AppName {
  std::string stored;
  std::string used;
};
inline std::vector<AppName> HostileAppNames() {
  return {{"\\", "\\"}, {"\\\\", "\\\\"}, {" \\ ", "\\"}, {"a\\..\\..", "a\\..\\.."},
          {"Other\\..", "Other\\.."}, {"\\Other", "\\Other"}, {"MyApp\\", "MyApp\\"}};
}

// The key every program's uninstall entry sits below.
constexpr const char* kUninstallParent = "software\\microsoft\\windows\\currentversion\\uninstall";

}  // namespace testing
}  // namespace tessel
