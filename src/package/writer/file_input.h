// The writer's file input: one packaged file, from memory or from a host
// file, turned into its stored block and its file table line.
#pragma once
#include <cstdint>
#include <string>

#include "package/writer.h"

namespace tessel::writer {

// The C library's text for the last error (errno).
std::string ErrnoText();
// The size `file` will have: its data, or the host file's size (0 when
// that cannot be asked).
uint64_t ExpectedSize(const PackageFile& file);

struct FileBlock {
  std::string block;  // as stored in the data area
  std::string line;   // its file table line
  uint64_t size = 0;  // bytes of the file
  std::string error;  // empty unless the file could not be made a block
};

// Reads, compresses and lists `file`, with the recipe's overrides.
void MakeFileBlock(const PackageFile& file, FileBlock* out);

// A host file that would be compressed in pieces is read a piece at a time
// instead (the same pieces), so it is never in memory whole.
bool Streamed(const PackageFile& file, uint64_t size);
// Reads `size` bytes at `offset` of the host file `path` into `data`.
bool ReadPiece(const std::string& path, uint64_t offset, size_t size, std::string* data, std::string* error);
// The file table line: path, size, CRC text and block length.
std::string FileLine(const PackageFile& file, uint64_t size, uint32_t crc, uint64_t block_length);

}  // namespace tessel::writer
