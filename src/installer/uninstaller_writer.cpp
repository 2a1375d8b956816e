#include "installer/uninstaller_writer.h"

#include "package/crc32.h"
#include "package/uninstaller_image.h"

namespace tessel {

namespace {

// Replaces the whole content of `path` by `image`; false when any of it
// could not be written.
bool WriteImage(Files& files, const std::string& path, const std::string& image) {
  StreamPtr out = files.OpenWrite(path);
  if (!out) return false;
  // The file ends where the image ends, also over a longer older one.
  return WriteAll(*out, image) && out->Truncate();
}

}  // namespace

void WriteUninstaller(App& app, int64_t autorun_position) {
  app.Log(kCreateUninstallerLine);
  std::string folder = app.platform.ui.GetText(Control::kFolderEdit);
  MemoryStream image(
      BuildUninstallerImage(*app.package, app.settings.settings_end, autorun_position, app.file_table));
  std::string target = folder + kUninstallerName;

  Files& files = app.platform.files;
  const char* outcome;
  if (files.FileExists(target)) {
    std::string existing = FileCrcText(app.platform, target);
    if (app.Ended()) return;
    std::string wanted = StreamCrcText(app.platform, image);
    if (app.Ended()) return;
    if (existing == wanted) {
      outcome = kUninstallerKept;
    } else {
      uint32_t attributes = 0;
      if (files.GetAttributes(target, &attributes) && (attributes & kAttrReadOnly))
        files.SetAttributes(target, kAttrNormal);
      outcome = WriteImage(files, target, image.Bytes()) ? kUninstallerOverwritten : kFailed;
    }
  } else {
    outcome = WriteImage(files, target, image.Bytes()) ? kUninstallerCreated : kFailed;
  }
  LogLine(app, "", folder + kUninstallerName, outcome);

  { std::string released = std::move(image.Bytes()); }
  std::vector<std::string>().swap(app.file_table);
  app.platform.ui.SetText(Control::kSetupButton, kExitCaption);
}

}  // namespace tessel
