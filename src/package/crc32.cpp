#include "package/crc32.h"

#include <vector>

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

// Reads from the stream's position to its end; "error000" when a read fails
// or delivers nothing before the end (a file shrunk underneath us).
std::string CrcFromPosition(Platform& p, Stream& s) {
  std::vector<unsigned char> chunk(kCrcChunk);
  uint32_t running = 0xFFFFFFFFu;
  int64_t size = s.Size();
  // Counted here rather than asked of the stream: a file's position is a
  // system call per chunk.
  for (int64_t at = s.Position(); at < size;) {
    p.ui.PumpMessages();
    int64_t got = s.Read(chunk.data(), kCrcChunk);
    if (got <= 0) return kCrcError;
    at += got;
    running = Crc32Update(running, chunk.data(), static_cast<size_t>(got));
  }
  return CrcText(~running);
}

std::string FileCrcFrom(Platform& p, const std::string& path, int64_t from) {
  StreamPtr s = p.files.OpenRead(path);
  if (!s || s->Size() < 0) return kCrcError;
  if (s->Size() > from && !s->Seek(from)) return kCrcError;
  if (s->Size() <= from) return CrcText(0);
  return CrcFromPosition(p, *s);
}

}  // namespace

std::string FileCrcText(Platform& p, const std::string& path) { return FileCrcFrom(p, path, 0); }

std::string PackageCrcText(Platform& p, const std::string& path) {
  return FileCrcFrom(p, path, kCrcCoveredFrom);
}

std::string StreamCrcText(Platform& p, Stream& s) {
  if (!s.Seek(0)) return kCrcError;
  return CrcFromPosition(p, s);
}

}  // namespace tessel
