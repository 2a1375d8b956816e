// The writer's compressed blocks: u32 N, then one zlib stream made at
// libdeflate's best level; a big file's stream is made in pieces side by side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessel::writer {

// The most a u32 length field holds: the largest file, block or list.
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu;

// A big file is still one zlib stream, but its deflate data is made in pieces
// side by side, or the biggest file alone sets the build's pace: each piece's
// final block is made non-final and followed by an empty stored block, which
// ends on a byte boundary, where the next piece starts. Matches cannot reach
// back into the piece before; at 1 MiB a piece that costs a few bytes.
constexpr size_t kPieceSize = size_t{1} << 20;
// Whether a file of `size` bytes is compressed in pieces.
inline bool MadeInPieces(uint64_t size) { return size > 2 * kPieceSize; }
// The two bytes that open the zlib stream: deflate, 32 KiB window, best compression.
extern const char kZlibHead[2];

// One piece's raw deflate data, ready to be followed by the next piece's (the
// last piece ends the stream's deflate data). False when it did not come out
// right; the file is then compressed in one go.
bool EncodePiece(const char* data, size_t size, bool last_piece, std::string* out);

// The compressed block of `size` bytes at `data` into `out`; false when it
// cannot be made (too big, out of memory).
bool EncodeBlockInto(const char* data, size_t size, std::string* out);
// u32 L, then `block`.
std::string SizedBlock(const std::string& block);

}  // namespace tessel::writer
