#include "package/file_table.h"

#include "package/blocks.h"
#include "package/layout.h"
#include "package/strings.h"
#include "platform/name_chars.h"

namespace tessel {

void ParseFileEntry(const std::string& line, FileEntry* entry) {
  FileEntry& e = *entry;
  e.relative_path.clear();
  e.size_text.clear();
  e.crc_text.clear();
  e.block_length = 0;
  size_t p1 = line.find('|');
  // No separator: the relative path and every other field are empty.
  if (p1 == std::string::npos) return;
  size_t p2 = line.find('|', p1 + 1);
  e.relative_path.assign(line, 0, p1);
  // Without a second separator the size is the rest (npos counts as "all").
  e.size_text.assign(line, p1 + 1, p2 - p1 - 1);
  if (p2 != std::string::npos) {
    e.crc_text.assign(line, p2 + 1, 8);
    // A line holds no zero byte, so the decimal ends where the line does.
    if (line.size() > p2 + 9) e.block_length = ParseSignedDecimal(line.c_str() + p2 + 9);
  }
}

void FileTable::StartWalk() {
  bytes.Seek(4);  // after the decoded size
  decoder.reset(new InflateStream(bytes));
  walk.Start(*decoder, length);
}

bool FileTable::NextLine(std::string* line) {
  bool more = walk.Next(line);
  if (!walk.Cut()) return more;
  ReportShortOutput(*platform);
  return false;
}

namespace {

// Takes a decoder's output and keeps only its length.
class ByteCount final : public Stream {
 public:
  int64_t Read(void*, int64_t) override { return -1; }
  int64_t Write(const void*, int64_t count) override {
    bytes += count;
    return count;
  }
  bool Seek(int64_t) override { return true; }
  int64_t Position() override { return bytes; }
  int64_t Size() override { return bytes; }
  bool Truncate() override { return false; }

  int64_t bytes = 0;
};

}  // namespace

void LoadFileTable(Platform& platform, Stream& package, int64_t position, FileTable* table) {
  package.Seek(position);
  int64_t at;
  const int64_t take = SizedBlockExtent(package, &at);
  // Decoded once as a block is (the same limits, reports and pumps) for what
  // it gives; every walk, this first one too, stops there.
  table->platform = &platform;
  table->bytes = BoundedStream(package, at, take);
  ByteCount decoded;
  DecodeBlock(platform, table->bytes, decoded, kSizedBlockLimit);
  table->length = static_cast<uint32_t>(decoded.bytes);
  table->count = 0;
  table->list_length = 0;
  table->StartWalk();
  for (std::string line; table->NextLine(&line);) {
    ++table->count;
    table->list_length += static_cast<uint32_t>(line.size() + 2);
  }
  table->decoder.reset();
  package.Seek(at + take);
}

namespace {

// One part of a relative path, `n` bytes at `p`, that leaves the folder or
// names a device.
bool IsUnsafePart(const char* p, size_t n) {
  // Windows ignores trailing dots and blanks, so "..." and ".. " act like "..".
  size_t bare = n;
  while (bare && (p[bare - 1] == '.' || p[bare - 1] == ' ')) --bare;
  if (bare == 0)
    for (size_t i = 1; i < n; ++i)
      if (p[i] == '.' && p[i - 1] == '.') return true;
  // Windows opens the device for CON, PRN, AUX, NUL, COM1-9 or LPT1-9 in any
  // folder, whatever extension, dots or blanks follow (the superscript digits
  // of code page 1252 count too).
  size_t name = 0;
  while (name < n && p[name] != '.') ++name;
  while (name && p[name - 1] == ' ') --name;
  static const char kDevices[] = "conprnauxnulcomlpt";
  int first = 0, last = 12;
  if (name == 4) {
    unsigned char digit = p[3];
    if (!(static_cast<unsigned>(digit - '1') < 9 || digit == 0xB9 || digit == 0xB2 || digit == 0xB3)) return false;
    first = 12;
    last = 18;
  } else if (name != 3) {
    return false;
  }
  // Letters only, so OR-ing in the lower-case bit folds exactly their case.
  for (int i = first; i < last; i += 3)
    if ((p[0] | 0x20) == kDevices[i] && (p[1] | 0x20) == kDevices[i + 1] && (p[2] | 0x20) == kDevices[i + 2])
      return true;
  return false;
}

}  // namespace

bool IsUnsafeRelativePath(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '\\' || path[0] == '/') return true;
  if (path.find(':') != std::string::npos) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = FindFirstChar(NameCodePage(), path, "\\/", start);
    if (end == std::string::npos) end = path.size();
    if (IsUnsafePart(path.data() + start, end - start)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace tessel
