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

// Reads from `at` (the stream's position) to `size` into the running value;
// false when a read fails or delivers nothing before the end (a file shrunk
// underneath us). Position and size come from the caller: each is a system
// call on a file. `package`: the first chunk is the package's from offset 42.
bool CrcRun(Platform& platform, Stream& s, int64_t at, int64_t size, uint32_t* value, bool package = false) {
  // Not zeroed: every byte used is read first.
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kCrcChunk]);
  uint32_t running = 0xFFFFFFFFu;
  while (at < size) {
    platform.ui.PumpMessages();
    int64_t got = s.Read(chunk.get(), size - at < kCrcChunk ? size - at : kCrcChunk);
    if (got <= 0) return false;
    // The fields a signer changes count as zero (package/package_view.h).
    if (package && got >= kSigningFieldsEnd - kCrcCoveredFrom)
      ClearSigningFields(reinterpret_cast<char*>(chunk.get()), kCrcCoveredFrom);
    package = false;
    at += got;
    running = Crc32Update(running, chunk.get(), static_cast<size_t>(got));
  }
  *value = running;
  return true;
}

std::string CrcFromPosition(Platform& platform, Stream& s, int64_t at, int64_t size) {
  uint32_t running;
  return CrcRun(platform, s, at, size, &running) ? CrcText(~running) : kCrcError;
}

}  // namespace

std::string FileCrcText(Platform& platform, const std::string& path) {
  return OpenedFileCrcText(platform, platform.files.OpenRead(path).get());
}

std::string OpenedFileCrcText(Platform& platform, Stream* file) {
  int64_t size = file ? file->Size() : -1;
  if (size < 0) return kCrcError;
  return CrcFromPosition(platform, *file, 0, size);
}

std::string PackageCrcText(Platform& platform, Stream& package, int padding, const std::string& stored,
                           int64_t* end) {
  int64_t size = package.Size();
  if (size - padding < kSigningFieldsEnd) padding = 0;
  const int64_t body = size - padding;
  uint32_t running;
  unsigned char last[kSignatureAlignment];
  if (!CrcRun(platform, package, kCrcCoveredFrom, body, &running, true) || package.Read(last, padding) != padding)
    return kCrcError;
  // The bytes taken off must all be zero: from the last one that is not, on.
  int from = 0;
  for (int i = 0; i < padding; ++i)
    if (last[i]) from = i + 1;
  for (int i = 0;; ++i) {
    std::string text = CrcText(~running);
    if (i == padding || (i >= from && text == stored)) {
      *end = body + i;
      return text;
    }
    running = Crc32Update(running, last + i, 1);
  }
}

}  // namespace tessel
