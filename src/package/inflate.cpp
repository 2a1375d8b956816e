// zlib-format inflater, written to be small in the stub and still quick.
//
// Shape: input is pulled from the source into a 16 KiB buffer; output is
// decoded into a 64 KiB window (32 KiB of history plus room to decode ahead)
// and copied to the caller from there, so whatever the caller does not take
// stays for the next Read. When the window is full, its last 32 KiB slide to
// the front. Huffman codes decode through a 10-bit (lengths) or 8-bit
// (distances) primary table with second-level tables for longer codes.
// All of it is one allocation of about 90 KB, kept below the size at which
// heaps (Wine's among them) go to the system for every block.
//
// The Adler-32 trailer is not read: the package carries its own CRC-32 over
// every byte, and callers only ever take the announced number of bytes, so a
// check there would cost size and speed without catching anything new. Read
// returns 0 as soon as the final block has ended.
#include "package/inflate.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace tessel {
namespace {

// The bit buffer is one machine word; refills load a whole word at once
// (little-endian targets only, which all of ours are).
using Word = size_t;
constexpr unsigned kWordBits = sizeof(Word) * 8;

constexpr unsigned kInSize = 16384;
// Zeros kept after the input so that word loads near its end stay harmless.
constexpr unsigned kPad = 32;
// Input the hot loop wants in hand before a symbol: three word refills.
constexpr ptrdiff_t kLookahead = 16;
constexpr unsigned kHistory = 32768;
constexpr unsigned kWinSize = 2 * kHistory;
// Room a single symbol may need: the longest match plus the overshoot of the
// word-wise match copy.
constexpr unsigned kMargin = 258 + sizeof(Word);

constexpr unsigned kLitBits = 10, kDistBits = 8, kPreBits = 7;
constexpr unsigned kLitCap = 1334, kDistCap = 402;  // worst cases for these root sizes

// Table entry: bits 0-7 code length, 8-11 extra bits (or second-level table
// bits), 12-15 kind, 16-31 literal, base value or second-level table offset.
// An entry of no kind is an invalid code, so tables start out zeroed.
constexpr uint32_t kLit = 1u << 12, kLen = 1u << 13, kSub = 1u << 14, kEnd = 1u << 15;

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
  uint8_t mode, last, fixed, eof, cut, ok;
  uint32_t lit[kLitCap];
  uint32_t dist[kDistCap];
  uint8_t lens[320];
  uint16_t sorted[320];  // Build's scratch: symbols in code order
  uint8_t inbuf[kInSize + kPad];
  uint8_t win[kWinSize];
};

namespace {

using State = InflateStream::State;

// Moves the unread input to the front and reads more after it, until there
// is enough for a symbol or the source has ended; zeros follow the data.
void Refresh(State* s) {
  size_t keep = static_cast<size_t>(s->end - s->in);
  std::memmove(s->inbuf, s->in, keep);
  s->in = s->inbuf;
  while (keep < kLookahead && !s->eof) {
    int64_t n = s->src->Read(s->inbuf + keep, kInSize - keep);
    if (n <= 0)
      s->eof = 1;  // an error there can only mean the data is cut short
    else
      keep += static_cast<size_t>(n);
  }
  s->end = s->inbuf + keep;
  std::memset(s->inbuf + keep, 0, kPad);
}

// False when the input is used up.
bool Have(State* s) {
  if (s->in == s->end) Refresh(s);
  return s->in != s->end;
}

// Tops the bit buffer up byte by byte; at the end of the source it simply
// stops filling.
void Fill(State* s) {
  while (s->cnt < kWordBits - 8) {
    if (!Have(s)) return;
    s->buf |= static_cast<Word>(*s->in++) << s->cnt;
    s->cnt += 8;
  }
}

// The next n (<= 16) bits. Past the end of the input they read as zeros and
// `cut` is set, for the caller to check once it is done.
unsigned Take(State* s, unsigned n) {
  Fill(s);
  if (s->cnt < n) {
    s->cut = 1;
    s->cnt = n;
  }
  unsigned v = static_cast<unsigned>(s->buf & ((1u << n) - 1));
  s->buf >>= n;
  s->cnt -= n;
  return v;
}

// The table entry of a literal/length symbol (or, with `dist`, a distance
// symbol). Lengths and distances start with single steps; from then on each
// group of `1 << shift` codes has one more extra bit than the one before.
uint32_t Entry(unsigned i, bool dist) {
  unsigned shift = 1, base = 1;
  if (!dist) {
    if (i < 256) return i << 16 | kLit;  // also the code-length code's symbols
    if (i == 256) return kEnd;
    if (i == 285) return 258u << 16 | kLen;
    i -= 257;
    shift = 2;
    base = 3;
  }
  if (i >= (dist ? 30u : 28u)) return 0;  // 286, 287 and distances 30, 31 do not exist
  unsigned step = 1u << shift, extra = 0;
  if (i < step) {
    base += i;
  } else {
    extra = (i >> shift) - 1;
    base += (step + (i & (step - 1))) << extra;
  }
  return base << 16 | extra << 8 | kLen;
}

// Builds a decode table for a canonical code; the root size tells the
// tables apart (lengths, distances, code lengths). Rejects over-full codes
// and, as zlib does, incomplete ones other than a single 1-bit code.
bool Build(State* s, const uint8_t* lens, unsigned n, unsigned root) {
  const bool dist = root == kDistBits;
  uint32_t* const t = root == kLitBits ? s->lit : s->dist;
  const unsigned cap = root == kLitBits ? kLitCap : kDistCap;
  uint16_t* const sorted = s->sorted;
  uint16_t count[16] = {}, offs[16];
  for (unsigned i = 0; i < n; ++i) count[lens[i]]++;
  int left = 1;
  unsigned used = 0;
  for (unsigned len = 1; len < 16; ++len) {
    offs[len] = static_cast<uint16_t>(used);
    used += count[len];
    left = 2 * left - count[len];
    if (left < 0) return false;
  }
  if (left > 0) {
    if (left + (count[1] << 14) != 1 << 15) return false;
    // Codes that leave gaps (none, or one 1-bit code) get invalid entries
    // there; complete codes fill every entry of every table.
    std::memset(t, 0, sizeof *t << root);
  }

  // Codes in canonical order: by length, then by symbol.
  for (unsigned i = 0; i < n; ++i)
    if (lens[i]) sorted[offs[lens[i]]++] = static_cast<uint16_t>(i);
  unsigned code = 0, len = 0, next = 1u << root, prefix = ~0u, sub = 0, sub_bits = 0;
  for (unsigned k = 0; k < used; ++k, ++code) {
    unsigned i = sorted[k];
    code <<= lens[i] - len;
    len = lens[i];
    unsigned rev = 0;  // table index: the code's bits, first bit lowest
    for (unsigned j = 0, v = code; j < len; ++j, v >>= 1) rev = (rev << 1) | (v & 1);
    uint32_t* dst = t;
    unsigned size = 1u << root, step = len;
    if (len > root) {
      unsigned low = rev & (size - 1);
      if (low != prefix) {
        // A new second-level table, just big enough for the codes that
        // share this prefix (they are all among those still to come).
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
      rev >>= root;
      step = len - root;
    }
    for (uint32_t e = Entry(i, dist) | len; rev < size; rev += 1u << step) dst[rev] = e;
    count[len]--;
  }
  return true;
}

// Reads a block header; for Huffman blocks, also their code tables. The
// caller checks `cut` as well.
bool ReadHeader(State* s) {
  unsigned v = Take(s, 3);
  s->last = v & 1;
  v >>= 1;
  uint8_t* lens = s->lens;
  if (v == 0) {
    unsigned drop = s->cnt & 7;
    s->buf >>= drop;
    s->cnt -= drop;
    unsigned len = Take(s, 16);
    if ((len ^ Take(s, 16)) != 0xFFFF) return false;
    s->stored = len;
    s->mode = kStored;
    return true;
  }
  unsigned nlen = 288, ndist = 32;
  if (v == 1) {
    s->mode = kHuffman;
    if (s->fixed) return true;
    static const uint8_t kRuns[] = {144, 8, 112, 9, 24, 7, 8, 8, 32, 5};
    for (unsigned r = 0, i = 0; r < sizeof kRuns; r += 2)
      for (unsigned k = 0; k < kRuns[r]; ++k) lens[i++] = kRuns[r + 1];
  } else if (v == 2) {
    nlen = 257 + Take(s, 5);
    ndist = 1 + Take(s, 5);
    unsigned hclen = Take(s, 4);
    if (nlen > 286 || ndist > 30) return false;
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t pre[19] = {};
    for (unsigned i = 0; i < hclen + 4; ++i) pre[kOrder[i]] = static_cast<uint8_t>(Take(s, 3));
    // The code-length code decodes through the distance table's memory.
    if (!Build(s, pre, 19, kPreBits)) return false;
    for (unsigned i = 0, total = nlen + ndist; i < total;) {
      Fill(s);
      uint32_t e = s->dist[s->buf & ((1u << kPreBits) - 1)];
      if (!(e & kLit)) return false;
      Take(s, e & 0xFF);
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
      unsigned rep = kRepBase[symbol - 16] + Take(s, kRepBits[symbol - 16]);
      if (i + rep > total) return false;
      while (rep--) lens[i++] = value;
    }
    if (lens[256] == 0) return false;
    s->mode = kHuffman;
  } else {
    return false;
  }
  s->fixed = v == 1;
  return Build(s, lens, nlen, kLitBits) && Build(s, lens + nlen, ndist, kDistBits);
}

// Decodes symbols until the end of the block or until the window is full.
// Works on local copies of the bit reader so that they stay in registers. At
// the end of the source the refills run on into the zeros after the data; a
// symbol that took any of those bits is the sign of a cut-off stream, and its
// output is taken back.
bool Huffman(State* s) {
  Word buf = s->buf;
  unsigned cnt = s->cnt;
  const uint8_t* in = s->in;
  const uint8_t* end = s->end;
  uint8_t* op = s->op;
  // The tables and the window are reached through s: an address mode
  // instead of registers the 32-bit build does not have.
  uint8_t* mark = op;  // output before the current symbol
  bool ok = false, ended = false;

// Leaves at least kWordBits - 8 bits in buf.
#define REFILL()                  \
  {                               \
    Word w;                       \
    std::memcpy(&w, in, sizeof w); \
    buf |= w << cnt;              \
    in += (kWordBits - 1 - cnt) >> 3; \
    cnt |= kWordBits - 8;         \
  }
#define CONSUME(n) \
  buf >>= (n);     \
  cnt -= (n);
#define CUT_OFF() (in > end && static_cast<size_t>(in - end) * 8 > cnt)

  for (;;) {
    if (end - in < kLookahead) {
    check:
      // Only a symbol that began this close to the end can have run past
      // it, so this is the one place to look, also after the last symbol.
      if (CUT_OFF()) {
        op = mark;
        goto out;
      }
      if (ended) break;
      mark = op;
      if (!s->eof) {
        s->in = in;
        Refresh(s);
        in = s->in;
        end = s->end;
      }
    }
    if (op > s->win + kWinSize - kMargin) {  // window full
      ended = true;
      goto check;
    }
    REFILL();
    uint32_t e = s->lit[buf & ((1u << kLitBits) - 1)];
    if (e & kSub) e = s->lit[(e >> 16) + ((buf >> kLitBits) & ((1u << ((e >> 8) & 15)) - 1))];
    CONSUME(e & 0xFF);
    if (e & kLit) {
      *op++ = static_cast<uint8_t>(e >> 16);
      continue;
    }
    if (!(e & kLen)) {
      if (!(e & kEnd)) goto out;
      s->mode = kHeader;
      ended = true;
      goto check;
    }
    unsigned n = (e >> 8) & 15;
    unsigned len = (e >> 16) + static_cast<unsigned>(buf & ((1u << n) - 1));
    CONSUME(n);
    if (kWordBits == 32) REFILL();
    e = s->dist[buf & ((1u << kDistBits) - 1)];
    if (e & kSub) e = s->dist[(e >> 16) + ((buf >> kDistBits) & ((1u << ((e >> 8) & 15)) - 1))];
    CONSUME(e & 0xFF);
    if (kWordBits == 32) REFILL();
    n = (e >> 8) & 15;
    unsigned dist = (e >> 16) + static_cast<unsigned>(buf & ((1u << n) - 1));
    CONSUME(n);
    // An invalid distance code reads as distance 0.
    if (dist - 1 >= static_cast<unsigned>(op - s->win)) goto out;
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
    } else if (dist == 1) {  // a run of one byte: zeros in binaries, mostly
      std::memset(op, op[-1], len);
      op = stop;
    } else {
      do *op++ = *from++;
      while (op < stop);
    }
  }
  ok = true;
out:
  if (in > end) {  // hand back look-ahead bytes taken from the zeros
    cnt -= static_cast<unsigned>(in - end) * 8;
    in = end;
  }
#undef REFILL
#undef CONSUME
#undef CUT_OFF
  s->buf = buf;
  s->cnt = cnt;
  s->in = in;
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
      if (!ReadHeader(s) || s->cut) s->mode = kError;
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
        if (!Have(s)) {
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
  // Only the bookkeeping is set up: buffers and tables are written before
  // they are read, and clearing 90 KB would cost small streams dearly.
  State* s = state_;
  if (!s) return;
  std::memset(s, 0, offsetof(State, lit));
  s->src = &source;
  s->in = s->end = s->inbuf;
  s->op = s->rp = s->win;
  unsigned cmf = Take(s, 8), flg = Take(s, 8);
  s->ok = !s->cut && (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && !(flg & 0x20) &&
          (cmf << 8 | flg) % 31 == 0;
  if (!s->ok) s->mode = kError;
}

InflateStream::~InflateStream() { std::free(state_); }

bool InflateStream::Ok() const { return state_ && state_->ok; }

int64_t InflateStream::Read(void* buffer, int64_t count) {
  State* s = state_;
  if (!s || count < 0) return -1;
  // No buffer a 32-bit process can hold is larger.
  if (sizeof(size_t) < 8 && count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t want = static_cast<size_t>(count), done = 0;
  while (done < want) {
    size_t n = static_cast<size_t>(s->op - s->rp);
    if (n == 0) {
      if (s->mode >= kDone) break;
      Produce(s);
      continue;
    }
    if (n > want - done) n = want - done;
    std::memcpy(out + done, s->rp, n);
    s->rp += n;
    done += n;
  }
  s->delivered += done;
  // Bytes decoded before a data error are delivered first; the error shows
  // on the next call.
  return done == 0 && s->mode == kError ? -1 : static_cast<int64_t>(done);
}

int64_t InflateStream::Position() { return state_ ? state_->delivered : 0; }

}  // namespace tessel
