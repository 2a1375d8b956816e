// Inflate speed: Tessel's own inflater against zlib on the same ~20 MB of
// mixed data, both copying out in the 512 KiB chunks the installer uses; and
// the cost per stream on many small ones, where setting up and building the
// code tables is most of the work.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "package/inflate.h"

namespace {

constexpr size_t kChunk = 524288;

// Text, incompressible bytes, runs and long repeats, roughly what an
// application folder holds.
const std::string& Data() {
  // Built once, on the first call, by the lambda. The fixed seed gives each run the same draws,
  // and both inflaters get the same bytes.
  static const std::string data = [] {
    std::mt19937 rng(42);
    static const char* const kWords[] = {"window ", "install ", "the ", "file ", "setup\r\n",
                                         "program ", "registry ", "of ", "folder ", "a "};
    std::string s;
    // Pieces are appended whole, so the text ends somewhat past 20 MiB; callers must use its
    // size() and not assume a round figure.
    while (s.size() < (20u << 20)) {
      switch (rng() % 4) {
        case 0:
          for (int i = 0; i < 30000; ++i) s += kWords[rng() % 10];
          break;
        case 1:
          for (int i = 0; i < 100000; ++i) s += static_cast<char>(rng());
          break;
        case 2:
          for (int i = 0; i < 200; ++i) s.append(rng() % 900, static_cast<char>(rng() % 4));
          break;
        default:
          // Evaluated left to right, the start falls in the first half of s: at 1,000,000 bytes a
          // draw of 1,700,001 gives 700,001, then 350,000. substr cuts the copy short at the end
          // of s.
          s += s.substr(rng() % s.size() / 2, 150000);
          break;
      }
    }
    return s;
  }();
  return data;
}

// Packs Data() on first use of a level and keeps the result; an empty slot means not packed yet.
// The level indexes the array, so it must stay within 0 to 12. zlib's own levels end at 9, hence
// libdeflate for 12.
const std::string& Packed(int level) {
  static std::string packed[13];
  std::string& z = packed[level];
  if (z.empty()) {
    if (level == 12) {
      libdeflate_compressor* c = libdeflate_alloc_compressor(12);
      z.resize(libdeflate_zlib_compress_bound(c, Data().size()));
      z.resize(libdeflate_zlib_compress(c, Data().data(), Data().size(), &z[0], z.size()));
      libdeflate_free_compressor(c);
    } else {
      // In and out: the room available going in, the packed length coming back, to which the
      // string is then cut.
      uLongf size = compressBound(Data().size());
      z.resize(size);
      compress2(reinterpret_cast<Bytef*>(&z[0]), &size,
                reinterpret_cast<const Bytef*>(Data().data()), Data().size(), level);
      z.resize(size);
    }
  }
  return z;
}

std::vector<char>& OutBuffer() {
  static std::vector<char> out(kChunk);
  return out;
}

// A negative Read means failure and becomes -1, which can't match an expected length. The stream
// is built anew per call, so its setup is part of the measured cost.
int64_t InflateTessel(const std::string& z) {
  tessel::MemoryStream src(z);
  tessel::InflateStream inf(src);
  int64_t total = 0, n;
  while ((n = inf.Read(OutBuffer().data(), kChunk)) > 0) total += n;
  return n < 0 ? -1 : total;
}

int64_t InflateZlib(const std::string& z) {
  // Zeroed allocator fields make zlib use its default ones.
  z_stream s{};
  inflateInit(&s);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = static_cast<uInt>(z.size());
  int rc;
  // The whole input is supplied up front, so only the output is renewed. Z_OK means more may
  // follow; a truncated stream ends with another code and yields -1.
  do {
    s.next_out = reinterpret_cast<Bytef*>(OutBuffer().data());
    s.avail_out = kChunk;
    rc = inflate(&s, Z_NO_FLUSH);
  } while (rc == Z_OK);
  int64_t total = rc == Z_STREAM_END ? static_cast<int64_t>(s.total_out) : -1;
  inflateEnd(&s);
  return total;
}

template <int64_t (*Inflate)(const std::string&)>
void BM_InflateMixed(benchmark::State& state) {
  // Fetched before the loop, which keeps packing out of the timing.
  const std::string& z = Packed(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (Inflate(z) != static_cast<int64_t>(Data().size())) state.SkipWithError("wrong length");
    benchmark::DoNotOptimize(OutBuffer().data());
  }
  // Counts unpacked bytes, so speeds compare across levels.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().size()));
}

// 2000 text files of 3 KB each, packed at level 9, one stream each.
const std::vector<std::string>& SmallStreams() {
  static const std::vector<std::string> streams = [] {
    std::vector<std::string> v;
    for (size_t at = 0; v.size() < 2000; at += 3000) {
      // The modulus keeps each slice a full 3000 bytes; the last starts at 5,997,000, well inside
      // the data.
      std::string s = Data().substr(at % (Data().size() - 3000), 3000);
      uLongf size = compressBound(s.size());
      std::string z(size, '\0');
      compress2(reinterpret_cast<Bytef*>(&z[0]), &size, reinterpret_cast<const Bytef*>(s.data()),
                s.size(), 9);
      z.resize(size);
      v.push_back(z);
    }
    return v;
  }();
  return streams;
}

template <int64_t (*Inflate)(const std::string&)>
void BM_InflateSmall(benchmark::State& state) {
  int64_t total = 0;
  for (auto _ : state)
    for (const std::string& z : SmallStreams()) total += Inflate(z);
  // total already spans all iterations, unlike the item count below, which is multiplied to give
  // streams per second.
  state.SetBytesProcessed(total);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(SmallStreams().size()));
}

// The argument is the compression level (12: libdeflate's best).
BENCHMARK_TEMPLATE(BM_InflateMixed, InflateTessel)->Arg(1)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_InflateMixed, InflateZlib)->Arg(1)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_InflateSmall, InflateTessel)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_InflateSmall, InflateZlib)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
