#include "viewer/extract_file.h"

#include "package/strings.h"
#include "viewer/entry_walk.h"

namespace tessel {

namespace {

constexpr const char* kOverwriteQuestion = " is exists,overwrite?";
constexpr const char* kYes = "yes";
constexpr const char* kNo = "NO";
constexpr const char* kExtractFinish = "extract finish...";
constexpr const char* kStreamBad = "stream is bad";
constexpr const char* kUnsafePath = "unsafe path,skip extract";
constexpr const char* kFailed = " failed";

// Makes the folders of `relative_path` below `folder` (which ends in "\").
// A failure shows when the target is opened.
void MakeSubFolders(Files& files, const std::string& folder, const std::string& relative_path) {
  for (size_t cut = relative_path.find_first_of("\\/"); cut != std::string::npos;
       cut = relative_path.find_first_of("\\/", cut + 1)) {
    std::string sub = folder + relative_path.substr(0, cut);
    if (!files.FolderExists(sub)) files.CreateFolder(sub);
  }
}

// One matching entry: false ends the walk.
bool ExtractEntryTo(App& app, const std::string& folder, const FileEntry& entry, int64_t start) {
  Ui& ui = app.p.ui;
  Files& files = app.p.files;
  if (IsUnsafeRelativePath(entry.relative_path)) {
    app.SetTitle(kUnsafePath);
    return false;
  }
  std::string target = folder + entry.relative_path;
  if (files.FileExists(target)) {
    // Closing the box without an answer keeps the file, as "NO" does.
    if (ui.Question(target + kOverwriteQuestion, ui.GetText(Control::kMainWindow), kYes, kNo) !=
        Answer::kFirst)
      return false;
    uint32_t attributes;
    if (files.GetAttributes(target, &attributes) && (attributes & kAttrReadOnly))
      files.SetAttributes(target, kAttrNormal);
  }
  MakeSubFolders(files, folder, entry.relative_path);

  bool read_failed = false;
  bool written = false;
  {
    StreamPtr out = files.OpenWrite(target);
    if (out) written = !DecodePackageBlock(app, start, BlockLength(entry), *out, &read_failed).write_failed;
  }
  if (app.Ended()) return false;
  if (read_failed) {
    // The block could not be read whole: decode from its start to the
    // package's end instead; its own length prefix still bounds the output.
    int64_t left = BytesLeftFrom(app, start);
    if (left > 0) {
      StreamPtr out = files.OpenWrite(target);
      if (out) DecodePackageBlock(app, start, left, *out, &read_failed);
      if (app.Ended()) return false;
    }
    app.SetTitle(kStreamBad);
    return false;
  }
  if (!written) {
    app.SetTitle(target + kFailed);
    return false;
  }
  app.SetTitle(kExtractFinish);
  return true;
}

}  // namespace

void ExtractCurrentFile(App& app) {
  Ui& ui = app.p.ui;
  if (app.busy || ui.ListCount() == 0) return;
  std::string folder = ui.BrowseFolder();
  if (folder.empty()) return;
  if (!EndsWith(folder, '\\')) folder += '\\';
  ViewerBusy busy(app);
  std::string name = ui.ListText();
  WalkEntriesNamed(app, name, [&](const FileEntry& entry, int64_t start) {
    return ExtractEntryTo(app, folder, entry, start);
  });
}

}  // namespace tessel
