#include "package/crc32.h"

#include <memory>

#include "package/layout.h"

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
std::string CrcFromPosition(Platform& p, Stream& s, int64_t at, int64_t size) {
  // Not zeroed: every byte used is read first.
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kCrcChunk]);
  uint32_t running = 0xFFFFFFFFu;
  while (at < size) {
    p.ui.PumpMessages();
    int64_t got = s.Read(chunk.get(), kCrcChunk);
    if (got <= 0) return kCrcError;
    at += got;
    running = Crc32Update(running, chunk.get(), static_cast<size_t>(got));
  }
  return CrcText(~running);
}

std::string FileCrcFrom(Platform& p, const std::string& path, int64_t from) {
  StreamPtr s = p.files.OpenRead(path);
  int64_t size = s ? s->Size() : -1;
  // A file that ends before `from` covers nothing: "00000000".
  if (size < 0 || !s->Seek(from)) return kCrcError;
  return CrcFromPosition(p, *s, from, size);
}

}  // namespace

std::string FileCrcText(Platform& p, const std::string& path) { return FileCrcFrom(p, path, 0); }

std::string PackageCrcText(Platform& p, const std::string& path) {
  return FileCrcFrom(p, path, kCrcCoveredFrom);
}

std::string StreamCrcText(Platform& p, Stream& s) {
  if (!s.Seek(0)) return kCrcError;
  return CrcFromPosition(p, s, 0, s.Size());
}

}  // namespace tessel
