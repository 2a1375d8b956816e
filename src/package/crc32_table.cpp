// The stub's CRC-32 kernel: slicing by 8 over eight 256-entry tables (8 KB,
// built on first use), three to four times the speed of one table, which
// shows on every install, re-install and uninstall. On the heap: the stub's
// zeroed data takes room in the file.
#include <cstring>

#include "package/crc32.h"

namespace tessel {

uint32_t Crc32Update(uint32_t running, const void* data, size_t length) {
  // table[k * 256 + n]: the CRC step of byte n followed by k zero bytes.
  static uint32_t* table;
  if (!table) {
    table = new uint32_t[8 * 256];
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    for (uint32_t n = 256; n < 8 * 256; ++n) table[n] = (table[n - 256] >> 8) ^ table[table[n - 256] & 0xFF];
  }
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (; length >= 8; length -= 8, p += 8) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + 4, 4);
    a ^= running;
    running = table[7 * 256 + (a & 0xFF)] ^ table[6 * 256 + (a >> 8 & 0xFF)] ^ table[5 * 256 + (a >> 16 & 0xFF)] ^
              table[4 * 256 + (a >> 24)] ^ table[3 * 256 + (b & 0xFF)] ^ table[2 * 256 + (b >> 8 & 0xFF)] ^
              table[256 + (b >> 16 & 0xFF)] ^ table[b >> 24];
  }
  while (length--) running = table[(running ^ *p++) & 0xFF] ^ (running >> 8);
  return running;
}

}  // namespace tessel
