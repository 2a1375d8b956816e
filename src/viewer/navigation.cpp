#include "viewer/navigation.h"

#include "package/layout.h"
#include "package/strings.h"
#include "viewer/commands.h"
#include "viewer/display.h"
#include "viewer/entry_walk.h"
#include "viewer/viewer_texts.h"

namespace tessel {

namespace {

// Shown with markup stripped and entities replaced when the convert set is Auto.
const char* const kHtmlLikeExtensions[] = {".html", ".shtml", ".htm", ".shtm", ".asp", ".cgi", ".xml"};

bool HtmlLike(const std::string& name) {
  std::string extension = LowerAscii(Extension(name));
  for (const char* e : kHtmlLikeExtensions)
    if (extension == e) return true;
  return false;
}

// The file data: a memory buffer made anew for every display.
class FileData final : public BlockTarget {
 public:
  Stream* Open() override {
    data_ = MemoryStream();
    return &data_;
  }
  const std::string& Bytes() { return data_.Bytes(); }

 private:
  MemoryStream data_;
};

bool ShowEntry(App& app, const FileEntry& entry, int64_t start, void*) {
  // The length comes from the table, so an oversized entry is turned away before anything is
  // decoded into memory.
  if (entry.block_length > static_cast<int64_t>(kViewerLimit)) {
    app.SetTitle(kStreamBig);
    return false;
  }
  FileData data;
  BlockOutcome outcome = DecodeEntryBlock(app, start, entry.block_length, data);
  if (app.Ended()) return false;
  // Has to precede DisplayFileData, which reads the method from the choices; a retried block keeps
  // the method already in force.
  if (outcome == BlockOutcome::kDecoded && app.choices.set == ConvertSet::kAuto)
    SetConvertMethod(app, HtmlLike(entry.relative_path) ? ConvertMethod::kSecond : ConvertMethod::kNone);
  if (outcome == BlockOutcome::kDecoded || outcome == BlockOutcome::kRetried) DisplayFileData(app, data.Bytes());
  return outcome == BlockOutcome::kDecoded;
}

// Moves the selection by `step` with wrapping, then shows the selected name.
void StepSelection(App& app, int step) {
  Ui& ui = app.platform.ui;
  int count = ui.ListCount();
  if (app.busy || count == 0) return;
  int index = ui.ListIndex() + step;
  // With five entries, a step of -1 from index 0 gives -1 and wraps to 4; +1 from index 4 gives 5
  // and wraps to 0.
  if (index < 0) index = count - 1;
  if (index >= count) index = 0;
  ui.ListSelect(index);
  ShowSelectedFile(app);
}

}  // namespace

void ViewCommand(App& app) {
  if (app.busy) return;
  Ui& ui = app.platform.ui;
  ui.SetVisible(Control::kProgressBar, false);
  ui.LogClear();
  LogLine(app, kViewHeading, app.platform.text.LocalDateTime());
  app.Log(kViewHint);
  // Decoding the table lets window messages run.
  app.busy = true;
  app.LoadFileTable();
  app.busy = false;
  if (app.Ended()) return;
  app.file_table.StartWalk();
  for (std::string line; app.file_table.NextLine(&line);) ui.ListAdd(ParseFileEntry(line).relative_path);
  // Taken once the table is loaded and before any block is decoded; WalkSelectedEntries adds the
  // summed block lengths to it.
  app.data_area_start = app.package->Position();
  ui.SetVisible(Control::kSetupPanel, false);
  ui.SetVisible(Control::kInfoLabel, false);
  ui.MaximizeMain();
  ui.SetVisible(Control::kViewerBar, true);
}

void ShowSelectedFile(App& app) {
  if (app.platform.ui.ListCount() == 0) return;
  // A pick while a display runs (its walk lets messages run; a big .exe
  // takes a while) is queued, not dropped: once the display is over the view
  // shows the entry the list names.
  if (app.busy) {
    app.show_again = true;
    return;
  }
  do {
    app.show_again = false;
    WalkSelectedEntries(app, ShowEntry, nullptr);
  } while (app.show_again && !app.Ended());
}

void ShowPreviousFile(App& app) { StepSelection(app, -1); }
void ShowNextFile(App& app) { StepSelection(app, 1); }

}  // namespace tessel
