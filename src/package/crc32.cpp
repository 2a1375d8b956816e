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

// a * b modulo the CRC's polynomial, bit 31 being x^0 (the reflected order).
uint32_t MultiplyModPoly(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = 1u << 31; m; m >>= 1) {
    if (a & m) product ^= b;
    b = b & 1 ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return product;
}

}  // namespace

uint32_t Crc32Combine(uint32_t a, uint32_t b, uint32_t b_length) {
  // a times x^(8 * b_length): the squares x^8, x^16, x^32, ... picked by
  // the length's bits.
  for (uint32_t square = 1u << 23; b_length; b_length >>= 1, square = MultiplyModPoly(square, square))
    if (b_length & 1) a = MultiplyModPoly(a, square);
  return a ^ b;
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

// Takes pieces until none is left; one that cannot be read fails the share.
void ReadPieces(CrcShare& share, Stream& s) {
  for (long k; (k = __atomic_fetch_add(&share.next, 1, __ATOMIC_ACQ_REL)) < share.pieces;) {
    const uint32_t at = k * share.piece;
    const uint32_t end = share.size - at > share.piece ? at + share.piece : share.size;
    uint32_t running;
    if (s.Seek(at) && CrcRun(*share.platform, s, at, end, &running))
      share.crc[k] = ~running;
    else
      StoreShared(share.failed, 1);
  }
}

}  // namespace

void HelpCrc(CrcShare& share) {
  long in = LoadShared(share.in);
  do {
    if (in < 0) return;
  } while (!__atomic_compare_exchange_n(&share.in, &in, in + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  // A file that will not open here is left to the others.
  if (StreamPtr file = share.platform->files.OpenReadBeside(*share.path)) ReadPieces(share, *file);
  // The share is not touched after this: its reader may be done with it.
  Platform& platform = *share.platform;
  const int owner = share.owner;
  if (__atomic_sub_fetch(&share.in, 1, __ATOMIC_ACQ_REL) == 0) platform.workers->Wake(owner);
}

std::string FileCrcText(Platform& platform, const std::string& path) {
  return OpenedFileCrcText(platform, platform.files.OpenRead(path).get());
}

std::string OpenedFileCrcText(Platform& platform, Stream* file) {
  int64_t size = file ? file->Size() : -1;
  if (size < 0) return kCrcError;
  return CrcFromPosition(platform, *file, 0, size);
}

std::string SharedFileCrcText(Platform& platform, Stream* file, const std::string& path, CrcShare& share,
                              Workers* workers, int worker) {
  int64_t size = file ? file->Size() : -1;
  if (!workers || size <= kCrcShareFrom || size >> 32) return OpenedFileCrcText(platform, file);
  share.platform = &platform;
  share.path = &path;
  // A multiple of the read chunk; fewer than kCrcPieces pieces.
  // In 32 bits: a file of the list is under 4 GiB, and 64-bit division
  // would bring in a library routine.
  const uint32_t bytes = share.size = static_cast<uint32_t>(size);
  share.piece = ((bytes / kCrcPieces) | (kCrcChunk - 1)) + 1;
  share.pieces = static_cast<long>(bytes / share.piece + (bytes % share.piece != 0));
  share.next = 0;
  share.owner = worker;
  share.failed = 0;
  StoreShared(share.in, 0);
  // One offer for each other worker there may be; those not taken find it closed.
  for (int i = 1; i < kMaxWorkers; ++i) workers->Help();
  ReadPieces(share, *file);
  // Closed once no helper is in; one still reading wakes this worker last.
  for (long in = 0; !__atomic_compare_exchange_n(&share.in, &in, -1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
       in = 0)
    workers->Rest(worker);
  if (share.failed) return kCrcError;
  uint32_t crc = share.crc[0];
  for (long k = 1; k < share.pieces; ++k)
    crc = Crc32Combine(crc, share.crc[k], k + 1 < share.pieces ? share.piece : bytes - k * share.piece);
  return CrcText(crc);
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
