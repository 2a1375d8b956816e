/*
 * Encodes the settings, the install tail and the header fields as bytes. RecordEncoder appends to
 * the caller's string and remembers the first failure, while TailEncoder passes it what LayOutTail
 * visits. A failure does not stop the encoding by itself, so the bytes are usable only when the
 * final result is true.
 */
#include "package/writer/record_encoder.h"

#include "package/layout.h"
#include "package/scrambler.h"
#include "package/strings.h"
#include "package/writer/block_encoder.h"
#include "platform/stream.h"

namespace tessel {
namespace writer {

namespace {

// Bytes, scrambled strings and sized blocks, with the first failure named
// after its field.

class RecordEncoder {
 public:
  explicit RecordEncoder(std::string* out) : out_(out) {}

  void Byte(uint8_t value) { out_->push_back(static_cast<char>(value)); }
  void Flag(bool present) { Byte(present ? 1 : 0); }
  void String(const std::string& text, const char* field) {
    // An oversized string adds no bytes at all, not even its length, so what follows no longer
    // lines up and the output must be dropped.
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
  void Fail(const std::string& reason) {
    // Later failures are ignored, so the message names the first field that went wrong.
    if (error_.empty()) error_ = reason;
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Counts from the start of the caller's string, including bytes that were there before this
  // encoder.
  size_t size() const { return out_->size(); }

 private:
  std::string* out_;
  std::string error_;
};

// The LayOutTail visitor that writes: every record and field as given, the
// first failure named after the record and the field.
class TailEncoder {
 public:
  TailEncoder(RecordEncoder& e, size_t* autorun_at) : e_(e), autorun_at_(autorun_at) {}

  bool Begin(char letter, const char* name, int, bool present) {
    // Taken before the flag is written, so the offset points at the record's presence byte.
    if (letter == 'c' && autorun_at_) *autorun_at_ = e_.size();
    // Kept for the failure messages of the fields that follow, which have only their own words.
    name_ = name;
    e_.Flag(present);
    return present;
  }
  bool BeginGroup(char, const char* name, uint8_t kind) {
    name_ = name;
    // The kind byte is written even when it is not a group kind; the result only tells whether a
    // group follows.
    e_.Byte(kind);
    return IsGroupKind(kind);
  }
  bool End() { return true; }
  bool Text(const char*, const char* words, const std::string& text) {
    e_.String(text, (name_ + " " + words).c_str());
    return true;
  }
  bool StoredText(const char* key, const char* words, const std::string& text) { return Text(key, words, text); }
  bool Flag(const char*, bool on) {
    e_.Flag(on);
    return true;
  }
  bool Byte(const char*, uint8_t value) {
    e_.Byte(value);
    return true;
  }
  template <size_t N>
  bool Selector(const char*, const char*, uint8_t value, const SelectorName (&)[N]) {
    // The value is stored as its number; the table of names plays no part in writing.
    return Byte(nullptr, value);
  }
  bool Block(const char*, const std::string& text) {
    e_.Sized(EncodeBlock(text), name_.c_str());
    return true;
  }
  bool Count(const char*, const std::vector<ShortcutRecord>& list) {
    // The count is one byte: 256 would be stored as 0, so the list is refused and false returned.
    if (list.size() > 255) {
      e_.Fail(name_ + ": " + DecimalText(static_cast<int64_t>(list.size())) + " shortcuts, a group holds at most 255");
      return false;
    }
    e_.Byte(static_cast<uint8_t>(list.size()));
    return true;
  }
  bool BeginItem() { return true; }
  void EndItem() {}

 private:
  RecordEncoder& e_;
  size_t* autorun_at_;
  std::string name_;
};

}  // namespace

// Appends to out without clearing it. autorun_at may be null, and error too; when given, error is
// emptied on success.
bool EncodeTailChecked(const InstallTail& tail, std::string* out, size_t* autorun_at,
                       std::string* error) {
  RecordEncoder e(out);
  TailEncoder encoder(e, autorun_at);
  LayOutTail(encoder, tail, false);
  if (error) *error = e.error();
  return e.ok();
}

bool EncodeSettings(const PackageSpec& recipe, std::string* out, std::string* error) {
  RecordEncoder e(out);
  for (const SettingsField& f : kSettingsFields) {
    // An absent item leaves no bytes behind, not even a marker.
    if (!IsPresent(f, recipe)) continue;
    const char* name = kSettingsNames[f.item].name;
    switch (f.encoding) {
      case ItemEncoding::kString:
      case ItemEncoding::kTrimmed: e.String(recipe.*f.text, name); break;
      case ItemEncoding::kByte: e.Byte(recipe.*f.byte); break;
      case ItemEncoding::kSizedBlock:
        // A given licence_block goes in as it stands, without compressing the text; Sized still
        // checks it and adds its length.
        e.Sized(recipe.licence_block ? *recipe.licence_block : EncodeBlock(recipe.*f.text), name);
        break;
    }
  }
  if (error) *error = e.error();
  return e.ok();
}

std::string HeaderBytes(uint32_t unpacked, uint8_t view, uint8_t uninstaller,
                        const std::string& crc_text) {
  std::string h;
  AppendU32(h, unpacked);
  h.push_back(static_cast<char>(view));
  h.push_back(static_cast<char>(uninstaller));
  std::string text = crc_text.substr(0, kCrcTextLength);
  // Longer text was cut above and shorter text is filled with zero bytes, so the header keeps a
  // fixed length.
  text.resize(kCrcTextLength, '\0');
  return h + text;
}

uint32_t Saturated(uint64_t total) {
  // A total of 5 GiB becomes 4294967295; a bare cast would wrap it to 1073741824.
  return total > kMaxFileSize ? static_cast<uint32_t>(kMaxFileSize) : static_cast<uint32_t>(total);
}

}  // namespace writer

// Replaces what out held; on failure out is left empty.
bool EncodeScrambledString(const std::string& text, std::string* out) {
  out->clear();
  writer::RecordEncoder e(out);
  e.String(text, "string");
  return e.ok();
}

std::string EncodeTail(const InstallTail& tail, bool* ok) {
  // The bytes are returned even after a failure, so only ok tells whether they are complete.
  std::string out;
  bool good = writer::EncodeTailChecked(tail, &out, nullptr, nullptr);
  if (ok) *ok = good;
  return out;
}

}  // namespace tessel
