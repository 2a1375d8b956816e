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

// A step column of TESSEL_TAIL_RECORDS (package/install_tail.h) called the
// one way: false when the step says the run stops there. Always inlined, so
// each is the direct call it stands for.
[[gnu::always_inline]] inline bool RunTailStep(App&, decltype(nullptr)) { return true; }
[[gnu::always_inline]] inline bool RunTailStep(App& app, bool (*step)(App&)) { return step(app); }
[[gnu::always_inline]] inline bool RunTailStep(App& app, void (*step)(App&)) {
  step(app);
  return true;
}
[[gnu::always_inline]] inline void RunRemovalStep(App&, const std::string&, decltype(nullptr)) {}
[[gnu::always_inline]] inline void RunRemovalStep(App& app, const std::string&, void (*step)(App&)) { step(app); }
[[gnu::always_inline]] inline void RunRemovalStep(App& app, const std::string& own_folder,
                                                  void (*step)(App&, const std::string&)) {
  step(app, own_folder);
}

}  // namespace tessel
