#include "package/blocks.h"

#include <memory>

#include "package/inflate.h"
#include "package/layout.h"

namespace tessel {

int64_t CopyInChunks(Platform& platform, Stream& destination, Stream& source, int64_t count,
                     bool* write_failed) {
  if (count == 0) {
    source.Seek(0);
    count = source.Size();
    if (count <= 0) return 0;
  }
  // Not zeroed (each byte handed on is read first): a small file's block
  // does not clear a buffer of its whole size.
  const int64_t size = count < kCopyChunk ? count : kCopyChunk;
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
  int64_t total = 0;
  int64_t remaining = count;
  while (remaining > 0) {
    if (!PumpMessages(platform)) break;
    int64_t want = remaining < size ? remaining : size;
    int64_t got = source.Read(buffer.get(), want);
    if (got < 0) break;
    if (got > 0 && destination.Write(buffer.get(), got) != got) {
      if (write_failed) *write_failed = true;
      break;
    }
    total += got;
    remaining -= got;
    if (got == 0) break;
  }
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

DecodeResult InflateBlock(Platform& platform, Stream& block, Stream& destination, uint32_t limit) {
  DecodeResult result;
  block.Seek(0);
  uint32_t n = 0;
  if (ReadU32(block, &n) && n != 0) {
    if (AnnouncesTooMuch(n, limit, block.Size())) {
      result.short_output = true;
    } else if (InflateStream inflater(block); inflater.Ok()) {
      int64_t copied = CopyInChunks(platform, destination, inflater, n, &result.write_failed);
      result.short_output = copied != static_cast<int64_t>(n);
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
