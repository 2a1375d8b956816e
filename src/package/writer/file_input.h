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

}  // namespace tessel::writer
