// Shell, processes, libraries and shortcuts.
#pragma once
#include <cstdint>
#include <string>

namespace tessel {

// How a started program's window first shows. The values are the SW_
// numbers, so the Windows backend hands them on as they are.
enum ShowState : int { kShowHidden = 0, kShowNormal = 1, kShowMinimized = 7 };

// The special folders the program places shortcuts in. The values are the
// CSIDL numbers, so the Windows backend hands them on as they are.
// The places a per-user install uses: the user's local application data,
// whose Programs folder takes its files.
enum ShellFolder : int { kDesktopFolder = 0, kProgramsFolder = 2, kStartMenuFolder = 11, kLocalAppDataFolder = 28 };

enum class RegisterResult { kOk, kNotLoaded, kNoEntry, kFailed };

struct Shortcut {
  std::string path;         // target
  std::string arguments;
  std::string working_folder;
  std::string description;
  std::string icon_path;
  int icon_index = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // ShellExecuteA; the result is its return value (greater than 32 on success).
  virtual intptr_t Execute(const std::string& verb, const std::string& file,
                           const std::string& parameters, const std::string& folder,
                           ShowState show) = 0;
  // CreateProcessA with a hidden window at idle priority; never waited for.
  virtual bool StartHiddenIdle(const std::string& command_line) = 0;
  // Says a batch file will soon be started by StartHiddenIdle: the command
  // processor may start now and wait for it, so its own start-up is over by
  // then. Unless that start comes, it ends with this process, running nothing.
  // Once a process.
  virtual void PrepareBatchStart() = 0;
  // LoadLibrary, GetProcAddress("DllRegisterServer"), call, FreeLibrary.
  virtual RegisterResult RegisterDll(const std::string& path) = 0;
  // File-system path of a special folder without trailing backslash, or empty.
  virtual std::string SpecialFolder(ShellFolder folder) = 0;
  virtual bool CreateShortcut(const std::string& file, const Shortcut& link) = 0;
  // False when the file is not a readable shortcut.
  virtual bool ReadShortcut(const std::string& file, Shortcut* link) = 0;
};

}  // namespace tessel
