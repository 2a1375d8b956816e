#include "installer/extract_entry.h"

#include "package/blocks.h"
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

bool ExtractEntry(App& app, const std::string& target, int64_t block_length, std::string* crc) {
  Files& files = app.platform.files;
  Stream& package = *app.package;
  int64_t start = package.Position();
  int64_t end = BlockEnd(package, block_length);

  bool written = false;
  {
    // Only a file that is there can be read-only.
    uint32_t attributes;
    if (!crc && files.GetAttributes(target, &attributes) && (attributes & kAttrReadOnly))
      files.SetAttributes(target, kAttrNormal);
    StreamPtr out = files.OpenWrite(target);
    if (out) {
      // Decoded straight from the package: only the decoder's buffers are
      // held, whatever the size of the file.
      BoundedStream block(package, start, end - start);
      written = !DecodeBlock(app.platform, block, *out).write_failed;
      // The bytes on disk, read back through the handle that wrote them:
      // no second open and close per file.
      if (written && crc) *crc = StreamCrcText(app.platform, *out);
    }
  }
  if (app.Ended()) return written;
  // The inflater may stop short of the block's end; the next block starts there all the same.
  package.Seek(end);
  if (!written) LogLine(app, "", target, kFailed);
  return written;
}

}  // namespace tessel
