/*
 * Turns a packaged file into its block and table line, or reads one piece of a large host file.
 * MakeFileBlock reads or borrows the data, checks its size, takes or makes the block, and writes
 * the line last because that needs the block's length. Failures are reported as text for the
 * caller to show.
 */
#include "package/writer/file_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "package/crc32.h"
#include "package/strings.h"
#include "package/writer/block_encoder.h"

namespace tessel::writer {

std::string ErrnoText() { return std::strerror(errno); }

namespace {

bool ReadHostFile(const std::string& path, std::string* data, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path + ": " + ErrnoText();
    return false;
  }
  data->clear();
  std::error_code ec;
  uintmax_t expected = std::filesystem::file_size(path, ec);
  // Only a hint: the loop below decides the real size, so a file that grows meanwhile is still
  // read.
  if (!ec && expected <= kMaxFileSize) data->reserve(static_cast<size_t>(expected));
  char piece[65536];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) {
    data->append(piece, got);
    // Stops just past the limit and still returns true; MakeFileBlock's own size check then
    // rejects the data.
    if (data->size() > kMaxFileSize) break;
  }
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) {
    *error = "cannot read " + path + ": " + ErrnoText();
    return false;
  }
  return true;
}

}  // namespace

uint64_t ExpectedSize(const PackageFile& file) {
  if (file.source_path.empty()) return file.data.size();
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(file.source_path, ec);
  // With 0 a missing file is not Streamed, so it reaches ReadHostFile, whose open reports the
  // error.
  return ec ? 0 : size;
}

void MakeFileBlock(const PackageFile& file, FileBlock* out) {
  // The contents matter only while the line or the block must be computed; with both given, the
  // host file is not opened.
  bool need_data = !file.entry_line || !file.block;
  std::string loaded;
  const std::string* data = &file.data;
  const std::string where = file.relative_path.empty() ? file.source_path : file.relative_path;
  if (need_data && !file.source_path.empty()) {
    if (ExpectedSize(file) > kMaxFileSize) {
      out->error = where + ": more than 4294967295 bytes, the largest file a package can hold";
      return;
    }
    if (!ReadHostFile(file.source_path, &loaded, &out->error)) return;
    data = &loaded;
  }
  if (data->size() > kMaxFileSize) {
    out->error = where + ": more than 4294967295 bytes, the largest file a package can hold";
    return;
  }
  out->size = data->size();
  if (file.block) {
    out->block = *file.block;
  } else if (!EncodeBlockInto(data->data(), data->size(), &out->block)) {
    out->error = where + ": compression failed (out of memory?)";
    return;
  }
  if (out->block.size() > kMaxFileSize) {
    out->error = where + ": compressed block too large";
    return;
  }
  if (file.entry_line) {
    out->line = *file.entry_line;
  } else {
    uint32_t crc = ~Crc32Update(0xFFFFFFFFu, data->data(), data->size());
    out->line = FileLine(file, data->size(), crc, out->block.size());
  }
}

bool Streamed(const PackageFile& file, uint64_t size) {
  // Exactly 2097152 bytes is still done whole, one more is streamed. Above kMaxFileSize the answer
  // is false, so MakeFileBlock gets to report the size.
  return !file.source_path.empty() && !file.entry_line && !file.block && MadeInPieces(size) &&
         size <= kMaxFileSize;
}

bool ReadPiece(const std::string& path, uint64_t offset, size_t size, std::string* data, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + ErrnoText();
    return false;
  }
  data->resize(size);
  size_t got = 0;
  int failure = 0;  // 0: the file ended early
  while (got < size) {
    // pread may return less than asked, so each round continues at offset + got.
    ssize_t n = pread(fd, &(*data)[got], size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // Kept now because close may change errno before the message is built.
    if (n < 0) failure = errno;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got < size) {
    *error = "cannot read " + path + ": " +
             (failure ? std::string(std::strerror(failure)) : std::string("it became shorter while it was packed"));
    return false;
  }
  return true;
}

std::string FileLine(const PackageFile& file, uint64_t size, uint32_t crc, uint64_t block_length) {
  // The cast loses nothing while callers keep size within kMaxFileSize.
  return file.relative_path + "|" + SizeText(static_cast<uint32_t>(size)) + "|" + CrcText(crc) +
         DecimalText(static_cast<int64_t>(block_length));
}

}  // namespace tessel::writer
