// The file table: one entry per packaged file, "path|size|CRCTEXTblocklength".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tessel {

struct FileEntry {
  std::string relative_path;
  std::string size_text;
  std::string crc_text;
  int64_t block_length = 0;  // may be negative or absurd in a damaged package
};

// Only the first two "|" separate fields; the CRC text is the first 8
// characters of the third field and the block length the decimal after them.
FileEntry ParseFileEntry(const std::string& line);
// Reads the sized block at `position` (the file table position) of the
// package read stream and splits it into lines; leaves the package position at
// the data area start. The platform pumps messages and takes the status text.
std::vector<std::string> LoadFileTable(Platform& platform, Stream& package, int64_t position);
// A relative path that would leave its folder: absolute, rooted, a drive, or a
// ".." part.
bool IsUnsafeRelativePath(const std::string& relative_path);

}  // namespace tessel
