// The stub's own CRC-32 kernel (slicing by eight), built for the host against
// zlib's: the stub links it instead of zlib, so apart from this only the Wine
// tests see it. Every length up to a few words, at every alignment, covers
// the eight-byte body, the byte tail and their meeting point; a large buffer
// fed in uneven pieces covers the running value carried between calls.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "package/crc32.h"

namespace {

uint32_t Zlib(const unsigned char* p, size_t n) {
  return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}

std::vector<unsigned char> RandomBytes(size_t n) {
  std::mt19937 rng(7);
  std::vector<unsigned char> bytes(n);
  for (auto& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

TEST(StubCrcKernel, EveryShortLengthAtEveryAlignment) {
  std::vector<unsigned char> bytes = RandomBytes(128);
  for (size_t offset = 0; offset < 8; ++offset)
    for (size_t n = 0; n <= 40; ++n)
      EXPECT_EQ(~tessel::Crc32Update(0xFFFFFFFFu, bytes.data() + offset, n), Zlib(bytes.data() + offset, n))
          << "offset " << offset << ", length " << n;
}

TEST(StubCrcKernel, RunningValueCarriesAcrossUnevenPieces) {
  std::vector<unsigned char> bytes = RandomBytes(1 << 20);
  uint32_t running = 0xFFFFFFFFu;
  size_t at = 0;
  for (size_t piece = 1; at < bytes.size(); piece = piece * 3 + 1) {
    size_t n = std::min(piece % 70001, bytes.size() - at);
    running = tessel::Crc32Update(running, bytes.data() + at, n);
    at += n;
  }
  EXPECT_EQ(~running, Zlib(bytes.data(), bytes.size()));
  EXPECT_EQ(tessel::Crc32(std::string("123456789")), 0xCBF43926u);  // the standard check value
}

}  // namespace
