#include "package/inflate.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tessel {
namespace {

// ---- inputs -----------------------------------------------------------------

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string Text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"the ",   "install ", "folder ", "of ",   "licence ",
                                       "file\r\n", "shortcut ", "a ",    "registry ", "and ",
                                       "uninstall ", "program ", "group ", "desktop ", "to "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += kWords[rng() % 15];
  s.resize(n);
  return s;
}

std::string Runs(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s.append(1 + (i * 7919) % 3000, static_cast<char>(i % 5));
  s.resize(n);
  return s;
}

// Exactly repeated data at the longest distance the format allows, and just
// beyond it, where the compressor must not (and the decoder need not) reach.
std::string FarRepeats() {
  std::string block = RandomBytes(32768, 7);
  std::string s = block + block + block;
  s += RandomBytes(40000, 8);
  s += s.substr(s.size() - 40000);
  return s;
}

std::string Mixed(size_t n) {
  std::string s;
  for (uint32_t i = 0; s.size() < n; ++i) {
    switch (i % 4) {
      case 0: s += Text(150000, i); break;
      case 1: s += RandomBytes(60000, i); break;
      case 2: s += Runs(90000); break;
      default: s += s.substr(s.size() / 3, 70000); break;
    }
  }
  s.resize(n);
  return s;
}

struct Input {
  const char* name;
  std::string data;
};

const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = {
      {"empty", ""},
      {"one byte", "x"},
      {"text", Text(200000, 1)},
      {"random", RandomBytes(100000, 2)},
      {"runs", Runs(1 << 20)},
      {"zeros", std::string(3 << 20, '\0')},
      {"far repeats", FarRepeats()},
      {"mixed", Mixed(3 << 20)},
  };
  return inputs;
}

// ---- compressors ------------------------------------------------------------

enum class Packer { kZlib0, kZlib1, kZlib6, kZlib9, kFixed, kFlushes, kLibdeflate12 };

const char* PackerName(Packer p) {
  static const char* const kNames[] = {"zlib 0",  "zlib 1",        "zlib 6",       "zlib 9",
                                       "fixed",   "sync flushes",  "libdeflate 12"};
  return kNames[static_cast<int>(p)];
}

const Packer kPackers[] = {Packer::kZlib0, Packer::kZlib1,   Packer::kZlib6,       Packer::kZlib9,
                           Packer::kFixed, Packer::kFlushes, Packer::kLibdeflate12};

// zlib with a chosen strategy, optionally flushing every `flush_every` bytes
// (a sync flush ends the block and adds an empty stored one).
std::string Deflate(const std::string& in, int level, int strategy, size_t flush_every) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  std::string out(deflateBound(&z, in.size()) + 64 + in.size() / 100 * 6, '\0');
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  size_t pos = 0;
  int rc;
  do {
    size_t n = std::min(flush_every, in.size() - pos);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + pos));
    z.avail_in = static_cast<uInt>(n);
    pos += n;
    rc = deflate(&z, pos == in.size() ? Z_FINISH : Z_SYNC_FLUSH);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Pack(const std::string& in, Packer p) {
  if (p == Packer::kLibdeflate12) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(12);
    std::string out(libdeflate_zlib_compress_bound(c, in.size()), '\0');
    out.resize(libdeflate_zlib_compress(c, in.data(), in.size(), &out[0], out.size()));
    libdeflate_free_compressor(c);
    return out;
  }
  if (p == Packer::kFixed) return Deflate(in, 6, Z_FIXED, in.size() + 1);
  if (p == Packer::kFlushes) return Deflate(in, 6, Z_DEFAULT_STRATEGY, 10007);
  static const int kLevels[] = {0, 1, 6, 9};
  uLongf size = compressBound(in.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                      reinterpret_cast<const Bytef*>(in.data()), in.size(),
                      kLevels[static_cast<int>(p)]),
            Z_OK);
  out.resize(size);
  return out;
}

// Every input packed every way, made once for the whole suite.
struct Packed {
  const Input* input;
  Packer packer;
  std::string z;
};

const std::vector<Packed>& AllPacked() {
  static const std::vector<Packed> all = [] {
    std::vector<Packed> v;
    for (const Input& in : Inputs())
      for (Packer p : kPackers) v.push_back({&in, p, Pack(in.data, p)});
    return v;
  }();
  return all;
}

// ---- sources and reading ----------------------------------------------------

// A source that hands out its bytes in small, uneven pieces, the way a pipe or
// a slow file would: every input-buffer boundary case comes up many times.
class TrickleStream final : public Stream {
 public:
  explicit TrickleStream(std::string bytes) : data_(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override {
    int64_t n = std::min<int64_t>({count, 1 + (calls_++ % 7), Size() - pos_});
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return -1; }
  bool Seek(int64_t) override { return false; }
  int64_t Position() override { return pos_; }
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  bool Truncate() override { return false; }

 private:
  std::string data_;
  int64_t pos_ = 0;
  int64_t calls_ = 0;
};

struct Result {
  std::string out;
  int64_t last;  // 0 at a clean end, -1 after an error
};

// Reads until the inflater ends or fails; `cap` bounds what corrupt data may
// make it produce.
Result ReadAll(InflateStream& inf, int64_t chunk, size_t cap = size_t(1) << 28) {
  Result r{{}, 0};
  std::vector<char> buf(static_cast<size_t>(chunk));
  for (;;) {
    int64_t n = inf.Read(buf.data(), chunk);
    if (n <= 0) {
      r.last = n;
      return r;
    }
    EXPECT_LE(n, chunk);
    r.out.append(buf.data(), static_cast<size_t>(n));
    EXPECT_EQ(inf.Position(), static_cast<int64_t>(r.out.size()));
    if (r.out.size() > cap) return r;
  }
}

Result Inflate(const std::string& z, int64_t chunk = 65536) {
  MemoryStream src(z);
  InflateStream inf(src);
  if (!inf.Ok()) return {{}, -2};
  return ReadAll(inf, chunk);
}

// zlib's own verdict on the deflate data of a stream: its output, and whether
// the data ended cleanly. Raw mode, because the Adler-32 is not ours to judge.
Result ZlibInflate(const std::string& z) {
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data() + 2));
  s.avail_in = static_cast<uInt>(z.size() - 2);
  Result r{{}, -1};
  char buf[65536];
  int rc;
  do {
    s.next_out = reinterpret_cast<Bytef*>(buf);
    s.avail_out = sizeof buf;
    rc = inflate(&s, Z_NO_FLUSH);
    r.out.append(buf, sizeof buf - s.avail_out);
  } while (rc == Z_OK && r.out.size() < (size_t(1) << 28));
  if (rc == Z_STREAM_END) r.last = 0;
  inflateEnd(&s);
  return r;
}

bool IsPrefix(const std::string& a, const std::string& b) {
  return a.size() <= b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// ---- round trips ------------------------------------------------------------

TEST(InflateStream, DecodesWhatEveryCompressorWrites) {
  for (const Packed& p : AllPacked()) {
    SCOPED_TRACE(std::string(p.input->name) + " / " + PackerName(p.packer));
    for (int64_t chunk : {int64_t(1), int64_t(13), int64_t(4093), int64_t(1) << 20}) {
      if (chunk == 1 && p.input->data.size() > 300000) continue;  // slow, adds nothing
      SCOPED_TRACE(chunk);
      Result r = Inflate(p.z, chunk);
      EXPECT_EQ(r.last, 0);
      ASSERT_TRUE(r.out == p.input->data) << "got " << r.out.size() << " bytes";
    }
  }
}

TEST(InflateStream, SourceThatDeliversInTinyPieces) {
  for (const Packed& p : AllPacked()) {
    if (p.input->data.size() > 1100000) continue;
    SCOPED_TRACE(std::string(p.input->name) + " / " + PackerName(p.packer));
    TrickleStream src(p.z);
    InflateStream inf(src);
    ASSERT_TRUE(inf.Ok());
    Result r = ReadAll(inf, 777);
    EXPECT_EQ(r.last, 0);
    ASSERT_TRUE(r.out == p.input->data);
  }
}

TEST(InflateStream, StartsAtTheSourcePositionAndStaysAtTheEnd) {
  std::string data = Text(5000, 3);
  MemoryStream src("junk" + Pack(data, Packer::kZlib9) + "tail");
  ASSERT_TRUE(src.Seek(4));
  InflateStream inf(src);
  ASSERT_TRUE(inf.Ok());
  Result r = ReadAll(inf, 1000);
  EXPECT_EQ(r.last, 0);
  EXPECT_EQ(r.out, data);
  char c;
  EXPECT_EQ(inf.Read(&c, 1), 0);
  EXPECT_EQ(inf.Read(&c, 0), 0);
  EXPECT_EQ(inf.Position(), 5000);
}

TEST(InflateStream, CallerMayStopAfterThePrefixItWants) {
  const std::string& data = Inputs().back().data;  // mixed, a few MB
  std::string z = Pack(data, Packer::kZlib6);
  for (int64_t want : {int64_t(0), int64_t(1), int64_t(1000), int64_t(131071), int64_t(2000001)}) {
    SCOPED_TRACE(want);
    MemoryStream src(z);
    InflateStream inf(src);
    ASSERT_TRUE(inf.Ok());
    std::string got(static_cast<size_t>(want), '\0');
    EXPECT_EQ(inf.Read(&got[0], want), want);
    EXPECT_EQ(got, data.substr(0, static_cast<size_t>(want)));
    EXPECT_EQ(inf.Position(), want);
    // Input is pulled as needed, not swallowed whole.
    EXPECT_LT(src.Position(), want + (int64_t(256) << 10));
  }
}

// ---- rejected headers -------------------------------------------------------

TEST(InflateStream, RejectsHeadersZlibWouldNotAccept) {
  std::string good = Pack("hello", Packer::kZlib6);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty source", ""},
      {"one byte", good.substr(0, 1)},
      {"method 7", std::string("\x77\x9c") + good.substr(2)},
      {"window 64K", std::string("\x88\x98") + good.substr(2)},
      {"check bits wrong", std::string("\x78\x9d") + good.substr(2)},
      {"preset dictionary", std::string("\x78\xbb\0\0\0\0", 6) + good.substr(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream src(c.bytes);
    InflateStream inf(src);
    EXPECT_FALSE(inf.Ok());
    char buf[16];
    EXPECT_EQ(inf.Read(buf, sizeof buf), -1);
  }
  // Every valid window size is accepted, 256 bytes to 32 KiB.
  for (int cinfo = 0; cinfo <= 7; ++cinfo) {
    int cmf = cinfo << 4 | 8, flg = 31 - (cmf << 8) % 31;
    std::string z = std::string(1, char(cmf)) + char(flg) + good.substr(2);
    EXPECT_EQ(Inflate(z).out, "hello") << cinfo;
  }
}

// ---- damaged data -----------------------------------------------------------

TEST(InflateStream, TruncatedDataEndsWithAnErrorAfterAPrefix) {
  for (const Packed& p : AllPacked()) {
    if (p.input->data.size() > 1100000) continue;
    SCOPED_TRACE(std::string(p.input->name) + " / " + PackerName(p.packer));
    // The last 4 bytes are the Adler-32, which is not needed; any cut inside
    // the deflate data must fail.
    size_t deflate_end = p.z.size() - 4;
    std::vector<size_t> cuts;
    for (size_t cut = 2; cut < deflate_end; cut += std::max<size_t>(1, deflate_end / 100))
      cuts.push_back(cut);
    for (size_t cut = 2; cut < deflate_end && cut < 40; ++cut) cuts.push_back(cut);
    for (size_t back = 1; back <= 16 && back + 2 <= deflate_end; ++back)
      cuts.push_back(deflate_end - back);
    for (size_t cut : cuts) {
      Result r = Inflate(p.z.substr(0, cut), 4093);
      ASSERT_EQ(r.last, -1) << "cut at " << cut << " of " << p.z.size();
      ASSERT_TRUE(IsPrefix(r.out, p.input->data)) << "cut at " << cut;
    }
    // Cutting only into the trailer loses nothing.
    EXPECT_EQ(Inflate(p.z.substr(0, deflate_end)).out, p.input->data);
  }
}

TEST(InflateStream, CorruptDataNeverCrashesAndAgreesWithZlib) {
  std::mt19937 rng(12345);
  int errors = 0, trials = 0;
  for (const Packed& p : AllPacked()) {
    if (p.input->data.size() > 300000 || p.z.size() < 8) continue;
    SCOPED_TRACE(std::string(p.input->name) + " / " + PackerName(p.packer));
    for (int t = 0; t < 40; ++t) {
      std::string z = p.z;
      int flips = 1 + t % 4;
      for (int f = 0; f < flips; ++f) {
        size_t at = 2 + rng() % (z.size() - 2);
        z[at] = static_cast<char>(z[at] ^ (1 << (rng() % 8)));
      }
      Result ours = Inflate(z, 4093);
      Result theirs = ZlibInflate(z);
      // Equally strict: the same bytes come out and the same verdict, down
      // to the symbol where the damage shows.
      ASSERT_EQ(ours.last, theirs.last) << "trial " << t;
      ASSERT_TRUE(ours.out == theirs.out) << "trial " << t << ": " << ours.out.size() << " vs "
                                          << theirs.out.size();
      ++trials;
      errors += ours.last == -1;
    }
  }
  EXPECT_GT(errors, trials / 10);  // the damage mostly shows inside the data
}

// Hand-written deflate data for the cases compressors never produce.
class Bits {
 public:
  Bits& Put(uint32_t value, int n) {
    for (int i = 0; i < n; ++i, ++used_) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() = static_cast<char>(bytes_.back() | ((value >> i) & 1) << (used_ % 8));
    }
    return *this;
  }
  // Huffman codes go most significant bit first.
  Bits& Code(uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) Put(code >> i, 1);
    return *this;
  }
  Bits& Align() {
    used_ = (used_ + 7) / 8 * 8;
    return *this;
  }
  Bits& Raw(const std::string& s) {
    Align();
    bytes_ += s;
    used_ += 8 * static_cast<int>(s.size());
    return *this;
  }
  std::string Zlib() const { return "\x78\x01" + bytes_ + std::string(4, '\0'); }

 private:
  std::string bytes_;
  int used_ = 0;
};

// Fixed-code literal (0-143) and the fixed end-of-block code.
Bits& Literal(Bits& b, unsigned char c) { return b.Code(0x30 + c, 8); }
Bits& EndOfBlock(Bits& b) { return b.Code(0, 7); }

TEST(InflateStream, HandMadeStreams) {
  struct Case {
    const char* what;
    std::string z;
    std::string out;  // what comes out before the end or the error
    int64_t last;
  };
  std::vector<Case> cases;
  {
    Bits b;
    b.Put(1, 1).Put(1, 2);
    Literal(b, 'a');
    b.Code(0x01, 7).Code(0, 5);  // length 3, distance 1
    EndOfBlock(b);
    cases.push_back({"fixed block with a run", b.Zlib(), "aaaa", 0});
  }
  {
    Bits b;
    b.Put(1, 1).Put(1, 2);
    Literal(b, 'a');
    b.Code(0x01, 7).Code(1, 5);  // distance 2 with one byte of history
    cases.push_back({"distance beyond the start", b.Zlib(), "a", -1});
  }
  {
    Bits b;
    b.Put(1, 1).Put(1, 2);
    Literal(b, 'a');
    b.Code(0x01, 7).Code(30, 5);  // distance code 30 does not exist
    cases.push_back({"distance code 30", b.Zlib(), "a", -1});
  }
  {
    Bits b;
    b.Put(1, 1).Put(1, 2);
    Literal(b, 'a');
    b.Code(0xC6, 8);  // length code 286 does not exist
    cases.push_back({"length code 286", b.Zlib(), "a", -1});
  }
  {
    Bits b;
    b.Put(0, 1).Put(0, 2).Raw(std::string("\x03\x00\xfc\xff", 4) + "abc");
    b.Put(1, 1).Put(3, 2);
    cases.push_back({"block type 3 after a stored block", b.Zlib(), "abc", -1});
  }
  {
    Bits b;
    b.Put(1, 1).Put(0, 2).Raw(std::string("\x03\x00\xfc\xfe", 4) + "abc");
    cases.push_back({"stored length check wrong", b.Zlib(), "", -1});
  }
  {
    Bits b;
    b.Put(0, 1).Put(0, 2).Raw(std::string("\0\0\xff\xff", 4));
    b.Put(1, 1).Put(0, 2).Raw(std::string("\x02\x00\xfd\xff", 4) + "hi");
    cases.push_back({"empty stored block, then a last one", b.Zlib(), "hi", 0});
  }
  {
    Bits b;
    b.Put(1, 1).Put(2, 2).Put(30, 5).Put(0, 5).Put(0, 4);  // 287 length codes
    cases.push_back({"too many length codes", b.Zlib(), "", -1});
  }
  {
    // Dynamic block whose code-length code has a single 1-bit code for 0:
    // every length is 0, so there is no end-of-block code.
    Bits b;
    b.Put(1, 1).Put(2, 2).Put(0, 5).Put(0, 5).Put(0, 4);
    b.Put(0, 3).Put(0, 3).Put(0, 3).Put(1, 3);  // order 16, 17, 18, 0
    for (int i = 0; i < 258; ++i) b.Put(0, 1);
    cases.push_back({"no end-of-block code", b.Zlib(), "", -1});
  }
  {
    Bits b;
    b.Put(1, 1).Put(2, 2).Put(0, 5).Put(0, 5).Put(0, 4);
    b.Put(1, 3).Put(0, 3).Put(0, 3).Put(1, 3);  // 1-bit codes: "0" for 0, "1" for 16
    b.Code(1, 1).Put(0, 2);                     // "repeat the previous length"
    cases.push_back({"repeat with nothing before it", b.Zlib(), "", -1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Inflate(c.z, 7);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.last, c.last);
    // Once ended, it stays ended the same way.
    MemoryStream src(c.z);
    InflateStream inf(src);
    ReadAll(inf, 100);
    char buf[4];
    EXPECT_EQ(inf.Read(buf, 4), c.last);
  }
}

}  // namespace
}  // namespace tessel
