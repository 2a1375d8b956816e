#include "viewer/entry_walk.h"

#include "package/blocks.h"
#include "viewer/viewer_texts.h"

namespace tessel {

namespace {

// Passes reads through and remembers whether any of them failed, which the
// decoder itself does not tell apart from a short block.
class ReadWatch final : public Stream {
 public:
  explicit ReadWatch(Stream& base) : base_(base) {}
  int64_t Read(void* buffer, int64_t count) override {
    int64_t got = base_.Read(buffer, count);
    if (got < 0) failed = true;
    return got;
  }
  int64_t Write(const void*, int64_t) override { return -1; }
  bool Seek(int64_t position) override { return base_.Seek(position); }
  int64_t Position() override { return base_.Position(); }
  int64_t Size() override { return base_.Size(); }
  bool Truncate() override { return false; }

  bool failed = false;

 private:
  Stream& base_;
};

// Decodes [start, start + length) of the package, cut at its end.
BlockOutcome DecodeRange(App& app, int64_t start, int64_t length, Stream* out) {
  if (!out) return BlockOutcome::kNotOpened;
  int64_t size = app.package->Size();
  int64_t left = size > start ? size - start : 0;
  BoundedStream block(*app.package, start, length < left ? length : left);
  ReadWatch watch(block);
  bool write_failed = DecodeBlock(app.platform, watch, *out).write_failed;
  if (watch.failed) return BlockOutcome::kStreamBad;
  return write_failed ? BlockOutcome::kWriteFailed : BlockOutcome::kDecoded;
}

}  // namespace

BlockOutcome DecodeEntryBlock(App& app, int64_t start, int64_t length, BlockTarget& target) {
  BlockOutcome outcome = DecodeRange(app, start, length < 0 ? 0 : length, target.Open());
  if (outcome != BlockOutcome::kStreamBad || app.Ended()) return outcome;
  int64_t size = app.package->Size();
  app.SetTitle(kStreamBad);
  Stream* again = target.Open();
  if (size > start) DecodeRange(app, start, size - start, again);
  app.SetTitle(kStreamBad);
  return size > start ? BlockOutcome::kRetried : BlockOutcome::kStreamBad;
}

void WalkSelectedEntries(App& app, EntryVisit visit, void* context) {
  app.busy = true;
  std::string name = app.platform.ui.ListText();
  int64_t offset = 0;
  app.file_table.StartWalk();
  for (std::string line; app.file_table.NextLine(&line);) {
    if (!app.PumpMessages()) break;
    FileEntry entry = ParseFileEntry(line);
    if (entry.relative_path == name && !visit(app, entry, app.data_area_start + offset, context)) break;
    // A damaged table may hold a negative length; like the install run, the
    // walk never steps backwards.
    if (entry.block_length > 0) offset += entry.block_length;
  }
  app.busy = false;
}

}  // namespace tessel
