/*
 * Supplies the steps EmitUninstallerImage strings together: appending a range of the package,
 * rewriting the header in place and passing a gathered piece to a sink. BuildUninstallerImage runs
 * that template with lines from a vector and a sink that appends to one string. The header has to
 * be rewritten while the first piece still holds the start of the image, before HandOn empties it.
 */
#include "package/uninstaller_image.h"

#include "package/layout.h"
#include "package/package_view.h"

namespace tessel {

void AppendPackageBytes(Stream& package, int64_t from, int64_t to, std::string* image) {
  if (to <= from || !package.Seek(from)) return;
  size_t at = image->size();
  image->resize(at + static_cast<size_t>(to - from));
  int64_t got = package.Read(&(*image)[at], to - from);
  // Cut back to what was read, so a short package leaves no zero filler.
  image->resize(at + static_cast<size_t>(got < 0 ? 0 : got));
}

void MakeUninstallerHeader(std::string& image) {
  constexpr uint8_t kUninstallerHeaderByte = 0x01;
  constexpr int64_t kUninstallerHeaderBytes = 6;  // unpacked size, View flag, uninstaller flag
  if (image.size() >= static_cast<size_t>(kSigningFieldsEnd)) ClearSigningFields(&image[0], 0);
  if (image.size() >= static_cast<size_t>(kCrcCoveredFrom)) {
    image.replace(kUnpackedSizeOffset, kUninstallerHeaderBytes, kUninstallerHeaderBytes,
                  static_cast<char>(kUninstallerHeaderByte));
    image.replace(kCrcTextOffset, kCrcTextLength, kUninstallerMarker, kCrcTextLength);
  }
}

bool HandOn(std::string& image, ImageSink sink, void* context) {
  bool ok = sink(context, image);
  image.clear();
  return ok;
}

namespace {

class ListInMemory {
 public:
  explicit ListInMemory(const std::vector<std::string>& lines) : lines_(lines) {}
  bool NextLine(std::string* line) {
    if (next_ == lines_.size()) return false;
    *line = lines_[next_++];
    return true;
  }

 private:
  const std::vector<std::string>& lines_;
  size_t next_ = 0;
};

bool AppendTo(void* context, const std::string& piece) {
  *static_cast<std::string*>(context) += piece;
  return true;
}

}  // namespace

std::string BuildUninstallerImage(Stream& package, int64_t settings_end, int64_t autorun_position,
                                  const std::vector<std::string>& file_table) {
  uint32_t list_length = 0;
  // The length goes out before the lines, so it is added up first; the 2 is each line's CR LF, so
  // "ab" and "c" give 4 + 3 = 7.
  for (const std::string& line : file_table) list_length += static_cast<uint32_t>(line.size() + 2);
  ListInMemory lines(file_table);
  std::string image;
  EmitUninstallerImage(package, settings_end, autorun_position, lines, list_length, AppendTo, &image);
  return image;
}

}  // namespace tessel
