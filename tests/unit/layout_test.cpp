// The main window's docking: which strip each docked control gets for the
// visibility combinations the program goes through.
#include <gtest/gtest.h>

#include "platform/window_layout.h"

namespace tessel {

// Found by argument-dependent lookup, so they live beside DockRect.
inline bool operator==(const DockRect& a, const DockRect& b) {
  // Lets EXPECT_EQ compare all four fields at once instead of one check per field.
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Used by the test library when a comparison fails. A strip at 0,23 prints as {0,23 663x283}.
inline std::ostream& operator<<(std::ostream& os, const DockRect& r) {
  return os << "{" << r.left << "," << r.top << " " << r.width << "x" << r.height << "}";
}

namespace {

// What a hidden control is expected to get: no position and no size.
constexpr DockRect kNone = {0, 0, 0, 0};

// Index in kMainDocking.
enum { kInfo, kViewer, kSetup, kLog, kProgress };

// Both arrays are indexed by the enum above, so a change to the order of kMainDocking means
// reordering the enum and all rows.
struct Case {
  const char* layout;
  bool visible[kMainDockCount];
  DockRect expected[kMainDockCount];
};

// The client area is 663 by 453, and the visible heights add up to 453 in each row. With
// everything shown, the bottom strips are taken off in turn: 453 - 31 = 422, 422 - 147 = 275, 275
// - 22 = 253. The log view gets what is left below the 23 of the info label, 253 - 23 = 230.
const Case kCases[] = {
    {"at start: info label, log view, setup panel",
     {true, false, true, true, false},
     {{0, 0, 663, 23}, kNone, {0, 306, 663, 147}, {0, 23, 663, 283}, kNone}},
    {"installing: the progress bar sits right above the setup panel",
     {true, false, true, true, true},
     {{0, 0, 663, 23}, kNone, {0, 306, 663, 147}, {0, 23, 663, 261}, {0, 284, 663, 22}}},
    {"view mode: the viewer bar takes the bottom strip",
     {false, true, false, true, false},
     {kNone, {0, 422, 663, 31}, kNone, {0, 0, 663, 422}, kNone}},
    {"everything shown: viewer bar lowest, then setup panel, then progress bar",
     {true, true, true, true, true},
     {{0, 0, 663, 23}, {0, 422, 663, 31}, {0, 275, 663, 147}, {0, 23, 663, 230}, {0, 253, 663, 22}}},
    {"view mode with the progress bar left over from an install",
     {false, true, false, true, true},
     {kNone, {0, 422, 663, 31}, kNone, {0, 0, 663, 400}, {0, 400, 663, 22}}},
};

TEST(MainWindowLayout, DockedStripsFollowCreationOrderAndVisibility) {
  // Ties the enum to the real table. If the log view moved to another index, the expectations
  // would be compared with the wrong controls.
  ASSERT_EQ(kMainDocking[kLog].control, Control::kLogView);
  for (const Case& c : kCases) {
    DockItem items[kMainDockCount];
    for (int i = 0; i < kMainDockCount; ++i) {
      items[i] = kMainDocking[i].item;
      // Works on a copy, so the table's sizes and sides are used as they are and just the
      // visibility is replaced.
      items[i].visible = c.visible[i];
    }
    DockRect got[kMainDockCount];
    DockLayout(kMainClientWidth, kMainClientHeight, items, kMainDockCount, got);
    for (int i = 0; i < kMainDockCount; ++i) EXPECT_EQ(got[i], c.expected[i]) << c.layout << ", item " << i;
  }
}

TEST(MainWindowLayout, MaximizedWindowStretchesOnlyTheLogView) {
  DockItem items[kMainDockCount];
  // Keeps the table's own visibility, which is the state at start.
  for (int i = 0; i < kMainDockCount; ++i) items[i] = kMainDocking[i].item;
  DockRect got[kMainDockCount];
  DockLayout(1280, 977, items, kMainDockCount, got);
  // The fixed heights stay at 23 and 147. The setup panel starts at 977 - 147 = 830, and the log
  // view takes the 830 - 23 = 807 between them.
  EXPECT_EQ(got[kInfo], (DockRect{0, 0, 1280, 23}));
  EXPECT_EQ(got[kSetup], (DockRect{0, 830, 1280, 147}));
  EXPECT_EQ(got[kLog], (DockRect{0, 23, 1280, 807}));
}

}  // namespace
}  // namespace tessel
