#include "installer/folder_chain.h"

namespace tessel {

namespace {

// Creates `prefix` (the path up to and including a backslash, or the whole
// path) when it is not a folder yet. The platform is asked without the
// trailing backslash, which both backends take as the same folder.
bool EnsureFolder(App& app, const std::string& prefix) {
  std::string folder = prefix;
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  Files& files = app.platform.files;
  if (files.FolderExists(folder) || files.CreateFolder(folder)) return true;
  app.FatalError(prefix);
  return false;
}

}  // namespace

bool MakeFolderChain(App& app, const std::string& folder) {
  // A folder that is there has every folder above it: the files of a folder
  // already made ask once, not once per level.
  if (app.platform.files.FolderExists(folder)) return true;
  for (size_t i = 3; i < folder.size(); ++i) {
    if (folder[i] == '\\' && !EnsureFolder(app, folder.substr(0, i + 1))) return false;
  }
  // A bare drive root is never created; the run reports a missing one itself.
  return folder.size() <= 3 || EnsureFolder(app, folder);
}

}  // namespace tessel
