#include "platform/files.h"
#include "platform/registry.h"

namespace tessel {

const char* const kRegRootNames[4] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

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
