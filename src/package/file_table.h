// The file table: one entry per packaged file, "path|size|CRCTEXTblocklength".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "package/inflate.h"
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
// Into an entry that is there (the file loops' slots): no entry is made and
// moved in for each line.
void ParseFileEntry(const std::string& line, FileEntry* entry);
inline FileEntry ParseFileEntry(const std::string& line) {
  FileEntry e;
  ParseFileEntry(line, &e);
  return e;
}
// The file table, held as it is stored: each walk decodes its block again
// from the package, so no walk holds more than the decoder and one line,
// however many entries there are. One walk at a time: StartWalk begins one,
// NextLine gives its lines by the line rule of SplitLines. The walk keeps its
// own place in the package, so the package may be read and moved between
// two lines.
struct FileTable {
  // Set by LoadFileTable (no initialisers: the stub pays for each in App's).
  Platform* platform;
  uint32_t length;           // what the block decodes to: every walk's limit
  int count = 0;             // its lines
  uint32_t list_length = 0;  // its lines, each followed by CR LF, in bytes
  BoundedStream bytes;  // the sized block's bytes in the package
  std::unique_ptr<InflateStream> decoder;
  LineReader walk;

  void StartWalk();  // only once loaded
  // False after the last line. The table's length is what loading decoded,
  // so a later walk ends short only where a read of the package failed: it
  // then drops the line it was in, and sets the status text as a block that
  // decodes short does.
  bool NextLine(std::string* line);
  // The last walk gave every line.
  bool Whole() const { return !walk.Cut(); }
};

// Finds the sized block at `position` (the file table position) of the
// package read stream, decodes it once to count its lines and what it
// decodes to (a block that decodes short sets the status text), and leaves
// the package position at the data area start.
void LoadFileTable(Platform& platform, Stream& package, int64_t position, FileTable* table);

// A relative path that would leave its folder or name no file of it: empty
// parts aside, absolute, rooted, a drive, a ".." part, or a part that is a
// device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case and with any
// extension). The one check for every path a package or an uninstaller
// names: file table, file list, shortcut and group names, extra files.
bool IsUnsafeRelativePath(const std::string& relative_path);

}  // namespace tessel
