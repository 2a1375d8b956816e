#include "package/crc32.h"

#include <memory>

#include "package/layout.h"
#include "package/package_view.h"

namespace tessel {

uint32_t Crc32(const std::string& bytes) {
  return ~Crc32Update(0xFFFFFFFFu, bytes.data(), bytes.size());
}

std::string CrcText(uint32_t crc) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, crc >>= 4) text[i] = kHex[crc & 15];
  return text;
}

namespace {

// Reads from `at` (the stream's position) to `size`; "error000" when a read
// fails or delivers nothing before the end (a file shrunk underneath us).
// Position and size come from the caller: each is a system call on a file.
// `package`: the first chunk is the package's from offset 42.
std::string CrcFromPosition(Platform& platform, Stream& s, int64_t at, int64_t size, bool package = false) {
  // Not zeroed: every byte used is read first.
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kCrcChunk]);
  uint32_t running = 0xFFFFFFFFu;
  while (at < size) {
    platform.ui.PumpMessages();
    int64_t got = s.Read(chunk.get(), kCrcChunk);
    if (got <= 0) return kCrcError;
    // The fields a signer changes count as zero (package/package_view.h).
    if (package && got >= kSigningFieldsEnd - kCrcCoveredFrom)
      ClearSigningFields(reinterpret_cast<char*>(chunk.get()), kCrcCoveredFrom);
    package = false;
    at += got;
    running = Crc32Update(running, chunk.get(), static_cast<size_t>(got));
  }
  return CrcText(~running);
}

}  // namespace

std::string FileCrcText(Platform& platform, const std::string& path) {
  StreamPtr s = platform.files.OpenRead(path);
  int64_t size = s ? s->Size() : -1;
  if (size < 0) return kCrcError;
  return CrcFromPosition(platform, *s, 0, size);
}

std::string PackageCrcText(Platform& platform, Stream& package) {
  return CrcFromPosition(platform, package, kCrcCoveredFrom, package.Size(), true);
}

std::string StreamCrcText(Platform& platform, Stream& s) {
  if (!s.Seek(0)) return kCrcError;
  return CrcFromPosition(platform, s, 0, s.Size());
}

}  // namespace tessel
