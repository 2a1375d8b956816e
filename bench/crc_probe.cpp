// crc-probe.exe: the stub's CRC-32 kernel alone, as a 32-bit Windows
// program for Wine, in GB/s over pieces of the read sizes the read-back and
// the uninstall use (in cache) and over 256 MiB (from memory), on both of
// its paths; the paths must agree. Built with the stub's code flags, so the
// table path is the stub's own. Given a file, it reads the file through
// with ReadFile in pieces of each size instead (best of 3), CRC included,
// as FileCrcText does: whether larger reads pay under Wine.
//
//   wine build/bench/crc-probe.exe [FILE]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "package/crc32.h"

namespace tessel {
extern bool crc_fold_allowed;
}

namespace {

double Seconds() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace

// Reads the file through in `piece`-sized reads, CRC included; GB/s.
int ReadFile(const char* path) {
  const size_t kPieces[] = {64u << 10, 128u << 10, 256u << 10, 512u << 10, 1u << 20};
  unsigned char* chunk = static_cast<unsigned char*>(std::malloc(1u << 20));
  for (size_t piece : kPieces) {
    double best = 1e9;
    int64_t total = 0;
    for (int run = 0; run < 3; ++run) {
      HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) return 1;
      uint32_t running = 0xFFFFFFFFu;
      total = 0;
      double start = Seconds();
      DWORD got;
      while (::ReadFile(h, chunk, static_cast<DWORD>(piece), &got, nullptr) && got) {
        running = tessel::Crc32Update(running, chunk, got);
        total += got;
      }
      double took = Seconds() - start;
      CloseHandle(h);
      if (took < best) best = took;
      if (running == 0x12345678u) std::printf(" ");
    }
    std::printf("read %5zu KiB pieces: %6.2f GB/s (%lld bytes)\n", piece >> 10, static_cast<double>(total) / best / 1e9,
                static_cast<long long>(total));
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1) return ReadFile(argv[1]);
  const size_t kBig = 256u << 20;
  unsigned char* bytes = static_cast<unsigned char*>(std::malloc(kBig));
  if (!bytes) return 1;
  uint32_t seed = 7;
  for (size_t i = 0; i < kBig; ++i) bytes[i] = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
  const size_t kPieces[] = {64u << 10, 256u << 10, 1u << 20, kBig};
  uint32_t check[2];
  for (int fold = 1; fold >= 0; --fold) {
    tessel::crc_fold_allowed = fold;
    for (int i = 0; i < 4; ++i) {
      size_t piece = kPieces[i];
      size_t rounds = (fold ? 2048u << 20 : 512u << 20) / piece;
      if (rounds == 0) rounds = 1;
      double best = 1e9;
      for (int run = 0; run < 5; ++run) {
        uint32_t running = 0xFFFFFFFFu;
        double start = Seconds();
        for (size_t r = 0; r < rounds; ++r) running = tessel::Crc32Update(running, bytes, piece);
        double took = Seconds() - start;
        if (took < best) best = took;
        if (running == 0x12345678u) std::printf(" ");  // keeps the loop
      }
      std::printf("%-6s %9zu KiB pieces: %6.2f GB/s\n", fold ? "fold" : "tables", piece >> 10,
                  static_cast<double>(piece) * static_cast<double>(rounds) / best / 1e9);
    }
    check[fold] = tessel::Crc32Update(0xFFFFFFFFu, bytes + 1, kBig - 1);
  }
  if (check[0] == check[1]) return 0;
  std::printf("the paths disagree\n");
  return 1;
}
