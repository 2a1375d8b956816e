// The host tools' CRC-32 kernel: zlib's, which is several times faster than a
// plain table and gives the same values.
#include <zlib.h>

#include "package/crc32.h"

namespace tessel {

uint32_t Crc32Update(uint32_t running, const void* data, size_t length) {
  // zlib takes and returns the finished value; ours is the running register.
  uLong crc = ~running;
  const Bytef* p = static_cast<const Bytef*>(data);
  while (length) {
    uInt piece = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
    crc = crc32(crc, p, piece);
    p += piece;
    length -= piece;
  }
  return ~static_cast<uint32_t>(crc);
}

}  // namespace tessel
