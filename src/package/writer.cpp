// The package writer. Host only: it is free to use threads and the C library.
//
// The file table comes before the data area but lists every block's length, so
// all blocks are made before the table can be written. Blocks are compressed in
// parallel, handed over in file order and staged (in memory for the in-memory
// writer, in an unlinked scratch file for WritePackageFile); then the table, the
// staged data area and the tail follow. The CRC of bytes 42 on is kept while the
// bytes go out, and the header is patched last: it lies before byte 42.
#include "package/writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "package/crc32.h"
#include "package/layout.h"
#include "package/scrambler.h"
#include "package/strings.h"
#include "platform/stream.h"

namespace tessel {

namespace {

constexpr int kCompressionLevel = 12;  // libdeflate's best
// Unpacked sizes and block lengths are stored as u32, so this is the most either can say.
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu;
// Input bytes allowed in flight among the compressing threads. A file bigger
// than this still goes through, alone.
constexpr uint64_t kInFlightBudget = uint64_t{384} << 20;
constexpr size_t kCopyPiece = size_t{1} << 20;

// ---------------------------------------------------------------------------
// Compressed blocks.

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: level 12 keeps large match tables worth reusing.
libdeflate_compressor* ThreadCompressor() {
  // Freed when its thread ends, so the extra threads EncodeInPieces starts keep theirs for one
  // file only. Null when the allocation failed, which the callers test.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  return compressor.get();
}

// A big file is still one zlib stream, but its deflate data is made in pieces
// side by side, or the biggest file alone sets the build's pace: each piece's
// final block is made non-final and followed by an empty stored block, which
// ends on a byte boundary, where the next piece starts. Matches cannot reach
// back into the piece before; at 1 MiB a piece that costs a few bytes.
constexpr size_t kPieceSize = size_t{1} << 20;

// Raw inflate of `deflate`, into `check` when given. `final_start` and
// `end` are bit positions: where the last block starts, where the data ends.
bool WalkDeflate(const std::string& deflate, std::string* check, int64_t* final_start, int64_t* end) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // Negative window bits mean raw deflate: no zlib header, no checksum at the end.
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflate.data()));
  z.avail_in = static_cast<uInt>(deflate.size());
  unsigned char scratch[65536];
  // A raw stream of one block meets no boundary before its final one, so start stays 0 for it.
  int64_t start = 0, stop = -1;
  int rc = Z_OK;
  // Cut-off data ends the loop as well: with no input left inflate makes no progress and gives
  // Z_BUF_ERROR, so the walk returns false.
  while (rc == Z_OK) {
    z.next_out = scratch;
    z.avail_out = sizeof scratch;
    rc = inflate(&z, Z_BLOCK);
    if (check) check->append(reinterpret_cast<char*>(scratch), sizeof scratch - z.avail_out);
    // Z_BLOCK stops at each block boundary, with fewer than 8 bits in hand;
    // the one after the final block (64) is where the data ends.
    if (rc == Z_OK && (z.data_type & 128)) {
      // total_in counts whole bytes taken and the low three bits of data_type the bits of the last
      // one not yet used: 10 bytes with 3 bits unused put the boundary at bit 80 - 3 = 77.
      int64_t at = static_cast<int64_t>(z.total_in) * 8 - (z.data_type & 7);
      if (z.data_type & 64) {
        stop = at;
      } else {
        // Overwritten at each boundary that is not the end, so what remains is where the last
        // block begins.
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

// Deflates one piece and, unless it is the last, reopens its end so that another can follow. False
// is not fatal to the build: EncodeBlockInto then compresses the whole file as a single stream.
bool EncodePiece(const char* data, size_t size, bool last_piece, std::string* out) {
  libdeflate_compressor* compressor = ThreadCompressor();
  if (!compressor) return false;
  out->resize(libdeflate_deflate_compress_bound(compressor, size) + 8);
  size_t n = libdeflate_deflate_compress(compressor, data, size, &(*out)[0], out->size());
  if (n == 0) return false;
  out->resize(n);
  if (last_piece) return true;
  // A deflate block's first bit says whether it is the final one, so `start` is the very bit to
  // clear: for 77 it is bit 5 of byte 9.
  int64_t start = 0, end = 0;
  // The data must end within the last byte written, or the added header would land in the wrong
  // place. An end at bit 77 needs n = 84 / 8 = 10.
  if (!WalkDeflate(*out, nullptr, &start, &end) || end < 0 || static_cast<uint64_t>(end + 7) / 8 != n) return false;
  (*out)[static_cast<size_t>(start >> 3)] &= static_cast<char>(~(1u << (start & 7)));
  // The stored block's three header bits go into the zero padding of the
  // last byte when they fit, else into a byte of their own.
  if (end % 8 == 0 || end % 8 > 5) out->push_back('\0');
  // Length 0 and its complement, which a stored block starts on a byte boundary. With end % 8 at 5
  // the three header bits just fill the last byte; at 6 two fit and the third falls in the zero
  // byte pushed above. The count is passed because the text holds zero bytes.
  out->append("\0\0\xFF\xFF", 4);
  // Proof before use: closed by a final empty block, the piece gives its data back.
  std::string check;
  if (!WalkDeflate(*out + std::string("\x01\0\0\xFF\xFF", 5), &check, nullptr, nullptr)) return false;
  return check.size() == size && std::memcmp(check.data(), data, size) == 0;
}

bool EncodeInPieces(const char* data, size_t size, std::string* out) {
  // Rounded up: 2097153 bytes make 3 pieces, the last of one byte. The caller comes here only with
  // more than two pieces' worth, so n is not 0.
  const size_t n = (size + kPieceSize - 1) / kPieceSize;
  std::vector<std::string> pieces(n);
  // Chars, not bools: vector<bool> packs its elements into shared words, and threads writing
  // neighbouring ones would race.
  std::vector<char> ok(n, 0);
  size_t next = 0;
  std::mutex mutex;
  auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (next == n) return;
        // Only the choice of the index is locked. Pieces may finish in any order, as each thread
        // writes just the slots of the index it took.
        i = next++;
      }
      size_t at = i * kPieceSize;
      ok[i] = EncodePiece(data + at, std::min(kPieceSize, size - at), i + 1 == n, &pieces[i]);
    }
  };
  std::vector<std::thread> pool;
  size_t threads = std::min<size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
  // Counts from 1 because the calling thread does its share in work() below.
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // `ok` and `pieces` may be read only after every thread has been joined.
  for (std::thread& t : pool) t.join();
  for (char piece_ok : ok)
    if (!piece_ok) return false;
  // Appended to `out` as it stands, so the caller must have emptied it. On a failed piece nothing
  // has been added yet.
  AppendU32(*out, static_cast<uint32_t>(size));
  out->append("\x78\xDA", 2);  // deflate, 32 KiB window, best compression
  for (std::string& piece : pieces) {
    *out += piece;
    // Swapped away rather than cleared, which would keep the memory: joined pieces are released as
    // the output grows.
    std::string().swap(piece);
  }
  // The zlib trailer is the Adler-32 of the uncompressed data over all pieces, high byte first.
  uint32_t adler = libdeflate_adler32(1, data, size);
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(adler >> shift));
  return true;
}

// A block is the u32 unpacked size followed by one zlib stream; empty data makes one too. When
// this returns false, `out` holds nothing usable.
bool EncodeBlockInto(const char* data, size_t size, std::string* out) {
  out->clear();
  libdeflate_compressor* compressor = ThreadCompressor();
  if (!compressor || size > kMaxFileSize) return false;
  if (size > 2 * kPieceSize) {
    if (EncodeInPieces(data, size, out)) return true;
    out->clear();  // a piece that did not come out right: the file in one go
  }
  size_t bound = libdeflate_zlib_compress_bound(compressor, size);
  AppendU32(*out, static_cast<uint32_t>(size));
  // Compressed in place behind the four size bytes, then cut to the real length, so no second
  // buffer is needed.
  out->resize(4 + bound);
  size_t stored = libdeflate_zlib_compress(compressor, data, size, &(*out)[4], bound);
  if (stored == 0) return false;
  out->resize(4 + stored);
  return true;
}

// The length counts the whole block, its own size field included: a 20-byte zlib stream makes a
// 24-byte block, stored as 28 bytes.
std::string SizedBlock(const std::string& block) {
  std::string out;
  AppendU32(out, static_cast<uint32_t>(block.size()));
  out += block;
  return out;
}

// ---------------------------------------------------------------------------
// Records: bytes, scrambled strings and sized blocks, with the first failure
// named after its field.

class RecordEncoder {
 public:
  explicit RecordEncoder(std::string* out) : out_(out) {}

  void Byte(uint8_t value) { out_->push_back(static_cast<char>(value)); }
  void Flag(bool present) { Byte(present ? 1 : 0); }
  // The length byte counts the text before scrambling. Too long a text writes nothing at all, not
  // even its length.
  void String(const std::string& text, const char* field) {
    if (text.size() > kMaxStoredString) {
      Fail(std::string(field) + ": " + DecimalText(static_cast<int64_t>(text.size())) +
           " bytes, a stored string holds at most 255");
      return;
    }
    Byte(static_cast<uint8_t>(text.size()));
    *out_ += Scramble(text);
  }
  void Sized(const std::string& block, const char* field) {
    if (block.size() > kMaxFileSize) {
      Fail(std::string(field) + ": block too large");
      return;
    }
    *out_ += SizedBlock(block);
  }
  // Keeps the first failure. Encoding goes on after it, so callers ask ok() once at the end and
  // must drop the bytes when it is false.
  void Fail(const std::string& reason) {
    if (error_.empty()) error_ = reason;
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t size() const { return out_->size(); }

 private:
  std::string* out_;
  std::string error_;
};

void EncodeProgram(RecordEncoder& e, const ProgramRecord& r, const char* program,
                   const char* parameters) {
  e.Flag(r.present);
  if (!r.present) return;
  e.String(r.program, program);
  e.Flag(r.has_parameters);
  if (r.has_parameters) e.String(r.parameters, parameters);
}

void EncodeVerb(RecordEncoder& e, const VerbRecord& r, bool with_exe_only, const char* what) {
  e.Flag(r.present);
  if (!r.present) return;
  std::string field = what;
  e.String(r.verb, (field + " verb").c_str());
  // Only the exe/dll verb stores this byte; the any-file and folder records go straight from verb
  // to argument flag.
  if (with_exe_only) e.Byte(r.exe_only);
  e.Flag(r.has_argument);
  if (r.has_argument) e.String(r.argument, (field + " argument").c_str());
  e.String(r.program, (field + " program").c_str());
}

// Records a to k. *autorun_at receives the offset of record c in `out`.
bool EncodeTailChecked(const InstallTail& tail, std::string* out, size_t* autorun_at,
                       std::string* error) {
  RecordEncoder e(out);
  e.Flag(tail.has_registration_list);
  if (tail.has_registration_list) e.Sized(EncodeBlock(tail.registration_list), "registration list");
  EncodeProgram(e, tail.run_after, "run-after-install program", "run-after-install parameters");
  // Taken before the record is encoded, so it points at its flag byte. It counts from the start of
  // `out`, which Assemble passes in empty.
  if (autorun_at) *autorun_at = e.size();
  EncodeProgram(e, tail.autorun, "autorun program", "autorun parameters");
  EncodeVerb(e, tail.exe_verb, true, "exe/dll verb");
  EncodeVerb(e, tail.any_verb, false, "any-file verb");
  EncodeVerb(e, tail.folder_verb, false, "folder verb");

  e.Flag(tail.file_type.present);
  if (tail.file_type.present) {
    e.String(tail.file_type.extension, "file type extension");
    e.String(tail.file_type.description, "file type description");
    e.String(tail.file_type.program, "file type program");
  }
  for (const KeyRemovalRecord& r : tail.key_removals) {
    // An absent record still writes its 0 flag, so the records behind it stay where a reader
    // expects them.
    e.Flag(r.present);
    if (!r.present) continue;
    e.Byte(r.root);
    e.String(r.key_path, "key removal path");
  }
  e.Flag(tail.desktop.present);
  if (tail.desktop.present) {
    e.String(tail.desktop.shortcut.name, "desktop shortcut name");
    e.String(tail.desktop.shortcut.target, "desktop shortcut target");
  }
  e.Byte(tail.group.kind);
  // Any other kind ends the record at its kind byte, without name or count.
  if (tail.group.kind == 1 || tail.group.kind == 2) {
    e.String(tail.group.name, "program group name");
    // The count is stored in one byte; past 255 it would wrap and the shortcuts would be read as
    // other records.
    if (tail.group.shortcuts.size() > 255) {
      e.Fail("program group: " + DecimalText(static_cast<int64_t>(tail.group.shortcuts.size())) +
             " shortcuts, a group holds at most 255");
    } else {
      e.Byte(static_cast<uint8_t>(tail.group.shortcuts.size()));
      for (const ShortcutRecord& link : tail.group.shortcuts) {
        e.String(link.name, "group shortcut name");
        e.String(link.target, "group shortcut target");
      }
    }
  }
  for (const FileRemovalRecord& r : tail.file_removals) {
    e.Flag(r.present);
    if (!r.present) continue;
    e.Byte(r.base);
    e.String(r.name, "file removal name");
  }
  if (error) *error = e.error();
  return e.ok();
}

// Items 1 to 18; the settings end follows.
bool EncodeSettings(const PackageSpec& recipe, std::string* out, std::string* error) {
  RecordEncoder e(out);
  for (const SettingsField& f : kSettingsFields) {
    // The same test the reader makes, on the same flags. Only 1 brings the item: a flag of 2 is
    // stored as it is, with nothing after it.
    if (!IsPresent(f, recipe)) continue;
    const char* name = kSettingsNames[f.item].name;
    switch (f.encoding) {
      case ItemEncoding::kString:
      case ItemEncoding::kTrimmed: e.String(recipe.*f.text, name); break;
      case ItemEncoding::kByte: e.Byte(recipe.*f.byte); break;
      case ItemEncoding::kSizedBlock:
        // A ready-made licence block is stored untouched, in place of compressing the text.
        e.Sized(recipe.licence_block ? *recipe.licence_block : EncodeBlock(recipe.*f.text), name);
        break;
    }
  }
  if (error) *error = e.error();
  return e.ok();
}

// The bytes at offsets 28 to 41: 4 + 1 + 1 + 8 = 14. The CRC text is cut or zero-padded to its
// fixed length, so a patch can't reach byte 42, where the CRC's range begins.
std::string HeaderBytes(uint32_t unpacked, uint8_t view, uint8_t uninstaller,
                        const std::string& crc_text) {
  std::string h;
  AppendU32(h, unpacked);
  h.push_back(static_cast<char>(view));
  h.push_back(static_cast<char>(uninstaller));
  std::string text = crc_text.substr(0, kCrcTextLength);
  text.resize(kCrcTextLength, '\0');
  return h + text;
}

// Each file fits in 32 bits but their sum may not: two files of 3 GiB are recorded as 4294967295,
// not wrapped to 2 GiB.
uint32_t Saturated(uint64_t total) {
  return total > kMaxFileSize ? static_cast<uint32_t>(kMaxFileSize) : static_cast<uint32_t>(total);
}

// ---------------------------------------------------------------------------
// Host files.

std::string ErrnoText() { return std::strerror(errno); }

bool ReadHostFile(const std::string& path, std::string* data, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path + ": " + ErrnoText();
    return false;
  }
  data->clear();
  std::error_code ec;
  uintmax_t expected = std::filesystem::file_size(path, ec);
  // Only a hint that spares reallocations; the loop below reads whatever the file really holds.
  if (!ec && expected <= kMaxFileSize) data->reserve(static_cast<size_t>(expected));
  char piece[65536];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) {
    data->append(piece, got);
    // Stops at most one piece past the limit and still returns true; MakeFileBlock rejects the
    // size.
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

// A size that can't be had counts as 0 here. The failure is reported later, when the file is
// opened for reading.
uint64_t ExpectedSize(const PackageFile& file) {
  if (file.source_path.empty()) return file.data.size();
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(file.source_path, ec);
  return ec ? 0 : size;
}

// ---------------------------------------------------------------------------
// The data area: one block per file, made in parallel, delivered in order.

struct FileBlock {
  std::string block;  // as stored in the data area
  std::string line;   // its file table line
  uint64_t size = 0;  // bytes of the file
  std::string error;
};

void MakeFileBlock(const PackageFile& file, FileBlock* out) {
  // With both line and block supplied the source is not opened, so `size` is then that of
  // file.data.
  bool need_data = !file.entry_line || !file.block;
  std::string loaded;
  const std::string* data = &file.data;
  const std::string where = file.relative_path.empty() ? file.source_path : file.relative_path;
  if (need_data && !file.source_path.empty()) {
    // Asked before loading, so an oversized file is not read into memory first. The test after
    // loading covers a file that grew in between.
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
    // Crc32Update works on the running register, so the all-ones start and the final inversion are
    // done here, as in the standard CRC-32.
    uint32_t crc = ~Crc32Update(0xFFFFFFFFu, data->data(), data->size());
    out->line = file.relative_path + "|" + DecimalText(static_cast<int64_t>(data->size())) + "|" +
                CrcText(crc) + DecimalText(static_cast<int64_t>(out->block.size()));
  }
}

// Calls `take` with each file's block in file order. Workers run ahead of the
// consumer by a bounded window, in count and in input bytes.
bool MakeFileBlocks(const std::vector<PackageFile>& files,
                    const std::function<bool(FileBlock&)>& take, std::string* error) {
  const size_t n = files.size();
  if (n == 0) return true;
  size_t threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(threads, n);
  // With 8 threads at most 18 files are admitted but not yet consumed, which bounds the finished
  // blocks waiting for a slow one.
  const size_t window = 2 * threads + 2;

  std::vector<uint64_t> expected(n);
  // Asked once and kept: the same figure is added on admission and taken off on consumption, so
  // the budget balances even if a file changes meanwhile.
  for (size_t i = 0; i < n; ++i) expected[i] = ExpectedSize(files[i]);

  std::mutex mutex;
  std::condition_variable work_ready, block_ready;
  std::vector<std::unique_ptr<FileBlock>> done(n);
  // With the mutex held, consumed <= next <= admitted, and in_flight is the sum of `expected` from
  // consumed up to admitted. Files are admitted strictly in order, so the one the consumer waits
  // for is always let in and the two sides can't block each other.
  size_t admitted = 0, next = 0, consumed = 0;
  uint64_t in_flight = 0;
  bool stop = false;

  auto admit = [&] {  // with the mutex held
    while (admitted < n && admitted - consumed < window) {
      // The first condition lets a file through when nothing else is in flight. A 500 MiB file
      // waits until all before it are consumed, then runs alone; without this it would wait for
      // ever.
      if (admitted > consumed && in_flight + expected[admitted] > kInFlightBudget) break;
      in_flight += expected[admitted++];
    }
  };

  auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      work_ready.wait(lock, [&] { return stop || next < admitted; });
      if (stop) return;
      size_t i = next++;
      // The lock is dropped for the reading and compressing, the long part of the work.
      lock.unlock();
      auto block = std::make_unique<FileBlock>();
      MakeFileBlock(files[i], block.get());
      lock.lock();
      done[i] = std::move(block);
      block_ready.notify_all();
    }
  };

  std::vector<std::thread> pool;
  {
    std::lock_guard<std::mutex> lock(mutex);
    admit();
  }
  for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);

  bool ok = true;
  for (size_t i = 0; i < n && ok; ++i) {
    std::unique_ptr<FileBlock> block;
    {
      std::unique_lock<std::mutex> lock(mutex);
      // Waits for file i itself, not for whichever block is done first; this is what puts the
      // blocks in file order.
      block_ready.wait(lock, [&] { return done[i] != nullptr; });
      block = std::move(done[i]);
    }
    if (!block->error.empty()) {
      *error = block->error;
      ok = false;
    } else {
      // Runs on the calling thread without the mutex, so a slow write does not hold up the
      // workers.
      ok = take(*block);
    }
    // Freed before its bytes are given back to the budget, so that a newly admitted file does not
    // come on top of it.
    block.reset();
    std::lock_guard<std::mutex> lock(mutex);
    in_flight -= expected[i];
    ++consumed;
    admit();
    work_ready.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Needed after success too, as idle workers sleep until told. After a failure, a worker in the
    // middle of a file finishes it before it sees the flag.
    stop = true;
  }
  work_ready.notify_all();
  for (std::thread& t : pool) t.join();
  return ok;
}

// ---------------------------------------------------------------------------
// Where the bytes go.

class Output {
 public:
  virtual ~Output() = default;
  bool Append(const char* data, size_t n) {
    if (written_ + n > static_cast<uint64_t>(kCrcCoveredFrom)) {
      // With 40 bytes written, a 10-byte append skips 2 and feeds 8 to the CRC, since its range
      // begins at byte 42. The start of a package goes out as one append that crosses this point.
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
  std::string CoveredCrcText() const { return CrcText(~crc_); }
  // Overwrites bytes already written and goes round Append, so neither the count nor the CRC
  // changes.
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

class FileOutput final : public Output {
 public:
  explicit FileOutput(std::FILE* f) : f_(f) {}
  bool PatchHeader(const std::string& header) override {
    // Leaves the file position just after the header, so this must be the last write to the file.
    return std::fseek(f_, static_cast<long>(kUnpackedSizeOffset), SEEK_SET) == 0 &&
           std::fwrite(header.data(), 1, header.size(), f_) == header.size();
  }

 private:
  bool Put(const char* data, size_t n) override { return std::fwrite(data, 1, n, f_) == n; }
  std::FILE* f_;
};

// The data area while the file table is not yet written.
class Staging {
 public:
  virtual ~Staging() = default;
  virtual bool Append(const std::string& block) = 0;
  virtual bool CopyTo(Output& out) = 0;
};

class MemoryStaging final : public Staging {
 public:
  bool Append(const std::string& block) override {
    data_ += block;
    return true;
  }
  bool CopyTo(Output& out) override {
    bool ok = out.Append(data_);
    // The data area is given up once copied, so CopyTo works one time only.
    std::string().swap(data_);
    return ok;
  }

 private:
  std::string data_;
};

class FileStaging final : public Staging {
 public:
  explicit FileStaging(std::FILE* f) : f_(f) {}
  bool Append(const std::string& block) override {
    return std::fwrite(block.data(), 1, block.size(), f_) == block.size();
  }
  bool CopyTo(Output& out) override {
    // C asks for a flush or a seek between writing and reading one stream; the seek also goes back
    // to the first block.
    if (std::fflush(f_) != 0 || std::fseek(f_, 0, SEEK_SET) != 0) return false;
    std::string piece(kCopyPiece, '\0');
    size_t got;
    while ((got = std::fread(&piece[0], 1, piece.size(), f_)) > 0)
      if (!out.Append(piece.data(), got)) return false;
    // fread gives 0 at the end and on an error alike; only ferror tells them apart.
    return !std::ferror(f_);
  }

 private:
  std::FILE* f_;
};

// Where the parts of a written package are, for the uninstaller image.
struct Positions {
  size_t settings_end = 0;
  size_t autorun = 0;  // the autorun record's flag byte
  std::vector<std::string> lines;
};

bool Assemble(const PackageSpec& recipe, const std::string& stub, Output& out, Staging& staging,
              Positions* positions, std::string* error) {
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
  // A shorter stub is padded with zeros, so the settings begin at kPayloadOffset whatever its
  // size.
  start.resize(static_cast<size_t>(kPayloadOffset), '\0');
  bool written = out.Append(start) && out.Append(settings);
  // Taken before the unused item 19 goes out: the uninstaller image copies up to here and leaves
  // that byte behind.
  if (positions) positions->settings_end = static_cast<size_t>(out.Written());
  written = written && out.Append(std::string(1, static_cast<char>(recipe.unused19)));
  if (!written) {
    *error = "write failed: " + ErrnoText();
    return false;
  }

  uint64_t unpacked = 0;
  std::string table;
  bool first = true;
  // MakeFileBlocks calls the lambda on this thread and in file order, so the table, the total and
  // the staging need no lock.
  bool staged = MakeFileBlocks(
      recipe.files,
      [&](FileBlock& block) {
        unpacked += block.size;
        // CR LF goes between lines, with none after the last; the uninstaller's list differs,
        // ending every line with it.
        if (!first) table += "\r\n";
        first = false;
        table += block.line;
        if (positions) positions->lines.push_back(block.line);
        if (!staging.Append(block.block)) {
          *error = "write failed: " + ErrnoText();
          return false;
        }
        return true;
      },
      error);
  if (!staged) return false;

  std::string table_block = recipe.file_table_block ? *recipe.file_table_block : EncodeBlock(table);
  std::string().swap(table);
  if (!out.Append(SizedBlock(table_block)) || !staging.CopyTo(out)) {
    *error = "write failed: " + ErrnoText();
    return false;
  }
  // The data area has just been copied, so Written() is where the tail begins. Adding the offset
  // inside the tail gives the flag byte's place in the package.
  if (positions) positions->autorun = static_cast<size_t>(out.Written()) + autorun_in_tail;
  if (!out.Append(tail) || !out.Append(recipe.trailing)) {
    *error = "write failed: " + ErrnoText();
    return false;
  }

  // Asked for after the last append, because the CRC covers the tail and the trailing bytes as
  // well.
  std::string crc = recipe.crc_text ? *recipe.crc_text : out.CoveredCrcText();
  uint32_t size = recipe.unpacked_size ? *recipe.unpacked_size : Saturated(unpacked);
  if (!out.PatchHeader(HeaderBytes(size, recipe.view_flag, recipe.uninstaller_flag, crc))) {
    *error = "write failed: " + ErrnoText();
    return false;
  }
  return true;
}

std::string UniqueSuffix() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  // The generator is shared by all callers and changes with each draw.
  std::lock_guard<std::mutex> lock(mutex);
  static const char kHex[] = "0123456789abcdef";
  uint64_t v = random();
  std::string s;
  // Twelve hex digits, taken from the low 48 bits of the draw.
  for (int i = 0; i < 12; ++i, v >>= 4) s.push_back(kHex[v & 15]);
  return s;
}

}  // namespace

std::string EncodeBlock(const std::string& data) {
  std::string out;
  EncodeBlockInto(data.data(), data.size(), &out);
  return out;
}

// Leaves `out` empty when the text is too long.
bool EncodeScrambledString(const std::string& text, std::string* out) {
  out->clear();
  RecordEncoder e(out);
  e.String(text, "string");
  return e.ok();
}

std::string EncodeTail(const InstallTail& tail, bool* ok) {
  std::string out;
  bool good = EncodeTailChecked(tail, &out, nullptr, nullptr);
  if (ok) *ok = good;
  return out;
}

bool WritePackage(const PackageSpec& recipe, const std::string& stub, std::string* package,
                  std::string* error) {
  std::string ignored;
  // Assemble writes through `error` without a null test, so a caller who passes none gets a
  // throwaway string.
  if (!error) error = &ignored;
  MemoryOutput out(package);
  MemoryStaging staging;
  return Assemble(recipe, stub, out, staging, nullptr, error);
}

// Rewrites the 14 header bytes of a package held in memory. Call it after any change from byte 42
// on, since the CRC is taken over the bytes as they are now.
void FinishHeader(std::string* package, const PackageSpec& recipe) {
  // Makes sure the header's bytes exist to be replaced; a package of just 42 bytes has an empty
  // CRC range.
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
                      std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  // Beside the target, so the rename below stays within one folder; the random part keeps two
  // builds of the same package apart.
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
  bool ok = Assemble(recipe, stub, out, staging, nullptr, error);
  std::fclose(scratch_file);
  if (!scratch_removed) std::remove(scratch.c_str());
  // Buffered bytes may fail to reach the disk only at the flush or the close, so both are checked.
  // fclose stands first in its condition so that it runs even after a failure, and `ok` keeps the
  // earlier error text.
  if (std::fflush(out_file) != 0 && ok) {
    *error = "write failed: " + ErrnoText();
    ok = false;
  }
  if (std::fclose(out_file) != 0 && ok) {
    *error = "write failed: " + ErrnoText();
    ok = false;
  }
  if (ok) {
    std::error_code ec;
    // The target is touched only now, with the whole package written, so a failed build leaves an
    // existing file there as it was.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
      *error = "cannot rename " + temp + " to " + path + ": " + ec.message();
      ok = false;
    }
  }
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// Assembles the package in memory and cuts the image out of it at the positions noted on the way.
// The layout is spelled out here separately from EmitUninstallerImage, so a change to it has to be
// made in both.
bool WriteUninstallerImage(const PackageSpec& recipe, const std::string& stub, std::string* image,
                           std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  std::string package;
  MemoryOutput out(&package);
  MemoryStaging staging;
  Positions at;
  if (!Assemble(recipe, stub, out, staging, &at, error)) return false;
  std::string list;
  for (const std::string& line : at.lines) list += line + "\r\n";
  image->assign(package, 0, at.settings_end);
  AppendU32(*image, static_cast<uint32_t>(list.size()));
  *image += list;
  // Picks up at the autorun record, passing over item 19, the file table, the data area and the
  // tail records before autorun.
  image->append(package, at.autorun, std::string::npos);
  // Both replacements keep the length, so the settings behind the header do not move.
  image->replace(static_cast<size_t>(kUnpackedSizeOffset), 6, std::string(6, '\x01'));
  image->replace(static_cast<size_t>(kCrcTextOffset), kCrcTextLength, kUninstallerMarker);
  return true;
}

}  // namespace tessel
