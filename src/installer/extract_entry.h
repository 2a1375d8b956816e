// Writing one packaged file from the file data area to its target.
#pragma once
#include <cstdint>
#include <string>

#include "package/blocks.h"
#include "run/app.h"

namespace tessel {

// Decodes the block of `block_length` bytes at the package position into
// `target` (a read-only target is made writable first) and leaves the package
// position right after the block. A negative length counts as 0 and a block
// that runs past the end of the package takes the bytes that are there, so the
// position never moves backwards. Returns false, after logging
// target + " failed", when the target could not be opened or refused bytes.
// With `crc`, a written target's CRC text is read back into it before the
// file is closed.
bool ExtractEntry(App& app, const std::string& target, int64_t block_length, std::string* crc = nullptr);

// ExtractEntry's file-system part, for a worker: `block` is the block's
// window of a package reader, `pipe` says who may help with the writing.
// Nothing is logged or reported; write_failed is set as well when the target
// could not be opened.
DecodeResult WriteEntry(Platform& platform, Stream& block, const std::string& target, std::string* crc,
                        Pipe& pipe);
// What ExtractEntry tells of a WriteEntry, on the window's thread: the short
// output, then target + " failed". True when the target was written.
bool ReportWritten(App& app, const std::string& target, DecodeResult written);

// Where a block that starts at the stream's position ends, with the limits of
// ExtractEntry: never before the position, never past the end. Stepping over
// a block is a seek to there.
int64_t BlockEnd(Stream& package, int64_t block_length);

}  // namespace tessel
