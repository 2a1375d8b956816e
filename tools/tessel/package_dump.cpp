#include "package_dump.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "codepage.h"
#include "dump_parts.h"
#include "package/colours.h"
#include "package/crc32.h"
#include "package/file_table.h"
#include "package/install_tail.h"
#include "package/layout.h"
#include "package/package_view.h"
#include "package/scrambler.h"
#include "package/selectors.h"
#include "package/settings.h"
#include "package/strings.h"
#include "package/writer/pe_image.h"
#include "platform/window_background.h"

namespace tessel {

namespace {

// The largest text block (licence, file table, lists) the dump keeps in memory.
constexpr uint64_t kTextLimit = uint64_t{64} << 20;
// 1 MiB per read, so that checksums and block decoding run in fixed memory however large the
// package is.
constexpr int64_t kReadPiece = 1 << 20;

using namespace dump;

class Dumper {
 public:
  // `s` is the package proper: a signed file up to its certificate table.
  Dumper(Stream& s, const DumpOptions& options, int64_t file_size, DumpSink& sink)
      : s_(s), options_(options), size_(s.Size() < 0 ? 0 : s.Size()), file_size_(file_size), sink_(sink) {}

  // The problems' count.
  size_t Run() {
    doc_.Set("size", file_size_);
    if (file_size_ > size_) {
      Value signature = Value::Object();
      signature.Set("certificate_table", size_);
      signature.Set("bytes", file_size_ - size_);
      signature.Set("package_ends_at", size_);
      doc_.Set("signature", signature);
    } else {
      doc_.Set("signature", "none");
    }
    if (Header() && Settings()) {
      if (uninstaller_) {
        if (FileList()) Tail(false);
      } else if (FileTable() && DataArea()) {
        Tail(true);
      }
      if (!stopped_ && IsPadding()) {
        Value padding = Value::Object();
        padding.Set("offset", pos_);
        padding.Set("bytes", size_ - pos_);
        doc_.Set("padding", padding);
      } else if (!stopped_ && pos_ < size_) {
        Value t = Value::Object();
        t.Set("offset", pos_);
        t.Set("bytes", size_ - pos_);
        doc_.Set("trailing", t);
        Note(pos_, N(size_ - pos_) + " bytes after the last record; the runtime never reads them");
      }
    }
    Flush();
    EmitList("notes", notes_, "note");
    EmitList("problems", problems_, "reason");
    return problems_.Size();
  }

 private:
  // The zeros `tessel build` ends a package with, up to a multiple of 8; an
  // uninstaller carries them on after its tail.
  bool IsPadding() {
    int64_t n = size_ - pos_;
    // Only 1 to 7 bytes can be padding, which also keeps the read within the 8-byte buffers. In an
    // installer the whole size must be a multiple of 8: records ending at 1003 in a package of
    // 1008 bytes leave 5 zeros that count. An uninstaller is not held to that.
    if (n <= 0 || n >= kSignatureAlignment || (!uninstaller_ && size_ % kSignatureAlignment != 0)) return false;
    char zeros[kSignatureAlignment] = {};
    char bytes[kSignatureAlignment];
    return ReadAt(pos_, bytes, n) && std::memcmp(bytes, zeros, static_cast<size_t>(n)) == 0;
  }

  // The members so far go out; none of them changes after this.
  void Flush() {
    if (codepage_) DecodeTexts(doc_, codepage_);
    if (doc_.Size()) sink_.Members(doc_);
    doc_ = Value::Object();
  }
  void EmitElement(Value v) {
    if (codepage_) {
      Value one = Value::Array();
      one.Push(std::move(v));
      DecodeTexts(one, codepage_);
      v = one[0];
    }
    sink_.Element(v);
  }
  void EmitList(const char* name, Spool& spool, const char* key) {
    sink_.BeginList(name);
    spool.Replay(key, [this](const Value& v) { EmitElement(v); });
    sink_.EndList();
  }

  void Problem(int64_t at, const std::string& reason) {
    if (stopped_) return;
    problems_.Add(at, reason);
    stopped_ = true;
  }
  // What makes the runtime do other than the package says: a CRC that does
  // not match, a block that does not decode, a malformed entry or record.
  // With --verify it is a problem (and inspect fails), else a note; unlike
  // Problem it does not stop the walk.
  void Finding(int64_t at, const std::string& text) {
    if (!options_.verify) return Note(at, text);
    problems_.Add(at, text);
  }
  void Note(int64_t at, const std::string& text) { notes_.Add(at, text); }

  int64_t Left() const { return size_ - pos_; }

  // Seeks before each read, so callers need not care where an earlier read left the stream. Fewer
  // bytes than asked for is a failure. pos_ is not moved; that is up to the caller.
  bool ReadAt(int64_t at, void* buffer, int64_t count) {
    return s_.Seek(at) && s_.Read(buffer, count) == count;
  }

  bool Byte(const std::string& what, uint8_t* value) {
    if (Left() < 1) {
      Problem(pos_, what + ": the package ends here");
      return false;
    }
    if (!ReadAt(pos_, value, 1)) {
      Problem(pos_, what + ": read error");
      return false;
    }
    ++pos_;
    return true;
  }

  // Reads four bytes, lowest first: 10 27 00 00 is 0x2710, or 10000. The top byte is cast before
  // the shift because a value of 0x80 or more shifted by 24 does not fit a signed int.
  bool U32(const std::string& what, uint32_t* value) {
    unsigned char b[4];
    if (Left() < 4) {
      Problem(pos_, what + ": needs 4 bytes, " + N(Left()) + " left");
      return false;
    }
    if (!ReadAt(pos_, b, 4)) {
      Problem(pos_, what + ": read error");
      return false;
    }
    *value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    pos_ += 4;
    return true;
  }

  bool StoredString(const std::string& what, std::string* plain) {
    // Remembers where the length byte stands, so that a string running past the end is reported at
    // its start: a length of 5 at offset 100 with 3 bytes left is a problem at 100, not 101.
    int64_t at = pos_;
    uint8_t length = 0;
    if (!Byte(what + " (length byte)", &length)) return false;
    if (Left() < length) {
      Problem(at, what + ": string of " + N(length) + " bytes, only " + N(Left()) +
                      " left (the runtime would read blanks for the rest)");
      return false;
    }
    std::string stored(length, '\0');
    // An empty string needs no read; its single length byte of 0 is already consumed.
    if (length && !ReadAt(pos_, &stored[0], length)) {
      Problem(pos_, what + ": read error");
      return false;
    }
    pos_ += length;
    *plain = Descramble(stored);
    return true;
  }

  // Decodes the compressed block at [start, start + length) like DecodeBlock:
  // only the first N inflated bytes count, fewer is a short output.
  BlockInfo Block(int64_t start, int64_t length, bool keep) {
    BlockInfo info;
    unsigned char nb[4];
    if (length < 4) {
      // Marked odd so that callers report it, unlike an N of 0, which a package can state on
      // purpose.
      info.status = "fewer than 4 bytes: decodes to nothing";
      info.full = true;  // N cannot even be read, so nothing is missing either
      info.odd = true;
      return info;
    }
    if (!ReadAt(start, nb, 4)) {
      info.status = "read error";
      info.odd = true;
      return info;
    }
    info.length_field = nb[0] | (nb[1] << 8) | (nb[2] << 16) | (static_cast<uint32_t>(nb[3]) << 24);
    // An N of 0 leaves produced and crc at 0. Zero is also the CRC-32 of no bytes, so the check of
    // an empty file in DataArea works without a special case.
    if (info.length_field == 0) {
      info.full = true;
      info.status = "N is 0: decodes to nothing";
      return info;
    }
    // The limit guards memory, so it applies only when the text is kept. File contents checked
    // with verify are decoded piece by piece into a reused buffer and may be larger.
    if (keep && info.length_field > kTextLimit) {
      info.status = "N is " + N(info.length_field) + ", more than the " + N(kTextLimit) +
                    " bytes inspect holds";
      info.odd = true;
      return info;
    }
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) {
      info.status = "zlib could not start";
      info.odd = true;
      return info;
    }
    std::vector<unsigned char> in(static_cast<size_t>(std::min<int64_t>(kReadPiece, length)));
    std::vector<unsigned char> out(65536);
    // The block length includes the four bytes of N, so the zlib stream starts at start + 4 and
    // still ends at start + length.
    int64_t in_at = start + 4, in_end = start + length;
    uint32_t running = 0xFFFFFFFFu;
    const uint64_t want = info.length_field;
    int rc = Z_OK;
    while (info.produced < want) {
      // Refills only when zlib has used up its input; replacing the buffer earlier would lose
      // bytes it has not consumed yet.
      if (z.avail_in == 0 && in_at < in_end) {
        int64_t n = std::min<int64_t>(static_cast<int64_t>(in.size()), in_end - in_at);
        if (!ReadAt(in_at, in.data(), n)) break;
        in_at += n;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      // Never offers more room than N still needs, so output beyond N is neither counted nor
      // hashed. With N = 70000 the first call gets 65536 bytes of room and, if that was filled,
      // the next gets 4464.
      uint64_t room = std::min<uint64_t>(out.size(), want - info.produced);
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(room);
      rc = inflate(&z, Z_NO_FLUSH);
      size_t got = static_cast<size_t>(room - z.avail_out);
      running = Crc32Update(running, out.data(), got);
      if (keep) info.text.append(reinterpret_cast<char*>(out.data()), got);
      info.produced += got;
      // Z_BUF_ERROR only means that no progress was possible in this call, so it is not fatal; the
      // line below ends the loop once the input has run out as well. For a block of just the four
      // N bytes that happens in the first round.
      if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) break;
      if (got == 0 && z.avail_in == 0 && in_at >= in_end) break;  // input used up
    }
    // The running value started as all ones and is inverted here, which makes it a standard CRC-32
    // comparable with the entry's text.
    info.crc = ~running;
    info.full = info.produced == want;
    info.odd = !info.full;
    if (!info.full) {
      std::string why = rc == Z_STREAM_END ? "the stream ends"
                        : (rc == Z_OK || rc == Z_BUF_ERROR) ? "the block ends"
                        : std::string("zlib: ") + (z.msg ? z.msg : "data error");
      // Needs both no output and one of the header messages. A data error after a good header
      // falls into the short branch, even when it comes before the first byte of output.
      if (info.produced == 0 && rc == Z_DATA_ERROR && IsHeaderError(z.msg)) {
        info.status = "zlib header not accepted (" + why + "): decodes to nothing";
        info.full = true;  // no output and no message, as the runtime does it
        info.odd = true;
      } else {
        info.status = "short: " + N(static_cast<int64_t>(info.produced)) + " of " + N(want) +
                      " bytes, " + why + " (the runtime shows \"zlib decompress error\")";
      }
    }
    // Frees zlib's state. The loop above leaves only by break so that this line is reached on each
    // path after a successful inflateInit.
    inflateEnd(&z);
    return info;
  }

  // ---- the stub's stages: what a two-stage stub stores and what it expands to
  void Stub() {
    std::string stub(static_cast<size_t>(std::min<int64_t>(size_, kPayloadOffset)), '\0');
    PeImage image;
    std::string error;
    if (!ReadAt(0, &stub[0], static_cast<int64_t>(stub.size())) || !PeImage::Parse(stub, &image, &error))
      return;
    std::optional<StubStages> stages = ReadStubStages(image);
    if (!stages || stages->stream_size == 0) return;
    const PeSection* data = image.Find(kStubStagesSection);
    Value v = Value::Object();
    v.Set("first_stage", stages->first_stage_size);
    v.Set("stream", stages->stream_size);
    v.Set("stream_offset", data->file_offset + (stages->stream_rva - data->virtual_address));
    v.Set("expanded", stages->second_stage_size);
    doc_.Set("stub", v);
  }

  // ---- header block
  bool Header() {
    if (size_ < kCrcCoveredFrom) {
      Problem(0, "the file is " + N(size_) + " bytes, too short for the header block (28 to 41)");
      return false;
    }
    unsigned char h[kCodePageRecordOffset + 4];
    if (!ReadAt(0, h, size_ < kCodePageRecordOffset + 4 ? kCrcCoveredFrom : kCodePageRecordOffset + 4)) {
      Problem(0, "read error");
      return false;
    }
    codepage_ = size_ < kCodePageRecordOffset + 4 ? 0 : RecordedCodePage(std::string(reinterpret_cast<char*>(h), sizeof h));
    if (codepage_) doc_.Set("codepage", codepage_);
    if (h[0] != 'M' || h[1] != 'Z') Note(0, "no \"MZ\": not a Windows executable");
    uint32_t unpacked = h[28] | (h[29] << 8) | (h[30] << 16) | (static_cast<uint32_t>(h[31]) << 24);
    uninstaller_ = h[kUninstallerFlagOffset] != 0;
    std::string crc(reinterpret_cast<char*>(h) + kCrcTextOffset, kCrcTextLength);
    doc_.Set("kind", uninstaller_ ? "uninstaller" : "installer");

    Value header = Value::Object();
    header.Set("unpacked_size", unpacked);
    header.Set("view_flag", h[kViewFlagOffset]);
    header.Set("view_button", h[kViewFlagOffset] == 1 ? "hidden" : "shown");
    header.Set("uninstaller_flag", h[kUninstallerFlagOffset]);
    if (uninstaller_) {
      header.Set("marker", crc);
      if (crc != kUninstallerMarker) Finding(kCrcTextOffset, "the uninstaller marker is not \"vorn2003\"");
    } else {
      std::string computed = CoveredCrc();
      header.Set("crc_text", crc);
      header.Set("crc_of_42_to_end", computed);
      header.Set("crc_matches", computed == crc);
      if (!IsCrcText(crc))
        Finding(kCrcTextOffset, "the stored CRC text is not 8 upper-case hex digits: it never matches");
      else if (computed != crc)
        Finding(kCrcTextOffset, "the stored CRC text differs from the package's (integrity check fails)");
    }
    doc_.Set("header", header);
    Stub();

    if (size_ < kPayloadOffset) {
      Problem(size_, "the file ends at " + N(size_) + ", before the settings block at " +
                         N(kPayloadOffset) + ": no payload");
      return false;
    }
    pos_ = kPayloadOffset;
    return true;
  }

  std::string CoveredCrc() {
    std::vector<unsigned char> piece(kReadPiece);
    uint32_t running = 0xFFFFFFFFu;
    if (!s_.Seek(kCrcCoveredFrom)) return kCrcError;
    // Advances by what was actually read, so short reads are fine; a read of 0 bytes before size_
    // is an error, which also keeps the loop from spinning.
    for (int64_t at = kCrcCoveredFrom; at < size_;) {
      int64_t got = s_.Read(piece.data(), std::min<int64_t>(kReadPiece, size_ - at));
      if (got <= 0) return kCrcError;
      // As the runtime counts it: the fields a signer changes as zero.
      if (at == kCrcCoveredFrom && got >= kSigningFieldsEnd - kCrcCoveredFrom)
        ClearSigningFields(reinterpret_cast<char*>(piece.data()), kCrcCoveredFrom);
      running = Crc32Update(running, piece.data(), static_cast<size_t>(got));
      at += got;
    }
    return CrcText(~running);
  }

  // ---- settings block
  Value Item(int item, const char* name, int64_t at) {
    Value v = Value::Object();
    v.Set("item", item);
    v.Set("name", name);
    v.Set("offset", at);
    return v;
  }

  bool StringItem(Value& items, int item, const char* name, std::string* text = nullptr) {
    int64_t at = pos_;
    std::string plain;
    if (!StoredString("item " + N(item) + " (" + name + ")", &plain)) return false;
    Value v = Item(item, name, at);
    v.Set("value", plain);
    if (item >= 2 && item <= 4) {
      int64_t number = ParseSignedDecimal(plain);
      v.Set("means", number == kFollowsBand ? std::string("follows the gradient")
                                   : "component " + N(number & 255));
    }
    items.Push(v);
    if (text) *text = plain;
    return true;
  }

  // A null `on` marks an item without an on/off meaning: its value is shown bare and no value
  // draws a note. `out` receives the raw byte, not the on/off reading of it.
  bool ByteItem(Value& items, int item, const char* name, const char* on, const char* off,
                uint8_t* out = nullptr) {
    int64_t at = pos_;
    uint8_t b = 0;
    if (!Byte("item " + N(item) + " (" + name + ")", &b)) return false;
    Value v = Item(item, name, at);
    v.Set("value", b);
    if (on) v.Set("means", b == 1 ? on : off);
    if (on && b > 1) Note(at, "item " + N(item) + " is " + N(b) + ": only 1 counts as set");
    items.Push(v);
    if (out) *out = b;
    return true;
  }

  bool Settings() {
    Value items = Value::Array();
    // The items read before a failure are still put into the document; settings_end is set only
    // when the block was read to its end.
    bool ok = SettingsItems(items);
    Value settings = Value::Object();
    settings.Set("offset", kPayloadOffset);
    settings.Set("items", items);
    if (ok) settings.Set("settings_end", pos_);
    doc_.Set("settings", settings);
    return ok;
  }

  // The items in kSettingsFields' order; the flags read decide the optional ones.
  bool SettingsItems(Value& items) {
    // Collects the values as they are read, because IsPresent decides from it whether an optional
    // item is in the package. Skipping this store would misplace each item after the first
    // optional one.
    SettingsBlock block;
    for (const SettingsField& f : kSettingsFields) {
      if (!IsPresent(f, block)) continue;
      const SettingsItemName& words = kSettingsNames[f.item];
      bool ok = true;
      // Trimmed items are read like plain strings and shown untrimmed, since the dump reports what
      // is stored. A failed read returns at once, as the position of the next item is then
      // unknown.
      switch (f.encoding) {
        case ItemEncoding::kString:
        case ItemEncoding::kTrimmed: ok = StringItem(items, f.item, words.name, &(block.*f.text)); break;
        case ItemEncoding::kByte: ok = ByteItem(items, f.item, words.name, words.on, words.off, &(block.*f.byte)); break;
        case ItemEncoding::kSizedBlock: ok = LicenceItem(items, f.item, words.name); break;
      }
      if (!ok) return false;
      if (f.text == &SettingsBlock::colour_name && !IsColourName(block.colour_name))
        Note(kPayloadOffset, "text colour \"" + block.colour_name + "\" is not a colour name the runtime knows: the text stays white");
    }
    return true;
  }

  // A sized block at pos_: the length is checked against the bytes left.
  bool SizedBlock(const std::string& what, BlockInfo* info, uint32_t* stored_length) {
    // Kept for the report: by the time the length proves too large, pos_ is already past the
    // count.
    int64_t at = pos_;
    uint32_t length = 0;
    if (!U32(what + " (byte count)", &length)) return false;
    if (length > Left()) {
      Problem(at, what + ": sized block of " + N(length) + " bytes, only " + N(Left()) + " left");
      return false;
    }
    *info = Block(pos_, length, true);
    *stored_length = length;
    // Moves by the stored length whatever the decoding gave, so a damaged block does not shift the
    // parts after it.
    pos_ += length;
    return true;
  }

  void AddBlock(Value& v, const BlockInfo& info, uint32_t stored) {
    v.Set("block_bytes", stored);
    v.Set("length_field", info.length_field);
    v.Set("decoded", info.status);
  }

  // The text goes into the document even when it is incomplete. A bad decode is a finding and not
  // a problem, because the stored length still tells where the next item starts.
  bool LicenceItem(Value& items, int item, const char* name) {
    int64_t at = pos_;
    BlockInfo info;
    uint32_t stored = 0;
    if (!SizedBlock("item " + N(item) + " (" + name + ")", &info, &stored)) return false;
    Value v = Item(item, name, at);
    AddBlock(v, info, stored);
    v.Set("value", info.text);
    if (info.odd) Finding(at, std::string(name) + ": " + info.status);
    items.Push(v);
    return true;
  }

  // ---- installer: file table and data area
  bool FileTable() {
    uint8_t unused = 0;
    int64_t at19 = pos_;
    if (!Byte("item 19 (unused byte)", &unused)) return false;
    if (unused != 0) Note(at19, "item 19 is " + N(unused) + " (packages carry 0)");
    int64_t at = pos_;
    BlockInfo info;
    uint32_t stored = 0;
    if (!SizedBlock("file table", &info, &stored)) return false;
    Value table = Value::Object();
    table.Set("offset", at);
    AddBlock(table, info, stored);
    if (info.odd) {
      Finding(at, "file table: " + info.status);
      if (info.length_field > kTextLimit) {
        doc_.Set("file_table", table);
        Problem(at, "file table: " + info.status);
        return false;
      }
    }
    // Walked where it is, a line at a time: a table of a million lines
    // held as strings took gigabytes.
    table_.Bytes() = std::move(info.text);
    int64_t entries = 0;
    std::string line;
    for (StartTable(); table_lines_.Next(&line);) ++entries;
    table.Set("entries", entries);
    doc_.Set("file_table", table);
    data_start_ = pos_;
    return true;
  }

  void StartTable() {
    table_.Seek(0);
    table_lines_.Start(table_, table_.Size());
  }

  bool DataArea() {
    Flush();
    sink_.BeginList("files");
    bool ok = true;
    std::string line;
    StartTable();
    for (int64_t k = 0; table_lines_.Next(&line); ++k) {
      FileEntry e = ParseFileEntry(line);
      Value f = Value::Object();
      f.Set("path", e.relative_path);
      SetSize(f, e.size_text);
      f.Set("crc", e.crc_text);
      f.Set("block_length", e.block_length);
      f.Set("offset", pos_);
      std::string who = "entry " + N(k) + " (" + e.relative_path + ")";
      if (line.find('|') == std::string::npos)
        Finding(pos_, who + ": no \"|\": empty path, nothing to install");
      else if (!IsSizeText(e.size_text))
        Finding(pos_, who + ": size \"" + e.size_text + "\" is not a plain decimal");
      if (!IsCrcText(e.crc_text)) Finding(pos_, who + ": \"" + e.crc_text + "\" is not a CRC text");
      if (IsUnsafeRelativePath(e.relative_path)) Finding(pos_, who + ": the path leaves the install folder or names a device");
      if (e.block_length < 0) {
        EmitElement(std::move(f));
        Problem(pos_, who + ": block length " + N(e.block_length) + " is negative");
        ok = false;
        break;
      }
      if (e.block_length > Left()) {
        EmitElement(std::move(f));
        Problem(pos_, who + ": block of " + N(e.block_length) + " bytes runs past the end (" +
                          N(Left()) + " left)");
        ok = false;
        break;
      }
      if (options_.verify) {
        BlockInfo info = Block(pos_, e.block_length, false);
        // A clean decode (an honest N of 0 too) still has to be the file the entry names.
        std::string verdict = info.status;
        if (!info.odd && SizeText(static_cast<uint32_t>(info.produced)) != e.size_text)
          verdict = "decodes to " + Bytes(info.produced) + ", the entry says " + e.size_text;
        else if (!info.odd && CrcText(info.crc) != e.crc_text)
          verdict = "decodes to CRC " + CrcText(info.crc) + ", the entry says " + e.crc_text;
        f.Set("verified", verdict);
        if (info.odd || verdict != info.status) Finding(pos_, who + ": " + verdict);
      } else if (e.block_length >= 4) {
        unsigned char nb[4];
        if (ReadAt(pos_, nb, 4)) {
          uint32_t n = nb[0] | (nb[1] << 8) | (nb[2] << 16) | (static_cast<uint32_t>(nb[3]) << 24);
          if (SizeText(n) != e.size_text)
            Finding(pos_, who + ": the block decodes to " + Bytes(n) + ", the entry says " + e.size_text);
        }
      }
      EmitElement(std::move(f));
      pos_ += e.block_length;
    }
    sink_.EndList();
    Value area = Value::Object();
    area.Set("offset", data_start_);
    area.Set("length", pos_ - data_start_);
    doc_.Set("data_area", area);
    return ok;
  }

  // ---- uninstaller: the embedded file list
  bool FileList() {
    // The list is plain text behind a 32-bit length, not a compressed block. Both the bytes left
    // and the memory limit are checked before the string is allocated.
    int64_t at = pos_;
    uint32_t length = 0;
    if (!U32("file list (length)", &length)) return false;
    if (length > Left()) {
      Problem(at, "file list: " + N(length) + " bytes, only " + N(Left()) + " left");
      return false;
    }
    if (length > kTextLimit) {
      Problem(at, "file list: " + N(length) + " bytes, more than the " + N(kTextLimit) +
                      " bytes inspect holds");
      return false;
    }
    std::string text(length, '\0');
    if (length && !ReadAt(pos_, &text[0], length)) {
      Problem(pos_, "file list: read error");
      return false;
    }
    pos_ += length;
    Value list = Value::Object();
    list.Set("offset", at);
    list.Set("length", length);
    Value entries = Value::Array();
    for (const std::string& line : SplitLines(text)) {
      FileEntry e = ParseFileEntry(line);
      Value f = Value::Object();
      f.Set("path", e.relative_path);
      SetSize(f, e.size_text);
      f.Set("crc", e.crc_text);
      entries.Push(f);
    }
    list.Set("entries", entries);
    doc_.Set("file_list", list);
    return true;
  }

  // ---- install tail
  // The flag byte of a record; false when the package has ended before it,
  // which makes this record and every later one absent.
  bool RecordFlag(Value& records, const char* letter, const char* name, uint8_t* flag, Value* rec) {
    // ended_ stays set, so a package that stops early gets one finding for the first missing
    // record and not one for each that follows.
    if (ended_) return false;
    if (Left() < 1) {
      ended_ = true;
      Finding(pos_, std::string("the package ends before record ") + letter + " (" + name +
                     "): it and every later record count as absent");
      (void)records;
      return false;
    }
    *rec = Value::Object();
    rec->Set("record", letter);
    rec->Set("name", name);
    rec->Set("offset", pos_);
    Byte(name, flag);
    rec->Set("flag", *flag);
    // The offset is pos_ - 1 because Byte has already moved past the flag. Record j is left out of
    // this note.
    if (*flag > 1 && std::string(letter) != "j")
      Note(pos_ - 1, std::string("record ") + letter + " flag is " + N(*flag) + ": only 1 means present");
    return true;
  }

  bool Str(Value& rec, const char* key, const char* letter) {
    std::string text;
    if (!StoredString(std::string("record ") + letter + " " + key, &text)) return false;
    rec.Set(key, text);
    return true;
  }

  bool Flag(Value& rec, const char* key, const char* letter, uint8_t* value) {
    if (!Byte(std::string("record ") + letter + " " + key, value)) return false;
    rec.Set(key, *value);
    return true;
  }

  bool Tail(bool installer) {
    Value tail = Value::Object();
    tail.Set("offset", pos_);
    Value records = Value::Array();
    // Whatever records were read are put into the document, also when the walk stops in the middle
    // of the tail.
    bool ok = TailRecords(records, installer);
    tail.Set("records", records);
    doc_.Set("tail", tail);
    return ok;
  }

  // The LayOutTail visitor that reads: each field checked against the bytes
  // left, each record and field set into the document as it comes.
  class TailReader {
   public:
    // LayOutTail drives this reader: a Begin call reads the record's first byte, the field calls
    // fill rec_, and End appends it to records_. The read values go into the document; only those
    // handed back by reference are seen by the layout.
    TailReader(Dumper& d, Value& records) : d_(d), records_(records) {}

    bool Begin(char letter, const char* name, int index, bool& present) {
      // Index 0 stands for a record that occurs once and keeps its bare name; others get the
      // number added, such as "name 2".
      std::string full = index ? std::string(name) + " " + N(index) : std::string(name);
      uint8_t flag = 0;
      Start(letter, full.c_str(), &flag);
      // A flag of 2 is shown in the document but counts as absent, so no fields are read for it.
      present = begun_ && flag == 1;
      return present;
    }
    bool BeginGroup(char letter, const char* name, uint8_t& kind) {
      // Stays 0 when the package has ended before this record, as RecordFlag then leaves it
      // untouched.
      kind = 0;
      Start(letter, name, &kind);
      if (!begun_) return false;
      // A value that is not a group kind is shown under the name for 0, though "flag" keeps the
      // raw byte. The record then has no fields and no shortcuts list.
      rec_.Set("menu", SelectorOf(kGroupNames, IsGroupKind(kind) ? kind : 0).shown);
      group_ = IsGroupKind(kind);
      links_ = Value::Array();
      return group_;
    }
    bool End() {
      // A record that began goes on only if its fields could be read. One that is missing because
      // the package ended does not halt the layout by itself; only a problem does.
      bool go_on = begun_ ? fields_ok_ : !d_.stopped_;
      if (letter_ == "a") go_on = go_on && !d_.stopped_;
      // A record that failed halfway is still pushed, with the fields read before the failure.
      if (begun_) {
        if (group_) rec_.Set("shortcuts", links_);
        records_.Push(rec_);
      }
      begun_ = group_ = false;
      return go_on;
    }
    // The string argument is left alone; the text goes only to the object at_ points to, which is
    // the record or the shortcut being read.
    bool Text(const char* key, const char*, std::string&) { return Field(d_.Str(*at_, key, letter_.c_str())); }
    bool StoredText(const char* key, const char* words, std::string& text) { return Text(key, words, text); }
    // Hands the layout the strict reading, where only 1 is on, while the document keeps the raw
    // byte.
    bool Flag(const char* key, bool& on) {
      uint8_t value = 0;
      bool ok = Byte(key, value);
      on = value == 1;
      return ok;
    }
    bool Byte(const char* key, uint8_t& value) { return Field(d_.Flag(*at_, key, letter_.c_str(), &value)); }
    template <size_t N>
    bool Selector(const char* key, const char* shown_key, uint8_t& value, const SelectorName (&names)[N]) {
      // Sets two keys for one byte: the raw number under key and its readable form under
      // shown_key.
      if (!Byte(key, value)) return false;
      at_->Set(shown_key, SelectorOf(names, value).shown);
      return true;
    }
    // A list of files in a sized block, shown one line per element. It returns true even after a
    // bad decode, since the finding is recorded and pos_ is already behind the block.
    bool Block(const char* key, std::string&) {
      int64_t at = d_.pos_;
      BlockInfo info;
      uint32_t stored = 0;
      if (!Field(d_.SizedBlock("record " + letter_ + " (" + key + ")", &info, &stored))) return false;
      d_.AddBlock(rec_, info, stored);
      Value list = Value::Array();
      for (const std::string& line : SplitLines(info.text)) list.Push(line);
      rec_.Set("files", list);
      if (info.odd) d_.Finding(at, std::string(key) + ": " + info.status);
      return true;
    }
    bool Count(const char* key, std::vector<ShortcutRecord>& list) {
      uint8_t count = 0;
      if (!Byte(key, count)) return false;
      // Gives the caller a list of as many blank shortcuts as the byte says, 0 to 255. The values
      // read for them go into the document, not into these elements.
      list.assign(count, ShortcutRecord());
      return true;
    }
    bool BeginItem() {
      link_ = Value::Object();
      // From here on fields land in the shortcut and not in the record, until EndItem points at_
      // back.
      at_ = &link_;
      return true;
    }
    void EndItem() {
      links_.Push(link_);
      at_ = &rec_;
    }

   private:
    // Resets the state for a new record, including at_, which may still point at link_ if the
    // record before broke off inside a shortcut.
    void Start(char letter, const char* name, uint8_t* flag) {
      letter_ = std::string(1, letter);
      rec_ = Value();
      begun_ = d_.RecordFlag(records_, letter_.c_str(), name, flag, &rec_);
      fields_ok_ = true;
      at_ = &rec_;
    }
    // Makes a failed read stick in fields_ok_ until End asks for it, while handing the result
    // through so that the field call can return it.
    bool Field(bool ok) {
      fields_ok_ = fields_ok_ && ok;
      return ok;
    }

    Dumper& d_;
    Value& records_;
    Value rec_, link_, links_;
    // Points into this same object, so a copied reader would write into the record of the one it
    // was copied from.
    Value* at_ = &rec_;
    std::string letter_;
    bool begun_ = false, group_ = false, fields_ok_ = true;
  };

  bool TailRecords(Value& records, bool installer) {
    // LayOutTail needs a tail to walk over; this one starts blank and is dropped afterwards,
    // because the results are in records.
    InstallTail scratch;
    TailReader reader(*this, records);
    return LayOutTail(reader, scratch, !installer) && !stopped_;
  }

  Stream& s_;
  DumpOptions options_;
  int64_t size_;
  int64_t pos_ = 0;
  int64_t data_start_ = 0;
  bool uninstaller_ = false;
  bool stopped_ = false;
  bool ended_ = false;
  MemoryStream table_;  // the file table's text
  LineReader table_lines_;
  int64_t file_size_;
  DumpSink& sink_;
  int codepage_ = 0;  // recorded by `tessel build`; 0: none
  Value doc_ = Value::Object();  // the members not yet handed to the sink
  Spool notes_;
  Spool problems_;
};

// Gathers the whole dump.
class WholeDump final : public DumpSink {
 public:
  void Members(const Value& members) override {
    for (const auto& m : members.Members()) doc.Set(m.first, m.second);
  }
  void BeginList(const std::string& key) override { list_ = &doc.Set(key, Value::Array()); }
  void Element(const Value& v) override { list_->Push(v); }
  void EndList() override { list_ = nullptr; }
  Value doc = Value::Object();

 private:
  Value* list_ = nullptr;
};

}  // namespace

size_t DumpPackage(Stream& package, const DumpOptions& options, DumpSink& sink) {
  // The runtime reads a signed package only up to its certificate table.
  int64_t size = package.Size() < 0 ? 0 : package.Size();
  BoundedStream proper(package, 0, size >= kSigningFieldsEnd ? PackageEnd(package) : size);
  return Dumper(proper, options, size, sink).Run();
}

void PrintedDump::Members(const Value& members) {
  Start(members.Find("codepage") != nullptr);
  for (const auto& m : members.Members()) writer_->Member(m.first, m.second);
}

void PrintedDump::BeginList(const std::string& key) {
  Start(false);
  writer_->BeginArray(key);
}

void PrintedDump::End() {
  Start(false);
  writer_->End();
}

void PrintedDump::Start(bool utf8) {
  if (writer_) return;
  writer_.reset(new ObjectWriter(json_, utf8, out_));
  writer_->Member("package", package_);
}

Value DumpPackage(Stream& package, const DumpOptions& options) {
  WholeDump whole;
  DumpPackage(package, options, whole);
  return whole.doc;
}

}  // namespace tessel
