#include "package/package_view.h"

namespace tessel {

int64_t PackageEnd(Stream& file) {
  uint32_t entry[2] = {0, 0};  // offset, size: little-endian, as the stub's machine
  file.Seek(kSecurityEntryOffset);
  file.Read(entry, sizeof entry);
  int64_t size = file.Size();
  // 32 bits are enough: the entry cannot name anything past 4 GiB.
  return entry[1] && entry[0] + entry[1] == static_cast<uint32_t>(size) ? entry[0] : size;
}

}  // namespace tessel
