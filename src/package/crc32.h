// CRC-32 (zlib/PKZIP) and the CRC texts every comparison of contents goes through.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tessel {

constexpr const char* kCrcError = "error000";

// Running value in, running value out (preset 0xFFFFFFFF, complement at the end).
uint32_t Crc32Update(uint32_t running, const void* data, size_t length);
uint32_t Crc32(const std::string& bytes);
std::string CrcText(uint32_t crc);  // 8 upper-case hex digits

// The CRC of A then B from those of A and B (finished values) and B's length.
uint32_t Crc32Combine(uint32_t a, uint32_t b, uint32_t b_length);

// From this size on, a file's CRC may be read in pieces by free workers.
constexpr int64_t kCrcShareFrom = 4 << 20;
constexpr int kCrcPieces = 64;

// One file's CRC read in pieces: the worker that reads it offers the pieces
// to free workers (HelpCrc), each of which reads them through a handle of
// its own. The pieces' CRCs are combined in order, so the text is that of
// one pass whoever read them.
struct CrcShare {
  Platform* platform;
  const std::string* path;
  uint32_t size, piece;
  int owner;  // the reading worker
  long pieces;
  long next;    // the next piece to take
  long failed;  // a piece could not be read
  // -1 closed; else how many helpers are in.
  long in = -1;
  uint32_t crc[kCrcPieces];
};
// A free worker's offer: it reads pieces of an open share until none is left.
void HelpCrc(CrcShare& share);

// These read in kCrcChunk pieces and pump window messages before each one.
std::string FileCrcText(Platform& platform, const std::string& path);
// The same over a file already open (null: the open failed), from 0.
std::string OpenedFileCrcText(Platform& platform, Stream* file);
// The same, where a large file's pieces (of `path`, which `file` holds open)
// are offered through `share` to `workers` (null: none); `worker` is the
// caller's.
std::string SharedFileCrcText(Platform& platform, Stream* file, const std::string& path, CrcShare& share,
                              Workers* workers, int worker);
// The package read stream from its position, which is 42, to its end; the
// fields a signer changes count as zero. Up to `padding` zero bytes at the
// end may be a signer's, who pads a package to a multiple of 8 before its
// certificate table: the text is the CRC without as many of them as it takes
// to match `stored`, and *end where the package then ends (the stream's size
// when none are taken off).
std::string PackageCrcText(Platform& platform, Stream& package, int padding, const std::string& stored,
                           int64_t* end);

}  // namespace tessel
