#include "installer/extract_entry.h"

#include "package/crc32.h"
#include "run/run_texts.h"

namespace tessel {

int64_t BlockEnd(Stream& package, int64_t block_length) {
  int64_t start = package.Position();
  int64_t end = start + (block_length < 0 ? 0 : block_length);
  int64_t size = package.Size();
  if (size >= 0 && end > size) {
    end = size > start ? size : start;
    package.ran_out = true;
  }
  return end;
}

DecodeResult WriteEntry(Platform& platform, Stream& block, const std::string& target, std::string* crc,
                        Pipe& pipe) {
  Files& files = platform.files;
  DecodeResult result;
  result.write_failed = true;
  // Only a file that is there can be read-only.
  uint32_t attributes;
  if (!crc && files.GetAttributes(target, &attributes) && (attributes & kAttrReadOnly))
    files.SetAttributes(target, kAttrNormal);
  StreamPtr out = files.OpenWrite(target);
  if (out) {
    // Decoded straight from the package: only the decoder's buffers are
    // held, whatever the size of the file. The bytes on disk are read back
    // piece by piece through the handle that wrote them: no second open
    // and close per file, and a piece read while it is still in the cache.
    pipe.at = 0;
    pipe.running = 0xFFFFFFFFu;
    pipe.check = crc;
    pipe.unread = pipe.failed = false;
    result = InflateBlock(platform, block, *out, 0xFFFFFFFF, &pipe);
    if (!result.write_failed && crc) *crc = pipe.unread ? kCrcError : CrcText(~pipe.running);
  }
  return result;
}

bool ReportWritten(App& app, const std::string& target, DecodeResult written) {
  if (written.short_output) ReportShortOutput(app.platform);
  if (written.write_failed) LogLine(app, "", target, kFailed);
  return !written.write_failed;
}

bool ExtractEntry(App& app, const std::string& target, int64_t block_length, std::string* crc) {
  Stream& package = *app.package;
  int64_t start = package.Position();
  int64_t end = BlockEnd(package, block_length);
  BoundedStream block(package, start, end - start);
  Pipe alone;
  DecodeResult written = WriteEntry(app.platform, block, target, crc, alone);
  if (app.Ended()) {
    if (written.short_output) ReportShortOutput(app.platform);
    return !written.write_failed;
  }
  // The inflater may stop short of the block's end; the next block starts there all the same.
  package.Seek(end);
  return ReportWritten(app, target, written);
}

}  // namespace tessel
