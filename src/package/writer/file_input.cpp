#include "package/writer/file_input.h"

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
  if (!ec && expected <= kMaxFileSize) data->reserve(static_cast<size_t>(expected));
  char piece[65536];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) {
    data->append(piece, got);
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
  return ec ? 0 : size;
}

void MakeFileBlock(const PackageFile& file, FileBlock* out) {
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
    out->line = file.relative_path + "|" + DecimalText(static_cast<int64_t>(data->size())) + "|" +
                CrcText(crc) + DecimalText(static_cast<int64_t>(out->block.size()));
  }
}

}  // namespace tessel::writer
