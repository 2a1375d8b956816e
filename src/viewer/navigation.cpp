#include "viewer/navigation.h"

#include "package/layout.h"
#include "package/strings.h"
#include "viewer/commands.h"
#include "viewer/display.h"
#include "viewer/entry_walk.h"

namespace tessel {

namespace {

constexpr const char* kViewHeading = "view logs by tessel installer -15.0 ";
constexpr const char* kViewHint = "right click me ,show a menu,can set font,and more function...\r\n";
constexpr const char* kCrLf = "\r\n";
constexpr const char* kStreamBig = "stream is big,skip read";
constexpr const char* kStreamBad = "stream is bad";

// Shown with markup stripped and entities replaced when the convert set is Auto.
const char* const kHtmlLikeExtensions[] = {".html", ".shtml", ".htm", ".shtm", ".asp", ".cgi", ".xml"};

bool HtmlLike(const std::string& name) {
  std::string extension = LowerAscii(Extension(name));
  for (const char* e : kHtmlLikeExtensions)
    if (extension == e) return true;
  return false;
}

// One matching entry: false ends the walk.
bool ShowEntry(App& app, const FileEntry& entry, int64_t start) {
  if (entry.block_length > static_cast<int64_t>(kViewerLimit)) {
    app.SetTitle(kStreamBig);
    return false;
  }
  MemoryStream data;
  bool read_failed = false;
  DecodePackageBlock(app, start, BlockLength(entry), data, &read_failed);
  if (app.Ended()) return false;
  if (read_failed) {
    // The block could not be read whole: take everything from its start to
    // the package's end instead; the block's own length prefix still bounds
    // what is decoded.
    int64_t left = BytesLeftFrom(app, start);
    if (left > 0) {
      MemoryStream again;
      app.SetTitle(kStreamBad);
      DecodePackageBlock(app, start, left, again, &read_failed);
      if (app.Ended()) return false;
      DisplayFileData(app, again.Bytes());
    }
    app.SetTitle(kStreamBad);
    return false;
  }
  if (app.choices.set == ConvertSet::kAuto)
    SetConvertMethod(app, HtmlLike(entry.relative_path) ? ConvertMethod::kSecond : ConvertMethod::kNone);
  DisplayFileData(app, data.Bytes());
  return true;
}

// Moves the selection by `step` with wrapping, then shows the selected name.
void StepSelection(App& app, int step) {
  Ui& ui = app.p.ui;
  if (app.busy) return;
  int count = ui.ListCount();
  if (count == 0) return;
  int index = ui.ListIndex() + step;
  if (index < 0) index = count - 1;
  if (index >= count) index = 0;
  ui.ListSelect(index);
  ShowSelectedFile(app);
}

}  // namespace

void ViewCommand(App& app) {
  if (app.busy) return;
  Ui& ui = app.p.ui;
  ui.SetVisible(Control::kProgressBar, false);
  ui.LogClear();
  app.Log(kViewHeading + app.p.text.LocalDateTime() + kCrLf);
  app.Log(kViewHint);
  {
    // Loading the table lets window messages run while it decodes.
    ViewerBusy busy(app);
    app.file_table = LoadFileTable(app);
  }
  if (app.Ended()) return;
  for (const std::string& line : app.file_table) ui.ListAdd(ParseFileEntry(line).relative_path);
  app.data_area_start = app.package->Position();
  ui.SetVisible(Control::kSetupPanel, false);
  ui.SetVisible(Control::kInfoLabel, false);
  ui.MaximizeMain();
  ui.SetVisible(Control::kViewerBar, true);
}

void ShowSelectedFile(App& app) {
  if (app.busy || app.p.ui.ListCount() == 0) return;
  ViewerBusy busy(app);
  // The name chosen when the display started; a change made while it runs is
  // one of the commands ignored meanwhile.
  std::string name = app.p.ui.ListText();
  WalkEntriesNamed(app, name, [&app](const FileEntry& entry, int64_t start) {
    return ShowEntry(app, entry, start);
  });
}

void ShowPreviousFile(App& app) { StepSelection(app, -1); }
void ShowNextFile(App& app) { StepSelection(app, 1); }

}  // namespace tessel
