// Compressed blocks (u32 N, zlib stream) and sized blocks (u32 L, block).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace tessel {

constexpr const char* kDecompressError = "zlib decompress error";

// From this size on, a file's writing is offered to a free worker.
constexpr int64_t kPipeFrom = 1 << 20;

// One file's pieces on their way from the inflater to the disk. Each piece is
// written where the file stands and, with `check`, read back from the file
// for the CRC. With `workers`, a file of more than kPipeFrom bytes offers its
// writing to a free worker (HelpPipe), which then writes each piece while the
// next is inflated into the other half of the buffer. The pieces stay whole
// and in order, so the file and the CRC are the same either way.
struct Pipe {
  Workers* workers = nullptr;  // none: no help is asked for
  int owner;                   // the inflating worker
  bool check;
  Stream* out;
  uint32_t at;       // where the next piece goes
  uint32_t running;  // the CRC of what was read back
  bool unread;       // a read-back failed
  bool failed;       // a write failed: nothing more is written
  char* piece[2];
  long length[2];
  // Across workers: -1 closed; 0 open to help; n + 1, worker n joined.
  long asked = -1;
  long posted, written;  // pieces handed to the helper, pieces it wrote
  long ended, done;      // no piece follows; the helper has let go
  long resting[2];       // the inflating worker, the helper: about to rest
};
// A free worker's offer: it writes the pieces of an open pipe until the last.
void HelpPipe(Pipe& pipe, int worker);

// Copies `count` bytes through one buffer of min(count, kCopyChunk), pumping
// messages before each chunk. Returns the total read and handed on;
// *write_failed tells whether the destination refused any. With a pipe, the
// destination is its file.
uint32_t CopyInChunks(Platform& platform, Stream& destination, Stream& source, uint32_t count,
                      bool* write_failed = nullptr, Pipe* pipe = nullptr);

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
DecodeResult InflateBlock(Platform& platform, Stream& block, Stream& destination, uint32_t limit = 0xFFFFFFFF,
                          Pipe* pipe = nullptr);
// Reads u32 L and the next L bytes at the current position and decodes them,
// up to kSizedBlockLimit bytes.
std::unique_ptr<MemoryStream> ReadSizedBlock(Platform& platform, Stream& package);
// Reads a sized block's u32 L at the stream's position: *start is where its
// bytes begin, and the result how many of them the stream holds (a damaged
// length takes what is there and marks the stream as run out; without a
// length, none, at the stream's end).
int64_t SizedBlockExtent(Stream& s, int64_t* start);

}  // namespace tessel
