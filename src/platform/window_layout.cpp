/*
 * Turns a list of strips into rectangles in two passes: edge strips eat into a shrinking top and
 * bottom, then the fill control takes the space between.
 */
#include "platform/window_layout.h"

namespace tessel {

// At the start height of 453 the label takes rows 0 to 22 and the setup panel starts at 306, which
// leaves the log 283 rows.
const DockedControl kMainDocking[kMainDockCount] = {
    {Control::kInfoLabel, {Dock::kTop, 23, true}},
    {Control::kViewerBar, {Dock::kBottom, 31, false}},
    {Control::kSetupPanel, {Dock::kBottom, 147, true}},
    {Control::kLogView, {Dock::kFill, 0, true}},
    {Control::kProgressBar, {Dock::kBottom, 22, false}},
};

void DockLayout(int width, int height, const DockItem* items, int count, DockRect* out) {
  int top = 0, bottom = height;
  for (int i = 0; i < count; ++i) {
    const DockItem& it = items[i];
    DockRect r = {0, 0, 0, 0};
    if (it.visible && it.dock != Dock::kFill) {
      r.width = width;
      r.height = it.height;
      if (it.dock == Dock::kTop) {
        r.top = top;
        top += it.height;
      } else {
        bottom -= it.height;
        r.top = bottom;
      }
    }
    out[i] = r;
  }
  // The fill control is placed last, so strips created after it still count.
  for (int i = 0; i < count; ++i) {
    if (items[i].dock == Dock::kFill && items[i].visible) {
      // Strips taller than the window together make this negative, so the height is held at 0.
      int h = bottom - top;
      out[i] = {0, top, width, h < 0 ? 0 : h};
    }
  }
}

}  // namespace tessel
