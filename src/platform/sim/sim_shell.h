// The simulated shell: programs are recorded instead of started, library
// registration answers from a table, special folders live below
// C:\Users\user, and shell links are small text files of this backend's own
// format, read back only when they are in that format.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_files.h"

namespace tessel {

// One program start, by either entry.
struct SimStart {
  bool hidden_idle = false;  // StartHiddenIdle; otherwise Execute
  std::string verb;
  std::string file;
  std::string parameters;
  std::string folder;
  ShowState show = kShowHidden;
  std::string command_line;  // StartHiddenIdle only
  std::string program;       // StartHiddenIdle: the file the command line resolved to
  bool started = false;
  intptr_t result = 0;  // Execute's return value
};

struct SimRegistration {
  std::string path;
  RegisterResult result;
};

struct SimShortcutSave {
  std::string file;
  Shortcut link;
  bool saved = false;
};

class SimShell final : public Shell {
 public:
  SimShell(SimFiles& files, SimFaults& faults);

  // Returns the configured result (42 unless set), or a ShellExecute error
  // code when a fault is injected: 5 for access denied, 8 otherwise.
  intptr_t Execute(const std::string& verb, const std::string& file, const std::string& parameters,
                   const std::string& folder, ShowState show) override;
  // Resolves the program as CreateProcess does (a quoted first token, or the
  // shortest blank-separated prefix that names an existing file, ".exe"
  // added when it has no extension) and fails when there is none.
  bool StartHiddenIdle(const std::string& command_line) override;
  // Counted only: the processor started ahead is Windows's business.
  void PrepareBatchStart() override { ++batch_starts_prepared_; }
  RegisterResult RegisterDll(const std::string& path) override;
  // A file LoadLibrary would take: one that starts like a program image.
  bool LooksLikeProgram(const std::string& path);
  // 0 desktop, 2 programs, 11 start menu; made on first use. Others empty.
  std::string SpecialFolder(ShellFolder folder) override;
  // Makes a missing folder of `file` (one level), then saves; fails when the
  // folder is still missing, as IPersistFile::Save does, or the file cannot
  // be written (read-only, hidden, in use).
  bool CreateShortcut(const std::string& file, const Shortcut& link) override;
  bool ReadShortcut(const std::string& file, Shortcut* link) override;

  void SetExecuteResult(intptr_t result) { execute_result_ = result; }
  void SetRegisterResult(const std::string& path, RegisterResult result);
  // An empty path makes the folder unknown to the shell.
  void SetSpecialFolder(ShellFolder folder, const std::string& path) { special_[folder] = path; }

  const std::vector<SimStart>& Starts() const { return starts_; }
  int BatchStartsPrepared() const { return batch_starts_prepared_; }
  const std::vector<SimRegistration>& Registrations() const { return registrations_; }
  const std::vector<SimShortcutSave>& ShortcutSaves() const { return saves_; }
  // One line per start, registration and shortcut save, in call order.
  std::string Report() const;

  static std::string EncodeShortcut(const Shortcut& link);
  static bool DecodeShortcut(const std::string& bytes, Shortcut* link);

 private:
  bool Resolve(const std::string& candidate, std::string* program);

  SimFiles& files_;
  SimFaults& faults_;
  intptr_t execute_result_ = 42;
  int batch_starts_prepared_ = 0;
  std::map<std::string, RegisterResult> register_results_;  // by folded path
  std::map<ShellFolder, std::string> special_;
  std::vector<SimStart> starts_;
  std::vector<SimRegistration> registrations_;
  std::vector<SimShortcutSave> saves_;
  std::vector<std::string> report_;
};

}  // namespace tessel
