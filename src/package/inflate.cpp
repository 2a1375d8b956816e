// zlib-format inflater, written to be small in the stub and still quick.
//
// Shape: input is pulled from the source into a 32 KiB buffer; output is
// decoded into a 128 KiB window (32 KiB of history plus room to decode ahead)
// and copied to the caller from there, so whatever the caller does not take
// stays for the next Read. When the window is full, its last 32 KiB slide to
// the front. Huffman codes decode through a 10-bit (lengths) or 8-bit
// (distances) primary table with second-level tables for longer codes.
//
// The Adler-32 trailer is not read: the package carries its own CRC-32 over
// every byte, and callers only ever take the announced number of bytes, so a
// check there would cost size and speed without catching anything new. Read
// returns 0 as soon as the final block has ended.
#include "package/inflate.h"

#include <cstdlib>
#include <cstring>

namespace tessel {
namespace {

// The bit buffer is one machine word; refills load a whole word at once
// (little-endian targets only, which all of ours are).
using Word = size_t;
constexpr unsigned kWordBits = sizeof(Word) * 8;

constexpr unsigned kInSize = 32768;
constexpr unsigned kHistory = 32768;
constexpr unsigned kWinSize = 4 * kHistory;
// Room a single symbol may need: the longest match plus the overshoot of the
// word-wise match copy.
constexpr unsigned kMargin = 258 + sizeof(Word);

constexpr unsigned kLitBits = 10, kDistBits = 8, kPreBits = 7;
constexpr unsigned kLitCap = 1334, kDistCap = 402;  // worst cases for these root sizes

// Table entry: bits 0-7 code length, 8-11 extra bits (or second-level table
// bits), 12-15 kind, 16-31 literal, base value or second-level table offset.
constexpr uint32_t kLit = 1u << 12, kEnd = 1u << 13, kSub = 1u << 14, kBad = 1u << 15;

enum Mode : uint8_t { kHeader, kStored, kHuffman, kDone, kError };

}  // namespace

struct InflateStream::State {
  Stream* src;
  Word buf;
  unsigned cnt;
  const uint8_t* in;
  const uint8_t* end;
  uint8_t* op;  // decode position in win
  uint8_t* rp;  // delivery position in win
  int64_t delivered;
  unsigned stored;  // bytes left in a stored block
  uint8_t mode, last, fixed, eof, ok;
  // Entry per symbol: 0-287 literal/length, 288-319 distance.
  uint32_t sym[320];
  uint32_t lit[kLitCap];
  uint32_t dist[kDistCap];
  uint8_t lens[320];
  uint8_t inbuf[kInSize];
  uint8_t win[kWinSize];
};

namespace {

using State = InflateStream::State;

// Reads the next input chunk; false at the end of the source (or on an error
// there, which can only mean the data is cut short).
bool More(State* s) {
  if (s->eof) return false;
  int64_t n = s->src->Read(s->inbuf, kInSize);
  if (n <= 0) {
    s->eof = 1;
    return false;
  }
  s->in = s->inbuf;
  s->end = s->inbuf + n;
  return true;
}

// Tops the bit buffer up byte by byte; at the end of the source it simply
// stops filling.
void Fill(State* s) {
  while (s->cnt < kWordBits - 8) {
    if (s->in == s->end && !More(s)) return;
    s->buf |= static_cast<Word>(*s->in++) << s->cnt;
    s->cnt += 8;
  }
}

// The next n (<= 16) bits, or -1 when the input ends first.
int Take(State* s, unsigned n) {
  Fill(s);
  if (s->cnt < n) return -1;
  int v = static_cast<int>(s->buf & ((1u << n) - 1));
  s->buf >>= n;
  s->cnt -= n;
  return v;
}

// Builds a decode table for a canonical code. Rejects over-full codes and,
// as zlib does, incomplete ones other than a single 1-bit code.
bool Build(const uint8_t* lens, unsigned n, uint32_t* t, unsigned root, unsigned cap,
           const uint32_t* sym) {
  uint16_t count[16] = {}, offs[16], sorted[320];
  for (unsigned i = 0; i < n; ++i) count[lens[i]]++;
  count[0] = 0;
  int left = 1;
  unsigned used = 0;
  offs[1] = 0;
  for (unsigned len = 1; len < 16; ++len) {
    left = 2 * left - count[len];
    if (left < 0) return false;
    used += count[len];
    if (len < 15) offs[len + 1] = offs[len] + count[len];
  }
  if (left > 0 && count[1] != used) return false;  // only a lone 1-bit code may be incomplete
  for (unsigned i = 0; i < n; ++i)
    if (lens[i]) sorted[offs[lens[i]]++] = static_cast<uint16_t>(i);
  for (unsigned i = 0; i < cap; ++i) t[i] = kBad;

  unsigned code = 0, k = 0, next = 1u << root, prefix = ~0u, sub = 0, sub_bits = 0;
  for (unsigned len = 1; len < 16; ++len, code <<= 1) {
    for (unsigned c = count[len]; c; --c, ++code) {
      uint32_t e = sym[sorted[k++]] | len;
      unsigned rev = 0;
      for (unsigned j = 0, v = code; j < len; ++j, v >>= 1) rev = (rev << 1) | (v & 1);
      uint32_t* dst = t;
      unsigned size = 1u << root, at = rev;
      if (len > root) {
        unsigned low = rev & (size - 1);
        if (low != prefix) {
          // A new second-level table, just big enough for the codes that
          // share this prefix (they are all still to come).
          prefix = low;
          sub_bits = len - root;
          for (int room = 1 << sub_bits; root + sub_bits < 15; room <<= 1) {
            room -= count[root + sub_bits];
            if (room <= 0) break;
            ++sub_bits;
          }
          if (next + (1u << sub_bits) > cap) return false;
          t[low] = next << 16 | kSub | sub_bits << 8 | root;
          sub = next;
          next += 1u << sub_bits;
        }
        dst = t + sub;
        size = 1u << sub_bits;
        at = rev >> root;
      }
      for (; at < size; at += 1u << (len > root ? len - root : len)) dst[at] = e;
      count[len]--;
    }
  }
  return true;
}

// Reads a block header; for Huffman blocks, also their code tables.
bool ReadHeader(State* s) {
  int v = Take(s, 3);
  if (v < 0) return false;
  s->last = v & 1;
  v >>= 1;
  uint8_t* lens = s->lens;
  if (v == 0) {
    unsigned drop = s->cnt & 7;
    s->buf >>= drop;
    s->cnt -= drop;
    int len = Take(s, 16), inv = Take(s, 16);
    if ((len | inv) < 0 || (len ^ inv) != 0xFFFF) return false;
    s->stored = static_cast<unsigned>(len);
    s->mode = kStored;
    return true;
  }
  unsigned nlen = 288, ndist = 32;
  if (v == 1) {
    s->mode = kHuffman;
    if (s->fixed) return true;
    for (unsigned i = 0; i < 320; ++i)
      lens[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : i < 288 ? 8 : 5;
  } else if (v == 2) {
    int hlit = Take(s, 5), hdist = Take(s, 5), hclen = Take(s, 4);
    if ((hlit | hdist | hclen) < 0 || hlit > 29 || hdist > 29) return false;
    nlen = 257 + hlit;
    ndist = 1 + hdist;
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t pre[19] = {};
    for (int i = 0; i < hclen + 4; ++i) {
      int l = Take(s, 3);
      if (l < 0) return false;
      pre[kOrder[i]] = static_cast<uint8_t>(l);
    }
    // The code-length code decodes through the distance table's memory.
    if (!Build(pre, 19, s->dist, kPreBits, kDistCap, s->sym)) return false;
    for (unsigned i = 0, total = nlen + ndist; i < total;) {
      Fill(s);
      uint32_t e = s->dist[s->buf & ((1u << kPreBits) - 1)];
      unsigned n = e & 0xFF;
      if ((e & kBad) || n > s->cnt) return false;
      s->buf >>= n;
      s->cnt -= n;
      unsigned symbol = e >> 16;
      if (symbol < 16) {
        lens[i++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t value = 0;
      if (symbol == 16) {
        if (i == 0) return false;
        value = lens[i - 1];
      }
      static const uint8_t kRepBits[3] = {2, 3, 7}, kRepBase[3] = {3, 3, 11};
      int rep = Take(s, kRepBits[symbol - 16]);
      if (rep < 0) return false;
      rep += kRepBase[symbol - 16];
      if (i + rep > total) return false;
      while (rep--) lens[i++] = value;
    }
    if (lens[256] == 0) return false;
    s->mode = kHuffman;
  } else {
    return false;
  }
  s->fixed = v == 1;
  return Build(lens, nlen, s->lit, kLitBits, kLitCap, s->sym) &&
         Build(lens + nlen, ndist, s->dist, kDistBits, kDistCap, s->sym + 288);
}

// Decodes symbols until the end of the block or until the window is full.
// Works on local copies of the bit reader so that it stays in registers.
bool Huffman(State* s) {
  Word buf = s->buf;
  unsigned cnt = s->cnt;
  const uint8_t* in = s->in;
  const uint8_t* end = s->end;
  uint8_t* op = s->op;
  uint8_t* const win = s->win;
  uint8_t* const limit = win + kWinSize - kMargin;
  const uint32_t* const lt = s->lit;
  const uint32_t* const dt = s->dist;
  bool ok = false;

// Leaves at least kWordBits - 8 bits in buf unless the input has ended.
#define REFILL()                                          \
  if (end - in >= static_cast<ptrdiff_t>(sizeof(Word))) { \
    Word w;                                               \
    std::memcpy(&w, in, sizeof w);                        \
    buf |= w << cnt;                                      \
    in += (kWordBits - 1 - cnt) >> 3;                     \
    cnt |= kWordBits - 8;                                 \
  } else {                                                \
    s->buf = buf;                                         \
    s->cnt = cnt;                                         \
    s->in = in;                                           \
    Fill(s);                                              \
    buf = s->buf;                                         \
    cnt = s->cnt;                                         \
    in = s->in;                                           \
    end = s->end;                                         \
  }
#define CONSUME(n)        \
  if ((n) > cnt) goto out; \
  buf >>= (n);            \
  cnt -= (n);

  while (op <= limit) {
    REFILL();
    uint32_t e = lt[buf & ((1u << kLitBits) - 1)];
    if (e & kSub) e = lt[(e >> 16) + ((buf >> kLitBits) & ((1u << ((e >> 8) & 15)) - 1))];
    unsigned n = e & 0xFF;
    CONSUME(n);
    if (e & kLit) {
      *op++ = static_cast<uint8_t>(e >> 16);
      continue;
    }
    if (e & (kEnd | kBad)) {
      if (e & kBad) goto out;
      s->mode = kHeader;
      break;
    }
    n = (e >> 8) & 15;
    unsigned len = (e >> 16) + static_cast<unsigned>(buf & ((1u << n) - 1));
    CONSUME(n);
    if (kWordBits == 32) {
      REFILL();
    }
    e = dt[buf & ((1u << kDistBits) - 1)];
    if (e & kSub) e = dt[(e >> 16) + ((buf >> kDistBits) & ((1u << ((e >> 8) & 15)) - 1))];
    n = e & 0xFF;
    CONSUME(n);
    if (e & kBad) goto out;
    if (kWordBits == 32) {
      REFILL();
    }
    n = (e >> 8) & 15;
    unsigned dist = (e >> 16) + static_cast<unsigned>(buf & ((1u << n) - 1));
    CONSUME(n);
    if (dist > static_cast<unsigned>(op - win)) goto out;
    const uint8_t* from = op - dist;
    uint8_t* stop = op + len;
    if (dist >= sizeof(Word)) {
      do {
        Word w;
        std::memcpy(&w, from, sizeof w);
        std::memcpy(op, &w, sizeof w);
        op += sizeof w;
        from += sizeof w;
      } while (op < stop);
      op = stop;
    } else {
      do *op++ = *from++;
      while (op < stop);
    }
  }
  ok = true;
out:
#undef REFILL
#undef CONSUME
  s->buf = buf;
  s->cnt = cnt;
  s->in = in;
  s->end = end;
  s->op = op;
  return ok;
}

// Decodes ahead into the window until it is full or the data ends.
void Produce(State* s) {
  uint8_t* const win_end = s->win + kWinSize;
  if (s->op > win_end - kMargin) {
    std::memmove(s->win, s->op - kHistory, kHistory);
    s->op = s->rp = s->win + kHistory;
  }
  while (s->op <= win_end - kMargin) {
    if (s->mode == kHeader) {
      if (s->last) {
        s->mode = kDone;
        return;
      }
      if (!ReadHeader(s)) s->mode = kError;
    } else if (s->mode == kStored) {
      if (s->stored == 0) {
        s->mode = kHeader;
      } else if (s->cnt) {  // whole bytes still in the bit buffer
        *s->op++ = static_cast<uint8_t>(s->buf);
        s->buf >>= 8;
        s->cnt -= 8;
        s->stored--;
      } else {
        s->buf = 0;  // drop look-ahead bits of bytes now copied directly
        if (s->in == s->end && !More(s)) {
          s->mode = kError;
          return;
        }
        size_t n = static_cast<size_t>(s->end - s->in);
        size_t room = static_cast<size_t>(win_end - s->op);
        if (n > room) n = room;
        if (n > s->stored) n = s->stored;
        std::memcpy(s->op, s->in, n);
        s->op += n;
        s->in += n;
        s->stored -= static_cast<unsigned>(n);
      }
    } else if (s->mode == kHuffman) {
      if (!Huffman(s)) s->mode = kError;
    } else {
      return;
    }
  }
}

}  // namespace

InflateStream::InflateStream(Stream& source)
    : state_(static_cast<State*>(std::malloc(sizeof(State)))) {
  State* s = state_;
  if (!s) return;
  s->src = &source;
  s->buf = 0;
  s->cnt = 0;
  s->in = s->end = s->inbuf;
  s->op = s->rp = s->win;
  s->delivered = 0;
  s->stored = 0;
  s->mode = kHeader;
  s->last = s->fixed = s->eof = 0;
  uint32_t* sym = s->sym;
  for (unsigned i = 0; i < 256; ++i) sym[i] = i << 16 | kLit;
  sym[256] = kEnd;
  for (unsigned i = 0, base = 3; i < 28; ++i) {
    unsigned extra = i < 8 ? 0 : (i >> 2) - 1;
    sym[257 + i] = base << 16 | extra << 8;
    base += 1u << extra;
  }
  sym[285] = 258u << 16;
  sym[286] = sym[287] = sym[318] = sym[319] = kBad;
  for (unsigned i = 0, base = 1; i < 30; ++i) {
    unsigned extra = i < 4 ? 0 : (i >> 1) - 1;
    sym[288 + i] = base << 16 | extra << 8;
    base += 1u << extra;
  }
  int cmf = Take(s, 8), flg = Take(s, 8);
  s->ok = flg >= 0 && (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && !(flg & 0x20) &&
          (cmf << 8 | flg) % 31 == 0;
  if (!s->ok) s->mode = kError;
}

InflateStream::~InflateStream() { std::free(state_); }

bool InflateStream::Ok() const { return state_ && state_->ok; }

int64_t InflateStream::Read(void* buffer, int64_t count) {
  State* s = state_;
  if (!s || count < 0) return -1;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (s->rp == s->op) {
      if (s->mode >= kDone) break;
      Produce(s);
      continue;
    }
    int64_t n = s->op - s->rp;
    if (n > count - done) n = count - done;
    std::memcpy(out + done, s->rp, static_cast<size_t>(n));
    s->rp += n;
    done += n;
  }
  s->delivered += done;
  // Bytes decoded before a data error are delivered first; the error shows
  // on the next call.
  return done == 0 && s->mode == kError ? -1 : done;
}

int64_t InflateStream::Position() { return state_ ? state_->delivered : 0; }

}  // namespace tessel
