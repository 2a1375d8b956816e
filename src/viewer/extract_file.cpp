/*
 * Copies the entries that match the list's current name out of the package into files below a
 * picked folder. ExtractCurrentFile gets the folder and hands its address to WalkSelectedEntries,
 * which calls ExtractEntryTo on a match; that checks the path, settles any overwrite, makes the
 * sub-folders and decodes through TargetFile. A false return from ExtractEntryTo ends the walk, so
 * one refusal or failure also skips later entries of the same name.
 */
#include "viewer/extract_file.h"

#include "package/strings.h"
#include "viewer/entry_walk.h"
#include "viewer/viewer_texts.h"

namespace tessel {

namespace {

// The target file, opened anew (and so emptied) on every Open.
class TargetFile final : public BlockTarget {
 public:
  TargetFile(Files& files, const std::string& path) : files_(files), path_(path) {}
  Stream* Open() override {
    // Lets go of the stream from an earlier Open before the same path is opened again for a retry.
    file_.reset();
    file_ = files_.OpenWrite(path_);
    return file_.get();
  }

 private:
  Files& files_;
  const std::string& path_;
  StreamPtr file_;
};

// Makes the folders of `relative_path` below `folder` (which ends in "\").
// A failure shows when the target is opened.
void MakeSubFolders(Files& files, const std::string& folder, const std::string& relative_path) {
  // Each separator ends one prefix, parents first: "docs\a\x.txt" makes "docs", then "docs\a".
  for (size_t cut = relative_path.find_first_of("\\/"); cut != std::string::npos;
       cut = relative_path.find_first_of("\\/", cut + 1)) {
    std::string sub = folder + relative_path.substr(0, cut);
    if (!files.FolderExists(sub)) files.CreateFolder(sub);
  }
}

bool ExtractEntryTo(App& app, const FileEntry& entry, int64_t start, void* context) {
  const std::string& folder = *static_cast<const std::string*>(context);
  Ui& ui = app.platform.ui;
  Files& files = app.platform.files;
  if (IsUnsafeRelativePath(entry.relative_path)) {
    app.SetTitle(kUnsafeExtractPath);
    return false;
  }
  std::string target = folder + entry.relative_path;
  if (files.FileExists(target)) {
    // Closing the box without an answer keeps the file, as "NO" does.
    if (ui.Question(target + kOverwriteQuestion, ui.GetText(Control::kMainWindow), kOverwriteYes, kOverwriteNo) !=
        Answer::kFirst)
      return false;
    uint32_t attributes;
    if (files.GetAttributes(target, &attributes) && (attributes & kAttrReadOnly))
      files.SetAttributes(target, kAttrNormal);
  }
  MakeSubFolders(files, folder, entry.relative_path);
  BlockOutcome outcome;
  {
    // The inner block destroys the stream before the title reports a result.
    TargetFile file(files, target);
    outcome = DecodeEntryBlock(app, start, entry.block_length, file);
  }
  // After a refused read the title that DecodeEntryBlock set stays, so only open and write
  // failures are reported below.
  if (app.Ended() || outcome == BlockOutcome::kRetried || outcome == BlockOutcome::kStreamBad) return false;
  if (outcome != BlockOutcome::kDecoded) {
    app.SetTitle(target + kExtractFailed);
    return false;
  }
  app.SetTitle(kExtractFinish);
  return true;
}

}  // namespace

void ExtractCurrentFile(App& app) {
  Ui& ui = app.platform.ui;
  if (app.busy || ui.ListCount() == 0) return;
  std::string folder = ui.BrowseFolder();
  if (folder.empty()) return;
  if (!EndsWith(folder, '\\')) folder += '\\';
  WalkSelectedEntries(app, ExtractEntryTo, &folder);
}

}  // namespace tessel
