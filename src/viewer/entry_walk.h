// What the display and the extraction share: the walk over the file table
// that finds the chosen entry's block by summing the block lengths before it,
// and decoding that block straight out of the package.
#pragma once
#include <cstdint>

#include "package/file_table.h"
#include "run/app.h"

namespace tessel {

// Where a decoded block goes. Open empties the destination, or makes a new
// one, and returns it; null when it cannot be made.
class BlockTarget {
 public:
  virtual Stream* Open() = 0;

 protected:
  ~BlockTarget() = default;
};

enum class BlockOutcome {
  kDecoded,
  kNotOpened,
  kWriteFailed,
  kRetried,    // the package refused a read; decoded again from the block's start
  kStreamBad,  // the package refused a read and nothing was left to retry with
};

// Decodes the block at package offset `start` into target.Open(), reading
// the package in place (only the decoder's buffers are held); a block that
// runs past the package's end takes what is there. When the package refuses
// a read, the title becomes "stream is bad" and the target is opened again:
// everything from the block's start to the package's end is decoded into it
// (the block's own length prefix still bounds the output).
BlockOutcome DecodeEntryBlock(App& app, int64_t start, int64_t length, BlockTarget& target);

// One entry named like the file list's current text, with the package offset
// of its block. Returning false ends the walk.
using EntryVisit = bool (*)(App& app, const FileEntry& entry, int64_t start, void* context);

// Walks the file table in order, letting window messages run before each
// entry, and visits every entry whose relative path is the file list's text
// (exactly, case included), so entries that share a name are visited in
// turn. Nothing else of the viewer runs meanwhile: App::busy is set, and the
// name is the one chosen when the walk started.
void WalkSelectedEntries(App& app, EntryVisit visit, void* context);

}  // namespace tessel
