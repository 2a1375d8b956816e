// The file table: the sized block at the file table position decoded and
// split into lines (LoadFileTable), each line split into its fields
// (ParseFileEntry) and its path judged; and the splitter on the raw bytes,
// so that the parser is reached without a valid zlib stream too.
// Input: the package bytes from the file table position on.
#include "fuzz_support.h"
#include "package/file_table.h"
#include "package/strings.h"
#include "support/table_lines.h"

using namespace tessel;

namespace {
void ParseAll(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    FileEntry e = ParseFileEntry(line);
    IsUnsafeRelativePath(e.relative_path);
    if (e.crc_text.size() > 8) __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Machine machine;
  static SimPlatform& sim = machine.sim();
  std::string input = fuzz::Input(data, size);
  MemoryStream package(input);
  ParseAll(LoadTableLines(sim.platform(), package, 0));
  // LoadFileTable leaves the package after the sized block, never beyond it.
  if (package.Position() > static_cast<int64_t>(input.size())) __builtin_trap();
  ParseAll(SplitLines(input));
  return 0;
}
