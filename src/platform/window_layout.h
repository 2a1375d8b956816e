// Docking of the main window's strips: top and bottom controls take their
// strip from the edge inwards in creation order, hidden ones take no room,
// and the fill control gets what is left.
// Part of the window model (window_texts.h, window_layout.h,
// window_background.h): the windows described once, built by both backends
// and read by the logic. It sits beside ui.h, not in src/app, so the
// backends depend on nothing above the platform.
#pragma once
#include "platform/ui.h"

namespace tessel {

constexpr int kMainClientWidth = 663;
constexpr int kMainClientHeight = 453;

enum class Dock { kTop, kBottom, kFill };

struct DockItem {
  Dock dock;
  int height;  // strip height; unused for kFill
  bool visible;
};

struct DockRect {
  int left, top, width, height;
};

// Places `count` items, given in creation order, in a client area of
// width x height. Hidden items get an empty rectangle.
void DockLayout(int width, int height, const DockItem* items, int count, DockRect* out);

// The main window's docked controls in creation order, with their strips
// (visible as they start).
struct DockedControl {
  Control control;
  DockItem item;
};
constexpr int kMainDockCount = 5;
extern const DockedControl kMainDocking[kMainDockCount];

}  // namespace tessel
