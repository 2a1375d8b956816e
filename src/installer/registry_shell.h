// Registry and shell steps of the install: ".reg" imports, component
// self-registration, the uninstall key, the program started after the
// install, the autorun value, shell verbs and the file type.
//
// The tail steps read their record at the package position and leave the
// position right after it, even when their actions let window messages run.
// A registry key or value that cannot be written is logged as its path
// ("HKEY_...\key", with "\value" for a named value) + " failed".
#pragma once
#include <string>

#include "app/app.h"
#include "package/install_tail.h"

namespace tessel {

// Put on the stack right after a step has read its record: the step's actions
// (a shell start, a library's registration, resolving a link) may let window
// messages run, and whatever runs then may move the package position.
class TailRecordEnd {
 public:
  explicit TailRecordEnd(App& app) : app_(app), at_(app.package->Position()) {}
  ~TailRecordEnd() { app_.package->Seek(at_); }
  TailRecordEnd(const TailRecordEnd&) = delete;
  TailRecordEnd& operator=(const TailRecordEnd&) = delete;

 private:
  App& app_;
  int64_t at_;
};

// Appends head + text + tail to the log: the runs' one out-of-line helper.
inline void TailLog(App& app, const char* head, const std::string& text,
                    const char* tail = "\r\n") {
  LogLine(app, head, text, tail);
}

// Hands an extracted ".reg" file to regedit, silently and without waiting.
void ImportRegFile(App& app, const std::string& path);

// Record a: each listed component registers itself; one log line each.
// False when the process ended while window messages ran.
bool RegisterListedFiles(App& app);
bool RegisterServerExe(App& app, const std::string& path);  // "/RegServer"
bool RegisterServerDll(App& app, const std::string& path);  // DllRegisterServer

// From the settings: the application's key under ...\uninstall.
void WriteUninstallKey(App& app);
// Record b.
void RunAfterInstall(App& app);
// Record c: the value under ...\run named like the program's file.
void WriteAutorun(App& app);

// Records d, e and f.
void RegisterShellVerbs(App& app);
// `class_shell_key` + "\" + verb + "\command" under HKEY_CLASSES_ROOT.
void RegisterShellVerb(App& app, const std::string& class_shell_key, const VerbRecord& verb);

// Record g.
void RegisterFileType(App& app);
// The extension lower-cased, without its dot, followed by "file".
std::string FileTypeClassName(const std::string& extension);

// Records h: only the uninstall run uses them.
void SkipKeyRemovalRecords(App& app);

}  // namespace tessel
