#include "uninstaller/uninstall_run.h"

#include "package/blocks.h"
#include "package/crc32.h"
#include "package/file_table.h"
#include "package/install_tail.h"
#include "package/strings.h"
#include "platform/name_chars.h"
#include "run/file_loop.h"
#include "run/run_guard.h"
#include "run/run_texts.h"
#include "run/switches.h"
#include "run/tail_step.h"
#include "tail/autorun.h"
#include "tail/extra_files.h"
#include "tail/file_type.h"
#include "tail/key_removals.h"
#include "tail/removal.h"
#include "tail/shell_verbs.h"
#include "tail/shortcuts.h"
#include "tail/uninstall_key.h"
#include "uninstaller/self_delete.h"

namespace tessel {

namespace {

constexpr size_t kFileLogLimit = 100;

// Whether a folder between the own folder and the listed file is a reparse
// point (a link or junction): a file reached through one is another
// folder's. `passed` keeps the last folder found clear, so the files of one
// folder ask once.
bool ThroughReparsePoint(Files& files, const std::string& own_folder, const std::string& relative,
                         std::string* passed) {
  const unsigned codepage = NameCodePage();
  const size_t last = FindLastChar(codepage, relative, "\\/");
  if (last == std::string::npos) return false;
  const std::string folder = relative.substr(0, last + 1);
  if (folder == *passed) return false;
  for (size_t cut = FindFirstChar(codepage, folder, "\\/"); cut != std::string::npos;
       cut = FindFirstChar(codepage, folder, "\\/", cut + 1)) {
    uint32_t a = 0;
    if (files.GetAttributes(own_folder + folder.substr(0, cut), &a) && (a & kAttrReparsePoint)) return true;
  }
  *passed = folder;
  return false;
}

// One entry of the list: what the log names when it is not looked at, or
// what its work came to.
struct RemovalSlot {
  FileEntry entry;
  const char* skip;  // the head of its log line when it is left alone, or null
  enum : char { kLeft, kDeleted, kKept, kEnded } result;
  CrcShare crc;  // a large file's pieces for free workers
};

// The loop's entries; the loop last, so it ends (and its workers with it)
// before what they work on.
class RemovalEntries final : public LoopEntries {
 public:
  explicit RemovalEntries(App& app) : app_(app) {}
  void Work(int slot, int worker) override;
  bool Report(int slot) override;
  void Help(int) override {
    for (RemovalSlot& slot : slots) HelpCrc(slot.crc);
  }

  RemovalSlot slots[kJobsOut];

 private:
  App& app_;

 public:
  FileLoop loop{app_, *this};
};

// The file system only: only a file whose size and CRC text still match
// the list goes.
void RemovalEntries::Work(int n, int worker) {
  const std::string& path = loop.path[n];
  if (path.empty()) return;
  RemovalSlot& slot = slots[n];
  Files& files = app_.platform.files;
  slot.result = RemovalSlot::kLeft;
  uint32_t attributes = 0, size = 0;
  // One call for "a file is there", its size and its attributes. The size
  // is written as the install run compares it (signed 32-bit), so a file the
  // install would skip as unchanged is exactly one the uninstall deletes.
  if (!files.FileSize(path, &size, &attributes) || SizeText(size) != slot.entry.size_text) return;
  // Read for the check through a handle that can delete the file. Where
  // another process does not share deleting, that open fails: the file is
  // read and deleted by path, and DeleteFile says what it always said.
  StreamPtr file = files.OpenReadToDelete(path);
  const bool can_delete = file != nullptr;
  if (!can_delete) file = files.OpenRead(path);
  std::string crc = SharedFileCrcText(app_.platform, file.get(), path, slot.crc, loop.Pool(), worker);
  if (HasEnded(app_.platform.process)) slot.result = RemovalSlot::kEnded;
  if (slot.result || crc != slot.entry.crc_text) return;

  if (attributes & kAttrReadOnly) files.SetAttributes(path, kAttrNormal);
  bool deleted = can_delete && files.DeleteOpened(*file);
  file.reset();  // the file goes here
  if (!can_delete) deleted = files.DeleteFile(path);
  slot.result = deleted ? RemovalSlot::kDeleted : RemovalSlot::kKept;
}

bool RemovalEntries::Report(int n) {
  RemovalSlot& slot = slots[n];
  const std::string& path = loop.path[n];
  if (slot.skip) {
    LogLine(app_, slot.skip, slot.entry.relative_path);
    return true;
  }
  if (slot.result == RemovalSlot::kEnded) return false;
  if (slot.result != RemovalSlot::kLeft) LogLine(app_, "", path, kFileDeleted);
  if (slot.result == RemovalSlot::kKept) LogLine(app_, "", path, kFailed);  // a kept file fails the run
  return true;
}

// Step 6, on the file loop's workers. The list is read where it is in the
// package, twice (first to see whether it is longer than the log limit), so
// no uninstall holds it whole.
void DeleteInstalledFiles(App& app, const std::string& own_folder, int64_t* tail) {
  Stream& s = *app.package;
  s.Seek(app.settings.settings_end);
  // A damaged length takes what is there; the tail then reads as absent.
  int64_t start;
  const int64_t take = SizedBlockExtent(s, &start);
  *tail = start + take;

  // Its own position: what runs between two entries may read the package.
  BoundedStream bytes(s, start, take);
  std::string line;
  size_t count = 0;
  LineReader lines;
  for (lines.Start(bytes, take); count <= kFileLogLimit && lines.Next(&line);) ++count;
  // Past the limit the file lines go to the "/log=" file only.
  if (count > kFileLogLimit) {
    app.Log(kTooManyFiles);
    app.log_to = kLogToFile;
  }

  bytes.Seek(0);
  std::string passed;
  RemovalEntries entries(app);
  entries.loop.Start(entries.loop.Available());
  for (lines.Start(bytes, take); lines.Next(&line);) {
    if (!app.PumpMessages()) return;
    const int n = entries.loop.Next();
    if (n < 0) return;
    RemovalSlot& slot = entries.slots[n];
    FileEntry& entry = slot.entry;
    ParseFileEntry(line, &entry);
    std::string& path = entries.loop.path[n];
    path.clear();
    // The list comes from the package; a path leaving the own folder would
    // delete whatever it names.
    slot.skip = kUnsafeDelete;
    if (!IsUnsafeRelativePath(entry.relative_path)) {
      slot.skip = kLinkedDelete;
      path = own_folder + entry.relative_path;
      if (ThroughReparsePoint(app.platform.files, own_folder, entry.relative_path, &passed)) {
        entry.relative_path = path;  // what the log line names; nothing to work on
        path.clear();
      } else {
        slot.skip = nullptr;
      }
    }
    if (!entries.loop.Hand()) return;
  }
  if (!entries.loop.Drain()) return;
  app.log_to = kLogToBoth;
}

// The install tail from the autorun record on, each record's removal step
// in the order the records come.
void RemoveInstallTail(App& app, const std::string& own_folder) {
#define TESSEL_REMOVAL_STEP(letter, count, fields, reader, install, removal) RunRemovalStep(app, own_folder, removal);
  TESSEL_TAIL_RECORDS(TESSEL_REMOVAL_STEP)
#undef TESSEL_REMOVAL_STEP
}

}  // namespace

void RunUninstall(App& app) {
  Ui& ui = app.platform.ui;
  if (ui.GetText(Control::kUninstallButton) == kExitCaption) {
    EndRun(app.platform.process);
    return;
  }
  if (app.busy) return;
  RunGuard guard(app);
  app.platform.process.outcome = kExitOk;

  if (app.FirstArgument() != kSwitchUninstall) {
    // Only a clear "y" goes on: closing the box removes nothing.
    Answer answer = ui.Question(kUninstallQuestion, ui.GetText(Control::kMainWindow), kUninstallYes, kUninstallNo);
    if (app.Ended()) return;
    if (answer != Answer::kFirst) {
      app.platform.process.outcome = kExitDeclined;
      return;
    }
    // The run goes ahead: the batch file's command processor can start up
    // beside it (the stub's entry starts it for "/u").
    app.platform.shell.PrepareBatchStart();
  }

  app.SetTitle(kWaitCaption);
  ui.LogClear();
  LogLine(app, kUninstallHeading, app.platform.text.LocalDateTime());

  const std::string own_folder = OwnFolder(app.platform);
  int64_t tail = 0;
  DeleteInstalledFiles(app, own_folder, &tail);
  if (app.Ended()) return;

  LogLine(app, kFoldersLine, own_folder, kFoldersTail);
  RemoveEmptyFolders(app, own_folder);
  if (app.Ended()) return;

  RemoveUninstallKey(app);

  // Window messages ran in between; nothing may have moved us off the tail.
  app.package->Seek(tail);
  RemoveInstallTail(app, own_folder);

  // Let go of the own file so the batch file can delete it; an empty stream
  // stands in so nothing later reads through a dangling one.
  app.package.reset(new MemoryStream());
  app.package_file.reset();
  LogLine(app, kSelfDeleteLine, app.platform.files.OwnPath());
  ScheduleSelfDelete(app);
  if (app.Ended()) return;

  app.SetTitle(kFinishCaption);
  ui.SetText(Control::kUninstallButton, kExitCaption);
}

}  // namespace tessel
