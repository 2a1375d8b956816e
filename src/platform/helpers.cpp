/*
 * Answers existence questions through each backend's own calls.
 */
#include "platform/files.h"
#include "platform/registry.h"

namespace tessel {

bool Files::FileExists(const std::string& path) {
  uint32_t a;
  // The order matters: a has no value unless GetAttributes succeeded.
  return GetAttributes(path, &a) && !(a & kAttrDirectory);
}

bool Files::FolderExists(const std::string& path) {
  uint32_t a;
  return GetAttributes(path, &a) && (a & kAttrDirectory);
}

bool Registry::HasSubkey(RegRoot root, const std::string& parent, const std::string& name) {
  // An empty parent adds no leading backslash.
  RegKey k = OpenRead(root, parent.empty() ? name : parent + "\\" + name);
  if (!k) return false;
  Close(k);
  return true;
}

}  // namespace tessel
