#include "installer/uninstaller_writer.h"

#include "package/crc32.h"
#include "package/uninstaller_image.h"
#include "run/run_texts.h"

namespace tessel {

namespace {

// The image as the install's package gives it, piece by piece to `sink`;
// false when a piece was refused or the table could not be read again whole
// (its length field would not match the list).
bool WriteImage(App& app, int64_t autorun_position, ImageSink sink, void* context) {
  app.file_table.StartWalk();
  return EmitUninstallerImage(*app.package, app.settings.settings_end, autorun_position, app.file_table,
                               app.file_table.list_length, sink, context) &&
         app.file_table.Whole();
}

bool AddToCrc(void* running, const std::string& piece) {
  uint32_t* crc = static_cast<uint32_t*>(running);
  *crc = Crc32Update(*crc, piece.data(), piece.size());
  return true;
}

bool WriteToStream(void* out, const std::string& piece) { return WriteAll(*static_cast<Stream*>(out), piece); }

// Replaces the whole content of `path` by the image; false when any of it
// could not be written.
bool WriteImageFile(App& app, int64_t autorun_position, const std::string& path) {
  StreamPtr out = app.platform.files.OpenWrite(path);
  if (!out) return false;
  // The file ends where the image ends, also over a longer older one.
  return WriteImage(app, autorun_position, WriteToStream, out.get()) && out->Truncate();
}

}  // namespace

void WriteUninstaller(App& app, int64_t autorun_position) {
  app.Log(kCreateUninstallerLine);
  std::string folder = app.platform.ui.GetText(Control::kFolderEdit);
  std::string target = folder + kUninstallerName;

  Files& files = app.platform.files;
  const char* outcome;
  if (files.FileExists(target)) {
    std::string existing = FileCrcText(app.platform, target);
    if (app.Ended()) return;
    uint32_t wanted = 0xFFFFFFFFu;
    WriteImage(app, autorun_position, AddToCrc, &wanted);
    if (existing == CrcText(~wanted)) {
      outcome = kUninstallerKept;
    } else {
      uint32_t attributes = 0;
      if (files.GetAttributes(target, &attributes) && (attributes & kAttrReadOnly))
        files.SetAttributes(target, kAttrNormal);
      outcome = WriteImageFile(app, autorun_position, target) ? kUninstallerOverwritten : kFailed;
    }
  } else {
    outcome = WriteImageFile(app, autorun_position, target) ? kUninstallerCreated : kFailed;
  }
  LogLine(app, "", folder + kUninstallerName, outcome);

  app.file_table.decoder.reset();
  app.file_table.count = 0;
  app.platform.ui.SetText(Control::kSetupButton, kExitCaption);
}

}  // namespace tessel
