#include "installer/install_run.h"

#include "installer/extract_entry.h"
#include "installer/folder_chain.h"
#include "installer/uninstaller_writer.h"
#include "package/blocks.h"
#include "package/crc32.h"
#include "package/file_table.h"
#include "package/shared_folders.h"
#include "package/strings.h"
#include "run/file_loop.h"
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

// One entry of the file loop: what the table says, where its block lies,
// and what its work came to.
struct InstallSlot {
  FileEntry entry;
  int64_t start, end;  // the block, clipped to the package
  // The work's answers. `line` is what the log says before the block is
  // decoded, or the skip line; null when the process ended before it was
  // known.
  const char* line;
  bool is_new;
  DecodeResult written;
  std::string crc;
  Pipe pipe;
};

// The loop's entries; the loop last, so it ends (and its workers with it)
// before what they work on.
class InstallEntries final : public LoopEntries {
 public:
  explicit InstallEntries(App& app) : app_(app) {}
  void Start(bool check) {
    check_ = check;
    // Each worker reads its blocks through a handle of its own; without
    // them the loop works alone.
    int count = loop.Available();
    for (int i = 0; count > 1 && i < count; ++i) {
      readers_[i] = app_.platform.files.OpenRead(app_.platform.files.OwnPath());
      if (!readers_[i]) count = 1;
    }
    loop.Start(count);
  }
  void Work(int slot, int worker) override;
  bool Report(int slot) override;
  void Help(int worker) override {
    for (InstallSlot& slot : slots) HelpPipe(slot.pipe, worker);
  }

  InstallSlot slots[kJobsOut];
  bool check_;  // new files are read back (the box is locked for the run)

 private:
  App& app_;
  StreamPtr readers_[kMaxWorkers];

 public:
  FileLoop loop{app_, *this};
};

// The file system only: whether a file is there and its size (one call; the
// size text was written signed 32-bit), its CRC when the size matches, then
// the block written unless the CRC is the same.
void InstallEntries::Work(int n, int worker) {
  const std::string& target = loop.path[n];
  if (target.empty()) return;
  InstallSlot& slot = slots[n];
  Platform& platform = app_.platform;
  slot.line = nullptr;
  uint32_t size, attributes;
  slot.is_new = !platform.files.FileSize(target, &size, &attributes);
  const char* line = kNewCreated;
  if (!slot.is_new) {
    if (SizeText(size) != slot.entry.size_text) {
      line = kSizeDiffers;
    } else {
      line = FileCrcText(platform, target) != slot.entry.crc_text ? kCrcDiffers : kCrcSame;
      if (HasEnded(platform.process)) return;
    }
  }
  slot.line = line;
  slot.written = DecodeResult();
  if (line == kCrcSame) return;
  // A new file's bytes are read back through the handle that wrote them;
  // an overwrite is not checked.
  Stream& reader = readers_[worker] ? *readers_[worker] : *app_.package;
  BoundedStream block(reader, slot.start, slot.end - slot.start);
  slot.pipe.workers = loop.Pool();
  slot.pipe.owner = worker;
  slot.written = WriteEntry(platform, block, target, slot.is_new && check_ ? &slot.crc : nullptr, slot.pipe);
}

// False when the process has ended meanwhile.
bool InstallEntries::Report(int n) {
  InstallSlot& slot = slots[n];
  const std::string& target = loop.path[n];
  // The table comes from the package; a path leaving the folder is not written.
  if (target.empty()) {
    LogLine(app_, kUnsafeExtract, slot.entry.relative_path);
    return true;
  }
  if (!slot.line) return false;
  LogLine(app_, "", target, slot.line);
  bool extracted = true;
  if (slot.line != kCrcSame) {
    if (app_.Ended()) {
      if (slot.written.short_output) ReportShortOutput(app_.platform);
      return false;
    }
    extracted = ReportWritten(app_, target, slot.written);
    if (extracted && slot.is_new) {
      const char* verdict = !check_ ? kCrcIgnored : slot.crc == slot.entry.crc_text ? kCrcCorrect : kCrcWrong;
      LogLine(app_, "", target, verdict);
      // The package check is skipped under "/a"; a file that does not come
      // out as packed still fails it there.
      if (verdict == kCrcWrong) RaiseOutcome(app_.platform.process, kExitStepFailed + app_.unattended);
    }
  }
  // A target that could not be written holds nothing of the package to import.
  if (extracted && app_.settings.registry_import == 1 && LowerAscii(Extension(target)) == kRegExtension)
    ImportRegFile(app_, target);
  return !app_.Ended();
}

// The file loop, from the data area's start at *position to its end there;
// false when it stopped (the process ended, a folder could not be made).
// The workers end with it, before the tail.
bool ExtractFiles(App& app, int64_t* position) {
  InstallEntries entries(app);
  entries.Start(!app.platform.ui.IsChecked(Control::kSkipCrcCheck));
  app.file_table.StartWalk();
  std::string line;
  for (int i = 1; app.file_table.NextLine(&line); ++i) {
    if (!app.PumpMessages()) return false;
    app.platform.ui.SetProgress(i);
    const int n = entries.loop.Next();
    if (n < 0) return false;
    InstallSlot& slot = entries.slots[n];
    ParseFileEntry(line, &slot.entry);
    slot.start = *position;
    app.package->Seek(*position);
    // Skipped or not, the next block starts where this one ends.
    *position = slot.end = BlockEnd(*app.package, slot.entry.block_length);
    std::string& target = entries.loop.path[n];
    target.clear();
    if (!IsUnsafeRelativePath(slot.entry.relative_path)) {
      target = app.platform.ui.GetText(Control::kFolderEdit) + slot.entry.relative_path;
      if (!MakeFolderChain(app, FolderPart(target), &entries.loop)) return false;
    }
    if (!entries.loop.Hand()) return false;
  }
  return entries.loop.Drain();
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

  if (!ExtractFiles(app, &position)) return;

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
