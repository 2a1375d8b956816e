// What the display and the extraction share: the walk over the file table
// that finds an entry's block by summing the block lengths before it, and
// decoding that block straight out of the package.
#pragma once
#include <cstdint>
#include <string>

#include "app/app.h"
#include "package/blocks.h"
#include "package/file_table.h"

namespace tessel {

// Marks the viewer as running; commands that arrive meanwhile are ignored,
// so a nested display or extraction never shares the package or the buffers.
class ViewerBusy {
 public:
  explicit ViewerBusy(App& app) : app_(app) { app_.busy = true; }
  ~ViewerBusy() { app_.busy = false; }
  ViewerBusy(const ViewerBusy&) = delete;
  ViewerBusy& operator=(const ViewerBusy&) = delete;

 private:
  App& app_;
};

// A damaged table may hold a negative length; like the install run, the
// walk never steps backwards.
inline int64_t BlockLength(const FileEntry& e) { return e.block_length < 0 ? 0 : e.block_length; }

// Walks the file table in order, letting window messages run before each
// entry, and calls visit(entry, package offset of its block) for every entry
// whose relative path is `name` (exactly, case included). visit returns false
// to end the walk. Entries that share a name are all visited.
template <typename Visit>
void WalkEntriesNamed(App& app, const std::string& name, Visit visit) {
  int64_t offset = 0;
  for (size_t i = 0; i < app.file_table.size(); ++i) {
    app.p.ui.PumpMessages();
    if (app.Ended()) return;
    FileEntry entry = ParseFileEntry(app.file_table[i]);
    if (entry.relative_path == name && !visit(entry, app.data_area_start + offset)) return;
    offset += BlockLength(entry);
  }
}

// Decodes the block of `length` bytes at package offset `start` into
// `destination`, reading the package in place (only the decoder's buffers
// are held). A block past the package's end takes what is there.
// *read_failed tells whether the package refused a read.
DecodeResult DecodePackageBlock(App& app, int64_t start, int64_t length, Stream& destination,
                                bool* read_failed);
// The package's bytes from `start` to its end; 0 when none are left.
int64_t BytesLeftFrom(App& app, int64_t start);

}  // namespace tessel
