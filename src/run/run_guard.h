// The one guard of the install and uninstall runs.
#pragma once
#include "run/app.h"

namespace tessel {

// Marks a run as under way, so clicks that arrive while it pumps window
// messages are ignored, and frees the flag on every way out. The controls
// given are disabled for the run and get their state back when it returns,
// unless the process has ended meanwhile.
class RunGuard {
 public:
  RunGuard(App& app, const Control* locked, int count) : app_(app), locked_(locked), count_(count) {
    app.busy = true;
    for (int i = 0; i < count_; ++i) {
      enabled_[i] = app.platform.ui.IsEnabled(locked_[i]);
      app.platform.ui.SetEnabled(locked_[i], false);
    }
  }
  explicit RunGuard(App& app) : RunGuard(app, nullptr, 0) {}
  ~RunGuard() {
    app_.busy = false;
    if (app_.Ended()) return;
    for (int i = 0; i < count_; ++i) app_.platform.ui.SetEnabled(locked_[i], enabled_[i]);
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

  static constexpr int kMaxLocked = 6;

 private:
  App& app_;
  const Control* locked_;
  int count_;
  bool enabled_[kMaxLocked];
};

}  // namespace tessel
