// The file table: one entry per packaged file, "path|size|CRCTEXTblocklength".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "package/strings.h"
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
// The file table's text, held once; walks read its lines in place, so no
// entry costs more than its own bytes. One walk at a time: StartWalk begins
// one, NextLine gives its lines by the line rule of SplitLines.
struct FileTable {
  std::unique_ptr<MemoryStream> text;  // null until loaded
  int count = 0;             // its lines
  uint32_t list_length = 0;  // its lines, each followed by CR LF, in bytes
  LineReader walk;

  void StartWalk();  // only once loaded
  bool NextLine(std::string* line) { return walk.Next(line); }
};

// Reads the sized block at `position` (the file table position) of the
// package read stream and counts its lines; leaves the package position at
// the data area start. The platform pumps messages and takes the status text.
void LoadFileTable(Platform& platform, Stream& package, int64_t position, FileTable* table);

// A relative path that would leave its folder or name no file of it: empty
// parts aside, absolute, rooted, a drive, a ".." part, or a part that is a
// device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case and with any
// extension). The one check for every path a package or an uninstaller
// names: file table, file list, shortcut and group names, extra files.
bool IsUnsafeRelativePath(const std::string& relative_path);

}  // namespace tessel
