#include "installer/folder_chain.h"

#include "package/strings.h"
#include "platform/name_chars.h"

namespace tessel {

namespace {

struct Chain {
  App& app;
  FileLoop* loop;
  bool first;  // no folder made yet: the next one waits for the entries at its place
  bool made;   // the level before was made just now, so this one is not there
};

// Creates `prefix` (the path up to and including a backslash, or the whole
// path) when it is not a folder yet. The platform is asked without the
// trailing backslash, which both backends take as the same folder.
// Within a file loop the first folder made waits for the entries out at its
// place, and a failure is reported after every entry out.
bool EnsureFolder(Chain& c, const std::string& prefix) {
  std::string folder = prefix;
  if (folder.size() > 3 && EndsWith(folder, '\\')) folder.pop_back();
  Files& files = c.app.platform.files;
  // Under Wine a missing level costs a walk of every level above it.
  if (!c.made && files.FolderExists(folder)) return true;
  if (c.loop && c.first && !c.loop->ReportEntriesAt(prefix)) return false;
  c.first = false;
  c.made = files.CreateFolder(folder);
  // Made by someone else after the level above: there all the same.
  if (c.made || files.FolderExists(folder)) return true;
  if (!c.loop || c.loop->Drain()) c.app.FatalError(prefix);
  return false;
}

}  // namespace

bool MakeFolderChain(App& app, const std::string& folder, FileLoop* loop) {
  Files& files = app.platform.files;
  // A folder that is there has every folder above it: the files of a folder
  // already made ask once, not once per level.
  if (files.FolderExists(folder)) {
    if (loop) loop->folder_seen = folder;
    return true;
  }
  // By characters: in 950 "成功" ends in the byte 5C, and a cut there would
  // make a folder "成".
  const unsigned codepage = NameCodePage();
  // The deepest level this folder shares, byte for byte, with the one the
  // loop saw last is asked once: if it is still a folder, the levels above
  // it are too. Gone or a file by now, every level is asked as before.
  size_t from = 0;
  if (loop) {
    const std::string& seen = loop->folder_seen;
    size_t same = 0, shared = 0;
    while (same < seen.size() && same < folder.size() && seen[same] == folder[same]) ++same;
    for (size_t i = 0; i < same; i = CharEnd(codepage, folder, i))
      if (i >= 3 && folder[i] == '\\') shared = i;
    if (shared && files.FolderExists(folder.substr(0, shared))) from = shared + 1;
  }
  Chain c{app, loop, true, false};
  for (size_t i = from; i < folder.size(); i = CharEnd(codepage, folder, i)) {
    if (i >= 3 && folder[i] == '\\' && !EnsureFolder(c, folder.substr(0, i + 1))) return false;
  }
  // A bare drive root is never created; the run reports a missing one itself.
  if (folder.size() > 3 && !LastCharIs(codepage, folder, '\\') && !EnsureFolder(c, folder)) return false;
  if (loop) loop->folder_seen = folder;
  return true;
}

}  // namespace tessel
