// The stub's CRC-32 kernel: slicing by 8 over eight 256-entry tables (8 KB,
// built on first use), three to four times the speed of one table, which
// shows on every install, re-install and uninstall. On the heap: the stub's
// zeroed data takes room in the file. Where the CPU has PCLMULQDQ, the whole
// 32-byte pairs of blocks of a piece are folded by carry-less multiplication
// first, in two lanes: 11.1 GB/s against 5.7 with one lane and 2.1 with the
// tables under Wine (bench/crc_probe.cpp).
#include <cstring>

#include "package/crc32.h"

namespace tessel {

#ifdef TESSEL_CRC_KERNEL_TEST
bool crc_fold_allowed = true;  // the kernel's test clears it to reach the tables on any CPU
#define TESSEL_CRC_FOLD_ALLOWED crc_fold_allowed
#else
#define TESSEL_CRC_FOLD_ALLOWED true
#endif

// The stub is built for the 486, where the compiler knows no XMM registers
// and so keeps nothing in them; the host's compiler does.
#ifdef __SSE__
#define TESSEL_XMM_CLOBBERS "xmm0", "xmm1", "xmm2", "xmm3", "xmm4",
#else
#define TESSEL_XMM_CLOBBERS
#endif

namespace {

// Folding a 16-byte block over the one 32 bytes on: its low half (the
// earlier bytes) times x^(256+32), its high half times x^(256-32), each
// modulo the polynomial, bits reflected and moved up by one (33 bits).
const uint32_t kFold[4] = {0xF1DA05AA, 0, 0x5A546366, 1};

}  // namespace

uint32_t Crc32Update(uint32_t running, const void* data, size_t length) {
  // table[k * 256 + n]: the CRC step of byte n followed by k zero bytes;
  // table[8 * 256]: the CPU's feature bits (CPUID 1, ECX), asked once.
  // Built whole before it is published: the file loops' workers may come
  // here at once (two may each build one; the same tables).
  static uint32_t* shared;
  uint32_t* table = __atomic_load_n(&shared, __ATOMIC_ACQUIRE);
  if (!table) {
    table = new uint32_t[8 * 256 + 1];
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    for (uint32_t n = 256; n < 8 * 256; ++n) table[n] = (table[n - 256] >> 8) ^ table[table[n - 256] & 0xFF];
    uint32_t eax = 1, ebx, edx;
    __asm__("cpuid" : "+a"(eax), "=b"(ebx), "=c"(table[8 * 256]), "=d"(edx));
    __atomic_store_n(&shared, table, __ATOMIC_RELEASE);
  }
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // Four blocks at least: the 32 folded bytes come back through here.
  if (length >= 64 && TESSEL_CRC_FOLD_ALLOWED && (table[8 * 256] & 2)) {  // PCLMULQDQ
    // Two 16-byte lanes, each block folded over the one 32 bytes on, so that
    // one multiplication need not wait for the one before (twice the speed
    // of one lane). As a message, the two lanes have the remainder of the
    // running value followed by the pairs of blocks, so their CRC from 0 is
    // the running value after them. In assembly, not through a
    // target("pclmul") function: that costs a call, a frame and a realigned
    // stack, 48 bytes more.
    unsigned char state[32];
    size_t whole = length & ~size_t{31};
    __asm__(
        "movd %[running], %%xmm0\n\t"
        "movups (%[p]), %%xmm1\n\t"
        "xorps %%xmm1, %%xmm0\n\t"
        "movups 16(%[p]), %%xmm1\n\t"
        "movups %[fold], %%xmm2\n"
        "1:\n\t"
        "add $32, %[p]\n\t"
        "sub $32, %[whole]\n\t"
        "jz 2f\n\t"
        "movaps %%xmm0, %%xmm3\n\t"
        "movaps %%xmm1, %%xmm4\n\t"
        "pclmulqdq $0x00, %%xmm2, %%xmm0\n\t"
        "pclmulqdq $0x00, %%xmm2, %%xmm1\n\t"
        "pclmulqdq $0x11, %%xmm2, %%xmm3\n\t"
        "pclmulqdq $0x11, %%xmm2, %%xmm4\n\t"
        "xorps %%xmm3, %%xmm0\n\t"
        "xorps %%xmm4, %%xmm1\n\t"
        "movups (%[p]), %%xmm3\n\t"
        "movups 16(%[p]), %%xmm4\n\t"
        "xorps %%xmm3, %%xmm0\n\t"
        "xorps %%xmm4, %%xmm1\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "movups %%xmm0, %[state]\n\t"
        "movups %%xmm1, 16+%[state]"
        : [p] "+r"(p), [whole] "+r"(whole), [state] "=m"(state)
        : [running] "r"(running), [fold] "m"(kFold)
        : TESSEL_XMM_CLOBBERS "cc", "memory");  // it reads the blocks
    running = Crc32Update(0, state, 32);
    length &= 31;
  }
  // Through an end pointer: the tail needs no length, and the stub's code
  // one register spill less.
  const unsigned char* end = p + length;
  for (; end - p >= 8; p += 8) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + 4, 4);
    a ^= running;
    running = table[7 * 256 + (a & 0xFF)] ^ table[6 * 256 + (a >> 8 & 0xFF)] ^ table[5 * 256 + (a >> 16 & 0xFF)] ^
              table[4 * 256 + (a >> 24)] ^ table[3 * 256 + (b & 0xFF)] ^ table[2 * 256 + (b >> 8 & 0xFF)] ^
              table[256 + (b >> 16 & 0xFF)] ^ table[b >> 24];
  }
  while (p != end) running = table[(running ^ *p++) & 0xFF] ^ (running >> 8);
  return running;
}

}  // namespace tessel
