// The main window's fixed texts and initial control states, shared by both
// platform backends so the simulated window starts exactly like the real one.
// Part of the window model (window_texts.h, window_layout.h,
// window_background.h): the windows described once, built by both backends
// and read by the logic. It sits beside ui.h, not in src/app, so the
// backends depend on nothing above the platform.
#pragma once
#include "platform/ui.h"

namespace tessel {

constexpr const char* kMainCaption = "Tessel Install Load";
constexpr const char* kApplicationCaption = "quelby";
constexpr const char* kFolderDialogTitle = "please select a folder to install";
constexpr const char* kUninstallerSuffix = "---uninstall";

struct ControlInit {
  Control control;
  const char* caption;
  bool visible;
  bool enabled;
};

// In creation order of the setup panel and the docked controls.
extern const ControlInit kInitialControls[];
extern const int kInitialControlCount;

extern const char* const kBuiltInLicence;
extern const char* const kBuiltInCopyright;

}  // namespace tessel
