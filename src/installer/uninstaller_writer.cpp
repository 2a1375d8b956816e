#include "installer/uninstaller_writer.h"

#include "package/crc32.h"
#include "package/layout.h"

namespace tessel {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kCreateLine = "create uninstall app\r\n";
constexpr const char* kCreated = " created\r\n";
constexpr const char* kOverwrite = " crc is not same,overwrite\r\n";
constexpr const char* kSkip = " crc is same,skip write\r\n";
constexpr uint8_t kUninstallerHeaderByte = 0x01;
constexpr int64_t kUninstallerHeaderBytes = 6;  // unpacked size, View flag, uninstaller flag

// Appends the package's bytes [from, to) to `image`; a package that ends
// early gives what is there.
void AppendPackageBytes(Stream& package, int64_t from, int64_t to, std::string* image) {
  if (to <= from || !package.Seek(from)) return;
  size_t at = image->size();
  image->resize(at + static_cast<size_t>(to - from));
  int64_t got = package.Read(&(*image)[at], to - from);
  image->resize(at + static_cast<size_t>(got < 0 ? 0 : got));
}

// Replaces the whole content of `path` by `image`; false when any of it
// could not be written.
bool WriteImage(Files& files, const std::string& path, const std::string& image) {
  StreamPtr out = files.OpenWrite(path);
  if (!out) return false;
  // The file ends where the image ends, also over a longer older one.
  return WriteAll(*out, image) && out->Truncate();
}

}  // namespace

std::string BuildUninstallerImage(App& app, int64_t autorun_position,
                                  const std::vector<std::string>& file_table) {
  Stream& package = *app.package;
  std::string image;
  AppendPackageBytes(package, 0, app.settings.settings_end, &image);

  std::string list;
  for (const std::string& entry : file_table) list += entry + kCrLf;
  AppendU32(image, static_cast<uint32_t>(list.size()));
  image += list;
  { std::string released = std::move(list); }  // frees it (a swap costs the stub 300 bytes)

  AppendPackageBytes(package, autorun_position, package.Size(), &image);

  if (image.size() >= static_cast<size_t>(kCrcCoveredFrom)) {
    image.replace(kUnpackedSizeOffset, kUninstallerHeaderBytes, kUninstallerHeaderBytes,
                  static_cast<char>(kUninstallerHeaderByte));
    image.replace(kCrcTextOffset, kCrcTextLength, kUninstallerMarker, kCrcTextLength);
  }
  return image;
}

void WriteUninstaller(App& app, int64_t autorun_position) {
  app.Log(kCreateLine);
  std::string folder = app.platform.ui.GetText(Control::kFolderEdit);
  MemoryStream image(BuildUninstallerImage(app, autorun_position, app.file_table));
  std::string target = folder + kUninstallerName;

  Files& files = app.platform.files;
  const char* outcome;
  if (files.FileExists(target)) {
    std::string existing = FileCrcText(app.platform, target);
    if (app.Ended()) return;
    std::string wanted = StreamCrcText(app.platform, image);
    if (app.Ended()) return;
    if (existing == wanted) {
      outcome = kSkip;
    } else {
      uint32_t attributes = 0;
      if (files.GetAttributes(target, &attributes) && (attributes & kAttrReadOnly))
        files.SetAttributes(target, kAttrNormal);
      outcome = WriteImage(files, target, image.Bytes()) ? kOverwrite : kFailed;
    }
  } else {
    outcome = WriteImage(files, target, image.Bytes()) ? kCreated : kFailed;
  }
  app.Log(folder + kUninstallerName + outcome);

  { std::string released = std::move(image.Bytes()); }
  std::vector<std::string>().swap(app.file_table);
  app.platform.ui.SetText(Control::kSetupButton, kExitCaption);
}

}  // namespace tessel
