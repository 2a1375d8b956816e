// The stub's own CRC-32 kernel, built for the host against zlib's: the stub
// links it instead of zlib, so apart from this only the Wine tests see it.
// Both of its paths: the fold where the CPU has PCLMULQDQ, and the tables,
// which the kernel's test hook forces. Every length to 300 at every
// alignment in a block covers the fold's threshold (four blocks), the whole
// blocks, the tail after them, the eight-byte body and the byte tail; a few
// MB fed in uneven pieces, from an odd address, cover the running value
// carried between calls.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "package/crc32.h"

namespace tessel {
extern bool crc_fold_allowed;
}

namespace {

// zlib takes and returns the finished value; the kernel, the running one.
uint32_t Zlib(uint32_t running, const unsigned char* p, size_t n) {
  return ~static_cast<uint32_t>(crc32(~running, p, static_cast<uInt>(n)));
}

TEST(StubCrcKernel, MatchesZlibOnBothPaths) {
  std::mt19937 rng(7);
  std::vector<unsigned char> bytes((3 << 20) + 1001);
  for (auto& b : bytes) b = static_cast<unsigned char>(rng());
  for (bool fold : {true, false}) {
    if (fold && !__builtin_cpu_supports("pclmul")) {
      std::printf("this CPU has no PCLMULQDQ: the fold is not tested\n");
      continue;
    }
    tessel::crc_fold_allowed = fold;
    SCOPED_TRACE(fold ? "fold" : "tables");
    for (size_t offset = 0; offset < 16; ++offset)
      for (size_t n = 0; n <= 300; ++n) {
        const unsigned char* p = bytes.data() + offset;
        uint32_t running = static_cast<uint32_t>(rng());
        ASSERT_EQ(tessel::Crc32Update(running, p, n), Zlib(running, p, n)) << "offset " << offset << ", length " << n;
      }
    const unsigned char* p = bytes.data() + 1;
    size_t size = bytes.size() - 1;
    uint32_t running = 0xFFFFFFFFu;
    size_t at = 0;
    for (size_t piece = 1; at < size; piece = piece * 3 + 1) {
      size_t n = std::min(piece % 70001, size - at);
      running = tessel::Crc32Update(running, p + at, n);
      at += n;
    }
    EXPECT_EQ(running, Zlib(0xFFFFFFFFu, p, size));
    EXPECT_EQ(tessel::Crc32(std::string("123456789")), 0xCBF43926u);  // the standard check value
  }
  tessel::crc_fold_allowed = true;
}

}  // namespace
