// The file table's lines, walked once, for tests that compare them.
#pragma once
#include <string>
#include <vector>

#include "package/file_table.h"

namespace tessel {

inline std::vector<std::string> TableLines(FileTable& table) {
  std::vector<std::string> lines;
  table.StartWalk();
  for (std::string line; table.NextLine(&line);) lines.push_back(line);
  return lines;
}

// Loads the table at `position` and gives its lines.
inline std::vector<std::string> LoadTableLines(Platform& platform, Stream& package, int64_t position) {
  FileTable table;
  LoadFileTable(platform, package, position, &table);
  return TableLines(table);
}

}  // namespace tessel
