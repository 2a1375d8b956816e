// The stub in two stages, as the packing step, the first stage and `tessel
// inspect` read it.
//
// The stub is linked once, at its final addresses. Its first stage (the
// entry and the inflater) is stored as it is at the start of .text; the rest
// of .text, from a page boundary on, is the second stage, which the shipped
// stub stores as one zlib stream in .data and leaves out of the file (the
// loader maps zeros there). At start-up the first stage makes that region
// writable, inflates the stream into it, checks its length and Adler-32 and
// makes it execute-read, and only then calls into it. The stream holds the
// stage through `FilterCalls`.
//
// The table below opens .data; the linker writes every word but the last,
// which the packing step sets (0 in the plain build, whose second stage is
// in the file as linked).
#pragma once
#include <cstdint>
#include <cstring>

namespace tessel {

struct StubStages {
  uint32_t first_stage_size;   // code and data of the first stage, bytes
  uint32_t second_stage_rva;   // where the second stage runs, page-aligned
  uint32_t second_stage_size;  // its expanded bytes
  uint32_t stream_rva;         // the zlib stream of the second stage, in .data
  uint32_t stream_room;        // the bytes the linker left for it
  uint32_t stream_size;        // 0: the plain build
};

constexpr int kStubStagesWords = 6;

// The second stage is stored with the target of every near call (E8 and a
// 32-bit displacement within 128 KiB, as every call inside the stub is) made
// relative to the stage's start instead of to the next instruction, and
// written high byte first: every call of one function then carries the same
// four bytes, and calls to functions near each other begin alike, which
// deflate finds again (about 9 % of the stream). Any other E8 (in data, or
// inside another instruction) keeps its four bytes, or has them reversed when
// they would read, high byte first, as a near call's. The near range maps
// onto itself, so `sign` +1 before packing and -1 after the expansion undo
// each other exactly, whatever the bytes are; the opcode bytes stay, so both
// directions skip the same displacements.
inline void FilterCalls(uint8_t* p, uint32_t n, int sign) {
  // The near range, from -128 KiB to 128 KiB: what bit 17 sign-extends.
  auto wrap = [](uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v << 14) >> 14); };
  for (uint32_t i = 0; i + 5 <= n; i++) {
    if (p[i] != 0xE8) continue;
    // Little-endian, as both the stub and the hosts that pack it are.
    uint32_t v;
    std::memcpy(&v, p + i + 1, 4);
    uint32_t reversed = __builtin_bswap32(v);
    if (sign > 0) {
      if (wrap(v) == v)
        v = __builtin_bswap32(wrap(v + i + 5));
      else if (wrap(reversed) == reversed)
        v = reversed;
    } else if (wrap(reversed) == reversed) {
      v = wrap(reversed - (i + 5));
    } else if (wrap(v) == v) {
      v = reversed;
    }
    std::memcpy(p + i + 1, &v, 4);
    i += 4;
  }
}

constexpr const char* kStubStagesSection = ".data";

}  // namespace tessel
