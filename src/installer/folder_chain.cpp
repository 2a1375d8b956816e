#include "installer/folder_chain.h"

#include "package/strings.h"
#include "platform/name_chars.h"

namespace tessel {

namespace {

// Creates `prefix` (the path up to and including a backslash, or the whole
// path) when it is not a folder yet. The platform is asked without the
// trailing backslash, which both backends take as the same folder.
// Within a file loop the first folder made waits for the entries out at its
// place, and a failure is reported after every entry out.
bool EnsureFolder(App& app, const std::string& prefix, FileLoop* loop, bool* first) {
  std::string folder = prefix;
  if (folder.size() > 3 && EndsWith(folder, '\\')) folder.pop_back();
  Files& files = app.platform.files;
  if (files.FolderExists(folder)) return true;
  if (loop && *first && !loop->ReportEntriesAt(prefix)) return false;
  *first = false;
  if (files.CreateFolder(folder)) return true;
  if (!loop || loop->Drain()) app.FatalError(prefix);
  return false;
}

}  // namespace

bool MakeFolderChain(App& app, const std::string& folder, FileLoop* loop) {
  // A folder that is there has every folder above it: the files of a folder
  // already made ask once, not once per level.
  if (app.platform.files.FolderExists(folder)) return true;
  bool first = true;
  // By characters: in 950 "成功" ends in the byte 5C, and a cut there would
  // make a folder "成".
  const unsigned codepage = NameCodePage();
  for (size_t i = 0; i < folder.size(); i = CharEnd(codepage, folder, i)) {
    if (i >= 3 && folder[i] == '\\' && !EnsureFolder(app, folder.substr(0, i + 1), loop, &first)) return false;
  }
  // A bare drive root is never created; the run reports a missing one itself.
  return folder.size() <= 3 || EnsureFolder(app, folder, loop, &first);
}

}  // namespace tessel
