#include "package/writer/block_encoder.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "package/writer.h"
#include "platform/stream.h"

namespace tessel {
namespace writer {

namespace {

constexpr int kCompressionLevel = 12;  // libdeflate's best

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: level 12 keeps large match tables worth reusing.
libdeflate_compressor* ThreadCompressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  return compressor.get();
}

// Raw inflate of `deflate`, into `check` when given. `final_start` and
// `end` are bit positions: where the last block starts, where the data ends.
bool WalkDeflate(const std::string& deflate, std::string* check, int64_t* final_start, int64_t* end) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflate.data()));
  z.avail_in = static_cast<uInt>(deflate.size());
  unsigned char scratch[65536];
  int64_t start = 0, stop = -1;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = scratch;
    z.avail_out = sizeof scratch;
    rc = inflate(&z, Z_BLOCK);
    if (check) check->append(reinterpret_cast<char*>(scratch), sizeof scratch - z.avail_out);
    // Z_BLOCK stops at each block boundary, with fewer than 8 bits in hand;
    // the one after the final block (64) is where the data ends.
    if (rc == Z_OK && (z.data_type & 128)) {
      int64_t at = static_cast<int64_t>(z.total_in) * 8 - (z.data_type & 7);
      if (z.data_type & 64) {
        stop = at;
      } else {
        start = at;
      }
    }
  }
  if (check && z.avail_in != 0) rc = Z_DATA_ERROR;  // stopped before the end
  if (rc == Z_STREAM_END) {
    if (final_start) *final_start = start;
    if (end) *end = stop;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

const char kZlibHead[2] = {'\x78', '\xDA'};

bool EncodePiece(const char* data, size_t size, bool last_piece, std::string* out) {
  libdeflate_compressor* compressor = ThreadCompressor();
  if (!compressor) return false;
  out->resize(libdeflate_deflate_compress_bound(compressor, size) + 8);
  size_t n = libdeflate_deflate_compress(compressor, data, size, &(*out)[0], out->size());
  if (n == 0) return false;
  out->resize(n);
  if (last_piece) return true;
  int64_t start = 0, end = 0;
  if (!WalkDeflate(*out, nullptr, &start, &end) || end < 0 || static_cast<uint64_t>(end + 7) / 8 != n) return false;
  (*out)[static_cast<size_t>(start >> 3)] &= static_cast<char>(~(1u << (start & 7)));
  // The stored block's three header bits go into the zero padding of the
  // last byte when they fit, else into a byte of their own.
  if (end % 8 == 0 || end % 8 > 5) out->push_back('\0');
  out->append("\0\0\xFF\xFF", 4);
  // Proof before use: closed by a final empty block, the piece gives its data back.
  std::string check;
  if (!WalkDeflate(*out + std::string("\x01\0\0\xFF\xFF", 5), &check, nullptr, nullptr)) return false;
  return check.size() == size && std::memcmp(check.data(), data, size) == 0;
}

namespace {

bool EncodeInPieces(const char* data, size_t size, std::string* out) {
  const size_t n = (size + kPieceSize - 1) / kPieceSize;
  std::vector<std::string> pieces(n);
  std::vector<char> ok(n, 0);
  size_t next = 0;
  std::mutex mutex;
  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (next == n) return;
        i = next++;
      }
      size_t at = i * kPieceSize;
      ok[i] = EncodePiece(data + at, std::min(kPieceSize, size - at), i + 1 == n, &pieces[i]);
    }
  };
  std::vector<std::thread> pool;
  size_t threads = std::min<size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (char piece_ok : ok)
    if (!piece_ok) return false;
  AppendU32(*out, static_cast<uint32_t>(size));
  out->append(kZlibHead, 2);
  for (std::string& piece : pieces) {
    *out += piece;
    std::string().swap(piece);
  }
  uint32_t adler = libdeflate_adler32(1, data, size);
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(adler >> shift));
  return true;
}

}  // namespace

bool EncodeBlockInto(const char* data, size_t size, std::string* out) {
  out->clear();
  libdeflate_compressor* compressor = ThreadCompressor();
  if (!compressor || size > kMaxFileSize) return false;
  if (MadeInPieces(size)) {
    if (EncodeInPieces(data, size, out)) return true;
    out->clear();  // a piece that did not come out right: the file in one go
  }
  size_t bound = libdeflate_zlib_compress_bound(compressor, size);
  AppendU32(*out, static_cast<uint32_t>(size));
  out->resize(4 + bound);
  size_t stored = libdeflate_zlib_compress(compressor, data, size, &(*out)[4], bound);
  if (stored == 0) return false;
  out->resize(4 + stored);
  return true;
}

std::string SizedBlock(const std::string& block) {
  std::string out;
  AppendU32(out, static_cast<uint32_t>(block.size()));
  out += block;
  return out;
}

}  // namespace writer

std::string EncodeBlock(const std::string& data) {
  std::string out;
  writer::EncodeBlockInto(data.data(), data.size(), &out);
  return out;
}

}  // namespace tessel
