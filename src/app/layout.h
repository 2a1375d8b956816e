// Docking of the main window's strips: top and bottom controls take their
// strip from the edge inwards in creation order, hidden ones take no room,
// and the fill control gets what is left.
#pragma once

namespace tessel {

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

}  // namespace tessel
