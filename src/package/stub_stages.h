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

// The second stage is stored with the target of every call (E8 and a 32-bit
// displacement) made relative to the stage's start instead of to the next
// instruction: every call of one function then carries the same four bytes,
// which deflate finds again (about 8 % of the stream). `sign` +1 does that
// before packing, -1 undoes it after the expansion. The opcode bytes stay as
// they are and both directions skip the same displacements, so each undoes
// the other exactly, whatever the bytes are.
inline void FilterCalls(uint8_t* p, uint32_t n, int sign) {
  for (uint32_t i = 0; i + 5 <= n; i++) {
    if (p[i] != 0xE8) continue;
    // Little-endian, as both the stub and the hosts that pack it are.
    uint32_t v;
    std::memcpy(&v, p + i + 1, 4);
    v += static_cast<uint32_t>(sign) * (i + 5);
    std::memcpy(p + i + 1, &v, 4);
    i += 4;
  }
}
constexpr const char* kStubStagesSection = ".data";

}  // namespace tessel
