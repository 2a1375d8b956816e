#include "package/blocks.h"

#include <memory>

#include "package/crc32.h"
#include "package/inflate.h"
#include "package/layout.h"

namespace tessel {

namespace {

// Writes piece k where the destination stands; with the check, reads it back
// from the file into its half: the CRC is of the bytes that landed.
void WritePiece(Pipe& p, long k) {
  Stream& out = *p.out;
  char* piece = p.piece[k & 1];
  const long n = p.length[k & 1];
  if (p.failed) return;
  if (out.Write(piece, n) != n) {
    p.failed = true;
    return;
  }
  if (p.check) {
    if (!out.Seek(p.at) || out.Read(piece, n) != n) {
      p.unread = true;
      out.Seek(p.at + n);
    }
    p.running = Crc32Update(p.running, piece, static_cast<size_t>(n));
  }
  p.at += n;
}

}  // namespace

namespace {

// Some 0.25 ms here (29 ns a pause), a 64 KiB piece's inflate.
constexpr int kPauseSpins = 1 << 13;

// The side's worker: 0 the inflating one, 1 the helper.
int Side(Pipe& p, int side) { return side ? static_cast<int>(LoadShared(p.asked)) - 1 : p.owner; }

// Sets `value` and wakes the other side if it rests. Both this and Pause
// store before they look (full barriers): neither can miss the other.
void Tell(Pipe& p, long& value, long x, int side) {
  __atomic_exchange_n(&value, x, __ATOMIC_SEQ_CST);
  if (LoadShared(p.resting[side])) p.workers->Wake(Side(p, side));
}

// Rests this side unless `value` has moved from `seen` meanwhile; a Wake
// without a Rest leaves the signal set, so the next one comes back at once
// and its caller looks again.
// First it spins for about as long as a piece takes to inflate: a Wake is a
// round trip to the system (under Wine, to its server) that the inflating
// side would otherwise pay for every piece.
void Pause(Pipe& p, long& value, long seen, int side) {
  for (int spin = 0; spin < kPauseSpins && LoadShared(value) == seen; ++spin) __builtin_ia32_pause();
  __atomic_exchange_n(&p.resting[side], 1, __ATOMIC_SEQ_CST);
  if (LoadShared(value) == seen) p.workers->Rest(Side(p, side));
  StoreShared(p.resting[side], 0);
}

}  // namespace

void HelpPipe(Pipe& p, int me) {
  long open = 0;
  if (!__atomic_compare_exchange_n(&p.asked, &open, me + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return;
  for (;;) {
    // In this order: no piece is posted after `ended`, and `written` is set
    // up to `posted` when the helper is let in.
    const long ended = LoadShared(p.ended);
    const long posted = LoadShared(p.posted);
    const long k = p.written;
    if (k < posted) {
      WritePiece(p, k);
      Tell(p, p.written, k + 1, 0);
    } else if (ended) {
      break;
    } else {
      // The end wakes the helper whether it rests or not.
      Pause(p, p.posted, posted, 1);
    }
  }
  // The pipe is not touched after this; the inflating worker rests or is
  // about to.
  Workers& workers = *p.workers;
  const int owner = p.owner;
  StoreShared(p.done, 1);
  workers.Wake(owner);
}

uint32_t CopyInChunks(Platform& platform, Stream& destination, Stream& source, uint32_t count, bool* write_failed,
                      Pipe* pipe) {
  Pipe own;
  if (!pipe) {
    pipe = &own;
    own.check = own.failed = false;
  }
  pipe->out = &destination;
  // Not zeroed (each byte handed on is read first): a small file's block
  // does not clear a buffer of its whole size.
  uint32_t size = count < kCopyChunk ? count : kCopyChunk;
  std::unique_ptr<char[]> buffer(new char[size]);
  pipe->piece[0] = pipe->piece[1] = buffer.get();
  Workers* workers = pipe->workers;
  // A large file's pieces take the buffer's halves in turn.
  const bool large = workers && count > kPipeFrom;
  if (large) {
    size /= 2;
    pipe->piece[1] += size;
    pipe->posted = pipe->written = pipe->ended = pipe->done = pipe->resting[0] = pipe->resting[1] = 0;
    StoreShared(pipe->asked, 0);
    workers->Help();
  }
  bool joined = false;
  uint32_t total = 0;
  uint32_t remaining = count;
  for (long k = 0; remaining > 0; ++k) {
    if (!PumpMessages(platform)) break;
    // A helper that asked is let in between two pieces.
    if (!joined && LoadShared(pipe->asked) > 0) {
      joined = true;
      StoreShared(pipe->written, k);
      StoreShared(pipe->posted, k);
    }
    // This half is free once the piece before the last is written.
    if (joined)
      for (long seen; (seen = LoadShared(pipe->written)) < k - 1;) Pause(*pipe, pipe->written, seen, 0);
    if (pipe->failed) break;
    const int64_t got = source.Read(pipe->piece[k & 1], remaining < size ? remaining : size);
    if (got <= 0) break;
    pipe->length[k & 1] = got;
    if (joined) {
      Tell(*pipe, pipe->posted, k + 1, 1);
    } else {
      WritePiece(*pipe, k);
    }
    total += got;
    remaining -= got;
  }
  if (large) {
    // Closed to any helper still to come; one that asked writes what was
    // posted and lets go.
    StoreShared(pipe->ended, 1);
    long open = 0;
    if (!__atomic_compare_exchange_n(&pipe->asked, &open, -1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      workers->Wake(static_cast<int>(pipe->asked) - 1);
      while (!LoadShared(pipe->done)) Pause(*pipe, pipe->done, 0, 0);
      // Closed for whatever this slot holds next.
      StoreShared(pipe->asked, -1);
    }
  }
  if (pipe->failed && write_failed) *write_failed = true;
  return total;
}

void ReportShortOutput(Platform& platform) {
  platform.ui.SetText(Control::kMainWindow, kDecompressError);
  RaiseOutcome(platform.process, kExitStepFailed);
}

DecodeResult DecodeBlock(Platform& platform, Stream& block, Stream& destination, uint32_t limit) {
  DecodeResult result = InflateBlock(platform, block, destination, limit);
  if (result.short_output) ReportShortOutput(platform);
  return result;
}

DecodeResult InflateBlock(Platform& platform, Stream& block, Stream& destination, uint32_t limit, Pipe* pipe) {
  DecodeResult result;
  block.Seek(0);
  uint32_t n = 0;
  if (ReadU32(block, &n) && n != 0) {
    if (AnnouncesTooMuch(n, limit, block.Size())) {
      result.short_output = true;
    } else if (InflateStream inflater(block); inflater.Ok()) {
      const uint32_t copied = CopyInChunks(platform, destination, inflater, n, &result.write_failed, pipe);
      // A refused write ends the copy short, even where the pieces posted
      // before it are all counted.
      result.short_output = copied != n || result.write_failed;
    }
  }
  destination.Seek(0);
  return result;
}

int64_t SizedBlockExtent(Stream& s, int64_t* start) {
  uint32_t length = 0;
  *start = s.Size();
  if (!ReadU32(s, &length)) return 0;
  *start = s.Position();
  const int64_t left = s.Size() - *start;
  const int64_t take = left < 0 ? 0 : (static_cast<int64_t>(length) < left ? length : left);
  if (take < static_cast<int64_t>(length)) s.ran_out = true;
  return take;
}

std::unique_ptr<MemoryStream> ReadSizedBlock(Platform& platform, Stream& package) {
  int64_t at;
  const int64_t take = SizedBlockExtent(package, &at);
  // Decoded where it is; the window keeps its own place, since decoding lets
  // window messages run and whatever ran then may have moved the package,
  // and callers rely on standing right after the block.
  BoundedStream block(package, at, take);
  std::unique_ptr<MemoryStream> decoded(new MemoryStream());
  DecodeBlock(platform, block, *decoded, kSizedBlockLimit);
  package.Seek(at + take);
  return decoded;
}

}  // namespace tessel
