#include "installer/install_run.h"

#include "installer/extract_entry.h"
#include "installer/folder_chain.h"
#include "installer/uninstaller_writer.h"
#include "package/crc32.h"
#include "package/file_table.h"
#include "package/shared_folders.h"
#include "package/strings.h"
#include "run/run_guard.h"
#include "run/run_texts.h"
#include "run/tail_step.h"
#include "tail/autorun.h"
#include "tail/file_type.h"
#include "tail/install_actions.h"
#include "tail/key_removals.h"
#include "tail/shell_verbs.h"
#include "tail/shortcuts.h"
#include "tail/uninstall_key.h"

namespace tessel {

namespace {

static_assert(kExitStepFailed + 1 == kExitIntegrity, "an unattended CRC mismatch is an integrity failure");

// The controls that could start a second run or change its folder; the
// windows keep working while the run pumps messages.
const Control kLockedControls[] = {Control::kSetupButton, Control::kFolderEdit,  Control::kBrowseButton,
                                   Control::kAcceptLabel, Control::kAcceptCheck, Control::kSkipCrcCheck};
constexpr int kLockedCount = sizeof(kLockedControls) / sizeof(kLockedControls[0]);

static_assert(kLockedCount <= RunGuard::kMaxLocked, "RunGuard keeps the state of six controls");

// One entry of the file loop, whose block starts at `block`; false when the
// process has ended meanwhile. The CRC reads let window messages run, so the
// package is put back at the block right before it is used.
bool InstallEntry(App& app, const FileEntry& entry, int64_t block) {
  if (SkipUnsafePath(app, kUnsafeExtract, entry.relative_path)) return true;
  std::string target = app.platform.ui.GetText(Control::kFolderEdit) + entry.relative_path;
  if (!MakeFolderChain(app, FolderPart(target))) return false;

  // One call tells whether a file is there and its size (the size text was
  // written signed 32-bit); `line` is what the log says before the block is
  // decoded, or the skip line.
  uint32_t size, attributes;
  const bool is_new = !app.platform.files.FileSize(target, &size, &attributes);
  const char* line = kNewCreated;
  if (!is_new) {
    if (SizeText(size) != entry.size_text) {
      line = kSizeDiffers;
    } else {
      line = FileCrcText(app.platform, target) != entry.crc_text ? kCrcDiffers : kCrcSame;
      if (app.Ended()) return false;
    }
  }
  LogLine(app, "", target, line);
  bool extracted = true;
  if (line != kCrcSame) {
    // A new file's bytes are read back through the handle that wrote them
    // (the box is locked for the run); an overwrite is not checked.
    const bool check = is_new && !app.platform.ui.IsChecked(Control::kSkipCrcCheck);
    std::string crc;
    app.package->Seek(block);
    extracted = ExtractEntry(app, target, entry.block_length, check ? &crc : nullptr);
    if (app.Ended()) return false;
    if (extracted && is_new) {
      const char* verdict = !check ? kCrcIgnored : crc == entry.crc_text ? kCrcCorrect : kCrcWrong;
      LogLine(app, "", target, verdict);
      // The package check is skipped under "/a"; a file that does not come
      // out as packed still fails it there.
      if (verdict == kCrcWrong) RaiseOutcome(app.platform.process, kExitStepFailed + app.unattended);
    }
  }
  // A target that could not be written holds nothing of the package to import.
  if (extracted && app.settings.registry_import == 1 && LowerAscii(Extension(target)) == kRegExtension)
    ImportRegFile(app, target);
  return !app.Ended();
}

}  // namespace

void CarryOutInstallTail(App& app) {
  int64_t autorun_position = 0;
  // Beside the steps: the uninstall key before record b, where the
  // uninstaller's part starts, and no group once the process has ended
  // (the desktop shortcut may have let it). Each letter test is constant.
#define TESSEL_INSTALL_STEP(letter, count, fields, reader, install, removal)         \
  if (letter == 'b') WriteUninstallKey(app);                                         \
  if (letter == kUninstallerFirstRecord) autorun_position = app.package->Position(); \
  if (letter == 'j' && app.Ended()) return;                                          \
  if (!RunTailStep(app, install)) return;
  TESSEL_TAIL_RECORDS(TESSEL_INSTALL_STEP)
#undef TESSEL_INSTALL_STEP
  // The uninstall's own records, read only to learn whether the package
  // ends inside them.
  for (int i = 0; i < 3; ++i) ReadFileRemovalRecord(*app.package);
  WriteUninstaller(app, autorun_position);
}

void RunInstall(App& app) {
  if (app.busy) return;
  Ui& ui = app.platform.ui;
  if (ui.GetText(Control::kSetupButton) == kExitCaption) {
    EndRun(app.platform.process);
    return;
  }
  // No reset of the outcome: only a stopped run comes back here, and what
  // failed before it (a licence block that did not decode) is the package's.
  {
    // A drive root or a folder every program shares, however it was named:
    // the uninstall's sweep there would take other programs' empty folders.
    std::string folder = ui.GetText(Control::kFolderEdit);
    if (folder.empty() || IsSharedInstallFolder(folder)) {
      app.Report(folder.empty() ? std::string(kNoFolder) : folder + kSharedFolder, true);
      return;
    }
  }
  RunGuard guard(app, kLockedControls, kLockedCount);

  ui.SetVisible(Control::kProgressBar, true);
  ui.SetProgress(0);
  ui.LogClear();
  LogLine(app, kInstallHeading, app.platform.text.LocalDateTime());

  std::string folder = ui.GetText(Control::kFolderEdit);
  if (!EndsWith(folder, '\\')) {
    folder += '\\';
    ui.SetText(Control::kFolderEdit, folder);
  }
  // A package cut inside its settings or file table (a download cut short)
  // has nothing whole to install: no file, no key, no uninstaller.
  app.package->ran_out = false;
  app.LoadFileTable();
  if (app.Ended()) return;
  if (app.settings.settings_cut || app.package->ran_out) {
    app.Report(kPackageEndedEarly, true);
    EndProcess(app.platform.process, kExitFatal);
    return;
  }

  if (!MakeFolderChain(app, folder)) return;
  if (!app.platform.files.FolderExists(folder)) {
    app.Report(folder + kUnableToCreate, true);
    return;
  }
  // The walk keeps its own place: the windows stay live while files are
  // written, and whatever runs in between may move the package read stream.
  int64_t position = app.package->Position();
  int count = app.file_table.count;
  ui.SetProgressRange(count);
  LogLine(app, kTotal, DecimalText(count), kFilesToExtract);

  // The loop reaches the progress bar through app, not `ui`: with nothing
  // kept across it the stub is 24 bytes smaller.
  app.file_table.StartWalk();
  std::string line;
  for (int i = 1; app.file_table.NextLine(&line); ++i) {
    if (!app.PumpMessages()) return;
    app.platform.ui.SetProgress(i);
    FileEntry entry = ParseFileEntry(line);
    int64_t block = position;
    app.package->Seek(block);
    // Skipped or not, the next block starts where this one ends.
    position = BlockEnd(*app.package, entry.block_length);
    if (!InstallEntry(app, entry, block)) return;
  }

  app.package->Seek(position);
  CarryOutInstallTail(app);
  // Cut in its blocks or tail: what was done stays uninstallable, and the
  // run counts a failed step.
  if (!app.Ended() && app.package->ran_out) {
    LogLine(app, "", kPackageEndedEarly);
    RaiseOutcome(app.platform.process, kExitStepFailed);
  }
}

}  // namespace tessel
