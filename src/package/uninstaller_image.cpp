#include "package/uninstaller_image.h"

namespace tessel {

void AppendPackageBytes(Stream& package, int64_t from, int64_t to, std::string* image) {
  if (to <= from || !package.Seek(from)) return;
  size_t at = image->size();
  image->resize(at + static_cast<size_t>(to - from));
  int64_t got = package.Read(&(*image)[at], to - from);
  image->resize(at + static_cast<size_t>(got < 0 ? 0 : got));
}

}  // namespace tessel
