// The main window's fixed texts and initial control states, shared by both
// platform backends so the simulated window starts exactly like the real one.
// Part of the window model (window_texts.h, window_layout.h,
// window_background.h): the windows described once, built by both backends
// and read by the logic. It sits beside ui.h, not in src/app, so the
// backends depend on nothing above the platform.
#pragma once
#include <cstdint>

#include "platform/ui.h"

namespace tessel {

constexpr const char* kMainCaption = "Tessel Install Load";
constexpr const char* kApplicationCaption = "quelby";
constexpr const char* kFolderDialogTitle = "please select a folder to install";
constexpr const char* kUninstallerSuffix = "---uninstall";

// A font colour: 0x00BBGGRR, or kSystemColourFlag with a SysColour in the
// low byte (the colour the system has for it when the window is built).
constexpr uint32_t kSystemColourFlag = 0x20000000;

struct ControlInit {
  Control control;
  const char* caption;
  bool visible;
  bool enabled;
  uint32_t font_colour;
};

// In creation order of the setup panel and the docked controls.
extern const ControlInit kInitialControls[];
extern const int kInitialControlCount;

// The log menu: one caption per Command, in menu order, each with its
// shortcut after a tab; kMenuPlace names each one's sub-menu (0: the top
// level, else an index into kSubMenuCaptions).
extern const char* const kMenuCaptions[];
extern const uint8_t kMenuPlace[];
extern const char* const kSubMenuCaptions[];

extern const char* const kBuiltInLicence;
extern const char* const kBuiltInCopyright;

}  // namespace tessel
