#include "package/file_table.h"

#include "package/blocks.h"
#include "package/strings.h"

namespace tessel {

FileEntry ParseFileEntry(const std::string& line) {
  FileEntry e;
  size_t p1 = line.find('|');
  if (p1 == std::string::npos) {
    // No separator: the relative path and every other field are empty.
    return e;
  }
  e.relative_path = line.substr(0, p1);
  std::string rest = line.substr(p1 + 1);
  size_t p2 = rest.find('|');
  std::string third;
  if (p2 == std::string::npos) {
    e.size_text = rest;
  } else {
    e.size_text = rest.substr(0, p2);
    third = rest.substr(p2 + 1);
  }
  e.crc_text = third.substr(0, third.size() < 8 ? third.size() : 8);
  e.block_length = third.size() > 8 ? ParseSignedDecimal(third.substr(8)) : 0;
  return e;
}

std::vector<std::string> LoadFileTable(Platform& platform, Stream& package, int64_t position) {
  package.Seek(position);
  std::unique_ptr<MemoryStream> text = ReadSizedBlock(platform, package);
  return SplitLines(text->Bytes());
}

bool IsUnsafeRelativePath(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '\\' || path[0] == '/') return true;
  if (path.find(':') != std::string::npos) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    // Windows ignores trailing dots and blanks, so ". ." and "..." act like "..".
    std::string bare = part;
    while (!bare.empty() && (bare.back() == ' ' || bare.back() == '.')) bare.pop_back();
    if (bare.empty() && part.find("..") != std::string::npos) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace tessel
