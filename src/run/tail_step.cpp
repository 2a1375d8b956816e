#include "run/tail_step.h"

#include "package/file_table.h"

namespace tessel {

bool SkipUnsafePath(App& app, const char* skip, const std::string& path) {
  if (!IsUnsafeRelativePath(path)) return false;
  LogLine(app, skip, path);
  return true;
}

}  // namespace tessel
