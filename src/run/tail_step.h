// What every step of the install tail shares: the record's end kept across
// window messages, and paths under the install folder.
//
// The tail steps read their record at the package position and leave the
// position right after it, even when their actions let window messages run.
#pragma once
#include <string>

#include "run/app.h"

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

inline std::string InstallFolder(App& app) { return app.platform.ui.GetText(Control::kFolderEdit); }

// `name` under the install folder.
std::string InFolder(App& app, const std::string& name);

// True, with the line `skip` + path, when a path the package or the
// uninstaller names would leave its folder or name a device
// (IsUnsafeRelativePath): the step then leaves it alone.
bool SkipUnsafePath(App& app, const char* skip, const std::string& path);

}  // namespace tessel
