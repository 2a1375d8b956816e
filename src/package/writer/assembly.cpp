// Assembly. The file table comes before the data area but lists every
// block's length, so all blocks are made before the table can be written.
// Blocks are compressed in parallel, handed over in file order and staged (in
// memory for the in-memory writer, in an unlinked scratch file for
// WritePackageFile); then the table, the staged data area and the tail
// follow. The CRC of bytes 42 on is kept while the bytes go out, and the
// header is patched last: it lies before byte 42.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>

#include "package/crc32.h"
#include "package/layout.h"
#include "package/package_view.h"
#include "package/strings.h"
#include "package/uninstaller_image.h"
#include "package/writer.h"
#include "package/writer/block_encoder.h"
#include "package/writer/file_input.h"
#include "package/writer/pipeline.h"
#include "package/writer/record_encoder.h"
#include "package/writer/stub_resources.h"
#include "platform/stream.h"

namespace tessel {

namespace {

using namespace writer;

// FileStaging::CopyTo holds one buffer of this size (1,048,576 bytes), so copying a big data area
// costs the same memory as a small one.
constexpr size_t kCopyPiece = size_t{1} << 20;

// Where the bytes go.

class Output {
 public:
  virtual ~Output() = default;
  // Counts each byte and feeds those from kCrcCoveredFrom on into the CRC before handing them to
  // Put. A call that straddles the boundary is split: with 40 bytes written, n = 10 and the
  // boundary at 42, skip is 2 and the CRC takes the last 8 bytes. The count and CRC advance even
  // when Put fails, so after a false return neither can be relied on.
  bool Append(const char* data, size_t n) {
    if (written_ + n > static_cast<uint64_t>(kCrcCoveredFrom)) {
      size_t skip = written_ >= static_cast<uint64_t>(kCrcCoveredFrom)
                        ? 0
                        : static_cast<size_t>(kCrcCoveredFrom - written_);
      crc_ = Crc32Update(crc_, data + skip, n - skip);
    }
    written_ += n;
    return Put(data, n);
  }
  bool Append(const std::string& s) { return Append(s.data(), s.size()); }
  uint64_t Written() const { return written_; }
  // crc_ is the running value, inverted here without being changed. The text is final once the
  // last byte has been appended.
  std::string CoveredCrcText() const { return CrcText(~crc_); }
  // Goes round Append, so neither the count nor the CRC sees these bytes. That holds together
  // because the header ends where the covered range starts.
  virtual bool PatchHeader(const std::string& header) = 0;  // at offset 28

 protected:
  virtual bool Put(const char* data, size_t n) = 0;

 private:
  uint64_t written_ = 0;
  uint32_t crc_ = 0xFFFFFFFFu;
};

class MemoryOutput final : public Output {
 public:
  explicit MemoryOutput(std::string* out) : out_(out) { out_->clear(); }
  // The string must already reach past the header, which Assemble ensures by appending the padded
  // stub first. Equal lengths are swapped, so nothing behind the header moves.
  bool PatchHeader(const std::string& header) override {
    out_->replace(static_cast<size_t>(kUnpackedSizeOffset), header.size(), header);
    return true;
  }

 private:
  bool Put(const char* data, size_t n) override {
    out_->append(data, n);
    return true;
  }
  std::string* out_;
};

// Borrows the FILE, which WritePackageFile opens, flushes and closes. PatchHeader leaves the file
// position just after the header, so an Append after it would overwrite the package: it has to be
// the last write.
class FileOutput final : public Output {
 public:
  explicit FileOutput(std::FILE* f) : f_(f) {}
  bool PatchHeader(const std::string& header) override {
    return std::fseek(f_, static_cast<long>(kUnpackedSizeOffset), SEEK_SET) == 0 &&
           std::fwrite(header.data(), 1, header.size(), f_) == header.size();
  }

 private:
  bool Put(const char* data, size_t n) override { return std::fwrite(data, 1, n, f_) == n; }
  std::FILE* f_;
};

// The data area while the file table is not yet written.
class Staging : public BlockSink {
 public:
  virtual bool CopyTo(Output& out) = 0;
};

class MemoryStaging final : public Staging {
 public:
  bool Append(const std::string& block) override {
    data_ += block;
    size_ = data_.size();
    return true;
  }
  bool Truncate(uint64_t size) override {
    data_.resize(static_cast<size_t>(size));
    size_ = size;
    return true;
  }
  // Hands the blocks over and frees them at once, so this works one time per staging. Until the
  // swap, the data area is in memory twice, here and in a MemoryOutput.
  bool CopyTo(Output& out) override {
    bool ok = out.Append(data_);
    std::string().swap(data_);
    return ok;
  }

 private:
  std::string data_;
};

// Needs a FILE opened for both writing and reading, since CopyTo reads back what Append wrote. The
// caller keeps ownership and closes it.
class FileStaging final : public Staging {
 public:
  explicit FileStaging(std::FILE* f) : f_(f) {}
  bool Append(const std::string& block) override {
    size_ += block.size();
    return std::fwrite(block.data(), 1, block.size(), f_) == block.size();
  }
  // ftruncate works below the stdio buffer, so the buffer is flushed first; otherwise bytes still
  // held there would land after the cut. The seek then puts the next Append at the new end instead
  // of leaving a gap of zeros.
  bool Truncate(uint64_t size) override {
    size_ = size;
    return std::fflush(f_) == 0 && ftruncate(fileno(f_), static_cast<off_t>(size)) == 0 &&
           std::fseek(f_, static_cast<long>(size), SEEK_SET) == 0;
  }
  // Flush and seek are required between writing and reading one stdio stream. fread returns 0 both
  // at the end and on an error, and ferror tells the two apart.
  bool CopyTo(Output& out) override {
    if (std::fflush(f_) != 0 || std::fseek(f_, 0, SEEK_SET) != 0) return false;
    std::string piece(kCopyPiece, '\0');
    size_t got;
    while ((got = std::fread(&piece[0], 1, piece.size(), f_)) > 0)
      if (!out.Append(piece.data(), got)) return false;
    return !std::ferror(f_);
  }

 private:
  std::FILE* f_;
};

// Little-endian read without a bounds check: the caller makes sure that four bytes exist at `at`.
// The top byte is widened to unsigned before the shift, as a value of 0x80 or more would overflow
// an int.
uint32_t U32At(const std::string& b, int64_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The stub's part of the package: the fields a signer changes start at zero,
// so that a signed package reads as this one; the code page, the scope and
// where the entry texts are go into reserved words. A stub that is a PE image must have its header where the
// runtime looks for those fields.
bool PrepareStub(std::string* start, const PackageSpec& recipe, uint16_t entry_texts, std::string* error) {
  const uint16_t codepage = recipe.codepage;
  uint32_t pe = U32At(*start, kPeOffsetField);
  if (pe != kPeHeaderOffset && pe < kPayloadOffset - 4 && start->compare(pe, 4, "PE\0\0", 4) == 0) {
    *error = "the stub's PE header is at " + DecimalText(pe) + ", not at " + DecimalText(kPeHeaderOffset) +
             " where the runtime finds its signature fields";
    return false;
  }
  ClearSigningFields(&(*start)[0], 0);
  if (codepage) {
    (*start)[kCodePageRecordOffset] = static_cast<char>(codepage & 0xFF);
    (*start)[kCodePageRecordOffset + 1] = static_cast<char>(codepage >> 8);
    start->replace(kCodePageRecordOffset + 2, 2, kCodePageTag);
  }
  if (recipe.scope) (*start)[kScopeOffset] = static_cast<char>(recipe.scope);
  if (entry_texts) {
    (*start)[kEntryTextsOffset] = static_cast<char>(entry_texts & 0xFF);
    (*start)[kEntryTextsOffset + 1] = static_cast<char>(entry_texts >> 8);
  }
  return true;
}

// Where the parts of a written package are, for the uninstaller image.
struct Positions {
  // Offset just past the settings, before the `unused19` byte.
  size_t settings_end = 0;
  size_t autorun = 0;  // the autorun record's flag byte
  // The table lines in file order, without their CR LF.
  std::vector<std::string> lines;
};

bool Assemble(const PackageSpec& recipe, const std::string& stub, Output& out, Staging& staging,
              Positions* positions, std::string* error, const WriteProgressFn& progress = nullptr) {
  if (stub.size() > static_cast<size_t>(kPayloadOffset)) {
    *error = "stub is " + DecimalText(static_cast<int64_t>(stub.size())) +
             " bytes, more than the payload offset " + DecimalText(kPayloadOffset);
    return false;
  }
  // Everything small is encoded before the first byte is written.
  std::string settings;
  if (!EncodeSettings(recipe, &settings, error)) return false;
  std::string tail;
  size_t autorun_in_tail = 0;
  if (recipe.raw_tail) {
    tail = *recipe.raw_tail;
  } else if (!EncodeTailChecked(recipe.tail, &tail, &autorun_in_tail, error)) {
    return false;
  }

  std::string start = stub;
  uint16_t entry_texts = 0;
  if (recipe.identity) {
    // A stand-in stub that is no PE image has no resources to write; it can
    // carry neither an identity nor a manifest level.
    const bool image = stub.size() > kPeHeaderOffset + 4 && stub.compare(kPeHeaderOffset, 4, "PE\0\0", 4) == 0;
    if (image && !WriteStubResources(stub, *recipe.identity, recipe.scope, &start, &entry_texts, error))
      return false;
    if (!image && (recipe.identity->full_entry || recipe.scope == kScopeUser)) {
      *error = "the stub is not a PE image, so it has no resources for the identity or the per-user manifest";
      return false;
    }
  }
  start.resize(static_cast<size_t>(kPayloadOffset), '\0');
  if (!PrepareStub(&start, recipe, entry_texts, error)) return false;
  bool written = out.Append(start) && out.Append(settings);
  if (positions) positions->settings_end = static_cast<size_t>(out.Written());
  written = written && out.Append(std::string(1, static_cast<char>(recipe.unused19)));
  if (!written) {
    *error = "write failed: " + ErrnoText();
    return false;
  }

  uint64_t unpacked = 0;
  std::string table;
  bool first = true;
  bool staged = MakeFileBlocks(
      recipe.files, staging,
      [&](const FileBlock& block) {
        unpacked += block.size;
        if (!first) table += "\r\n";
        first = false;
        table += block.line;
        if (positions) positions->lines.push_back(block.line);
      },
      progress, error);
  if (!staged) return false;

  std::string table_block = recipe.file_table_block ? *recipe.file_table_block : EncodeBlock(table);
  std::string().swap(table);
  if (!out.Append(SizedBlock(table_block)) || !staging.CopyTo(out)) {
    *error = "write failed: " + ErrnoText();
    return false;
  }
  if (positions) positions->autorun = static_cast<size_t>(out.Written()) + autorun_in_tail;
  const uint64_t end = out.Written() + tail.size() + recipe.trailing.size();
  std::string padding(
      recipe.align_for_signing ? static_cast<size_t>((kSignatureAlignment - end % kSignatureAlignment) % kSignatureAlignment)
                               : 0,
      '\0');
  if (!out.Append(tail) || !out.Append(recipe.trailing) || !out.Append(padding)) {
    *error = "write failed: " + ErrnoText();
    return false;
  }

  std::string crc = recipe.crc_text ? *recipe.crc_text : out.CoveredCrcText();
  uint32_t size = recipe.unpacked_size ? *recipe.unpacked_size : Saturated(unpacked);
  if (!out.PatchHeader(HeaderBytes(size, recipe.view_flag, recipe.uninstaller_flag, crc))) {
    *error = "write failed: " + ErrnoText();
    return false;
  }
  return true;
}

// Twelve hex digits from the low 48 bits, lowest digit first: 0x1A3 gives 3a1000000000. The
// generator is shared by all callers and changes with each draw, hence the lock.
std::string UniqueSuffix() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  static const char kHex[] = "0123456789abcdef";
  uint64_t v = random();
  std::string s;
  for (int i = 0; i < 12; ++i, v >>= 4) s.push_back(kHex[v & 15]);
  return s;
}

}  // namespace

bool WritePackage(const PackageSpec& recipe, const std::string& stub, std::string* package,
                  std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  MemoryOutput out(package);
  MemoryStaging staging;
  return Assemble(recipe, stub, out, staging, nullptr, error);
}

// Works from the finished bytes instead of a running CRC, and takes file sizes from ExpectedSize
// since no blocks are made here. A short package is first grown to kCrcCoveredFrom so that the
// header fits. The fields written lie before the covered range, so a second call on the same
// package gives the same header.
void FinishHeader(std::string* package, const PackageSpec& recipe) {
  if (package->size() < static_cast<size_t>(kCrcCoveredFrom))
    package->resize(static_cast<size_t>(kCrcCoveredFrom), '\0');
  uint64_t total = 0;
  for (const PackageFile& f : recipe.files) total += ExpectedSize(f);
  uint32_t size = recipe.unpacked_size ? *recipe.unpacked_size : Saturated(total);
  std::string crc = recipe.crc_text
                        ? *recipe.crc_text
                        : CrcText(~Crc32Update(0xFFFFFFFFu, package->data() + kCrcCoveredFrom,
                                               package->size() - kCrcCoveredFrom));
  package->replace(static_cast<size_t>(kUnpackedSizeOffset), 14,
                   HeaderBytes(size, recipe.view_flag, recipe.uninstaller_flag, crc));
}

bool WritePackageFile(const PackageSpec& recipe, const std::string& stub, const std::string& path,
                      std::string* error, const WriteProgressFn& progress) {
  std::string ignored;
  if (!error) error = &ignored;
  // In the same directory as `path`, so the final rename stays within one file system.
  const std::string temp = path + ".tessel-" + UniqueSuffix() + ".tmp";
  const std::string scratch = path + ".tessel-" + UniqueSuffix() + ".data";

  std::FILE* out_file = std::fopen(temp.c_str(), "wb");
  if (!out_file) {
    *error = "cannot create " + temp + ": " + ErrnoText();
    return false;
  }
  std::FILE* scratch_file = std::fopen(scratch.c_str(), "w+b");
  if (!scratch_file) {
    *error = "cannot create " + scratch + ": " + ErrnoText();
    std::fclose(out_file);
    std::remove(temp.c_str());
    return false;
  }
  // Where the system allows it the scratch file goes at once, so nothing of it
  // outlives a crash; elsewhere it is removed at the end.
  bool scratch_removed = std::remove(scratch.c_str()) == 0;

  FileOutput out(out_file);
  FileStaging staging(scratch_file);
  bool ok = Assemble(recipe, stub, out, staging, nullptr, error, progress);
  std::fclose(scratch_file);
  if (!scratch_removed) std::remove(scratch.c_str());
  // The flush comes before the `ok` test so that it runs either way, while an earlier error
  // message is kept.
  if (std::fflush(out_file) != 0 && ok) {
    *error = "write failed: " + ErrnoText();
    ok = false;
  }
  // Closing can still report a failed write, so it is checked before the rename puts the file in
  // place.
  if (std::fclose(out_file) != 0 && ok) {
    *error = "write failed: " + ErrnoText();
    ok = false;
  }
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
      *error = "cannot rename " + temp + " to " + path + ": " + ec.message();
      ok = false;
    }
  }
  // Also covers a failed rename, where the temporary file is complete but still under its own
  // name.
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// Builds the whole package in memory, noting where its parts fall, then derives the image from it.
// The package string is moved out once Assemble is done, so `out`, which points at it, must not be
// used after that. If Assemble fails, `image` is left untouched.
bool WriteUninstallerImage(const PackageSpec& recipe, const std::string& stub, std::string* image,
                           std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  std::string package;
  MemoryOutput out(&package);
  MemoryStaging staging;
  Positions at;
  if (!Assemble(recipe, stub, out, staging, &at, error)) return false;
  // The install's own builder, over the package in memory.
  MemoryStream written(std::move(package));
  *image = BuildUninstallerImage(written, static_cast<int64_t>(at.settings_end), static_cast<int64_t>(at.autorun),
                                 at.lines);
  return true;
}

}  // namespace tessel
