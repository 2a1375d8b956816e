// The stub's CRC-32 kernel: one 256-entry table, built on first use (1 KB
// instead of zlib's 8 KB). On the heap: the stub's zeroed data takes room in
// the file.
#include "package/crc32.h"

namespace tessel {

uint32_t Crc32Update(uint32_t running, const void* data, size_t length) {
  static uint32_t* table;
  if (!table) {
    table = new uint32_t[256];
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (length--) running = table[(running ^ *p++) & 0xFF] ^ (running >> 8);
  return running;
}

}  // namespace tessel
