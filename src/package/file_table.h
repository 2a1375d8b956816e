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
// A relative path that would leave its folder or name no file of it: empty
// parts aside, absolute, rooted, a drive, a ".." part, or a part that is a
// device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case and with any
// extension). The one check for every path a package or an uninstaller
// names: file table, file list, shortcut and group names, extra files.
bool IsUnsafeRelativePath(const std::string& relative_path);

}  // namespace tessel
