// Two parts' CRCs combined must be the CRC of the whole, wherever the split
// falls, and so must many pieces combined in order.
#include <gtest/gtest.h>

#include <string>

#include "package/crc32.h"

namespace tessel {
namespace {

// The generator starts from the same fixed seed on each call, so a size always gives the same
// bytes and a failure repeats.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return s;
}

TEST(Crc32Combine, PartsCombineToOnePass) {
  struct Case {
    size_t size, split;
  } cases[] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {77, 0}, {77, 31}, {77, 77}, {65536, 65535}, {131072, 65536},
               {200001, 99999}, {262144, 1}};
  for (const Case& c : cases) {
    const std::string all = Bytes(c.size);
    // A split equal to the size is valid for substr and leaves `b` empty, so {77, 77} combines
    // with a length of 0.
    const std::string a = all.substr(0, c.split), b = all.substr(c.split);
    EXPECT_EQ(Crc32Combine(Crc32(a), Crc32(b), b.size()), Crc32(all)) << c.size << " at " << c.split;
  }
}

TEST(Crc32Combine, ManyPiecesInOrder) {
  const std::string all = Bytes(1000003);
  for (size_t piece : {1u, 7u, 4096u, 65536u, 333334u, 1000003u}) {
    // One-byte pieces run over the first 5000 bytes only: 4999 combines instead of 1000002.
    if (piece == 1 && all.size() > 5000) {
      const std::string some = all.substr(0, 5000);
      uint32_t crc = Crc32(some.substr(0, 1));
      for (size_t at = 1; at < some.size(); ++at) crc = Crc32Combine(crc, Crc32(some.substr(at, 1)), 1);
      EXPECT_EQ(crc, Crc32(some));
      continue;
    }
    uint32_t crc = Crc32(all.substr(0, piece));
    for (size_t at = piece; at < all.size(); at += piece) {
      const std::string p = all.substr(at, piece);
      // The last piece can be short, so its own size is passed, not `piece`: 333334 leaves a
      // fourth piece of 1 byte.
      crc = Crc32Combine(crc, Crc32(p), p.size());
    }
    EXPECT_EQ(crc, Crc32(all)) << piece;
  }
}

}  // namespace
}  // namespace tessel
