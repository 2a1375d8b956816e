// Compressed blocks (u32 N, zlib stream) and sized blocks (u32 L, block).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace tessel {

constexpr const char* kDecompressError = "zlib decompress error";

// Copies `count` bytes (0: the whole source from position 0) through one buffer
// of min(count, 512 KiB), pumping messages before each chunk. Returns the total
// read and handed on; *write_failed tells whether the destination refused any.
int64_t CopyInChunks(Platform& platform, Stream& destination, Stream& source, int64_t count,
                     bool* write_failed = nullptr);

// Deflate codes at most 258 bytes in two bits: no block inflates to more
// than 1032 times its length. A size the block cannot produce (or one over
// `limit`) is a lie meant to make us allocate it.
inline bool AnnouncesTooMuch(uint32_t announced, uint32_t limit, int64_t block_size) {
  return announced > limit || announced / 1032 > block_size;
}
// A block that decoded short: the title says "zlib decompress error" and the
// run counts a failed step.
void ReportShortOutput(Platform& platform);

struct DecodeResult {
  bool short_output = false;  // the title now says "zlib decompress error"
  bool write_failed = false;  // the destination refused bytes
};
// Decodes the compressed block held in `block` (read from its position 0) into
// `destination` from its current position, then sets the destination to 0.
// A block announcing more than `limit` bytes, or more than its stream can
// inflate to, is a short output without a byte decoded.
DecodeResult DecodeBlock(Platform& platform, Stream& block, Stream& destination, uint32_t limit = 0xFFFFFFFF);
// The same, telling nobody of a short output: for a worker, whose caller
// reports it on the window's thread.
DecodeResult InflateBlock(Platform& platform, Stream& block, Stream& destination, uint32_t limit = 0xFFFFFFFF);
// Reads u32 L and the next L bytes at the current position and decodes them,
// up to kSizedBlockLimit bytes.
std::unique_ptr<MemoryStream> ReadSizedBlock(Platform& platform, Stream& package);
// Reads a sized block's u32 L at the stream's position: *start is where its
// bytes begin, and the result how many of them the stream holds (a damaged
// length takes what is there and marks the stream as run out; without a
// length, none, at the stream's end).
int64_t SizedBlockExtent(Stream& s, int64_t* start);

}  // namespace tessel
