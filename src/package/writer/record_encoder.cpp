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
  if (with_exe_only) e.Byte(r.exe_only);
  e.Flag(r.has_argument);
  if (r.has_argument) e.String(r.argument, (field + " argument").c_str());
  e.String(r.program, (field + " program").c_str());
}

}  // namespace

bool EncodeTailChecked(const InstallTail& tail, std::string* out, size_t* autorun_at,
                       std::string* error) {
  RecordEncoder e(out);
  e.Flag(tail.has_registration_list);
  if (tail.has_registration_list) e.Sized(EncodeBlock(tail.registration_list), "registration list");
  EncodeProgram(e, tail.run_after, "run-after-install program", "run-after-install parameters");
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
  if (tail.group.kind == 1 || tail.group.kind == 2) {
    e.String(tail.group.name, "program group name");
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

bool EncodeSettings(const PackageSpec& recipe, std::string* out, std::string* error) {
  RecordEncoder e(out);
  for (const SettingsField& f : kSettingsFields) {
    if (!IsPresent(f, recipe)) continue;
    const char* name = kSettingsNames[f.item].name;
    switch (f.encoding) {
      case ItemEncoding::kString:
      case ItemEncoding::kTrimmed: e.String(recipe.*f.text, name); break;
      case ItemEncoding::kByte: e.Byte(recipe.*f.byte); break;
      case ItemEncoding::kSizedBlock:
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
  text.resize(kCrcTextLength, '\0');
  return h + text;
}

uint32_t Saturated(uint64_t total) {
  return total > kMaxFileSize ? static_cast<uint32_t>(kMaxFileSize) : static_cast<uint32_t>(total);
}

}  // namespace writer

bool EncodeScrambledString(const std::string& text, std::string* out) {
  out->clear();
  writer::RecordEncoder e(out);
  e.String(text, "string");
  return e.ok();
}

std::string EncodeTail(const InstallTail& tail, bool* ok) {
  std::string out;
  bool good = writer::EncodeTailChecked(tail, &out, nullptr, nullptr);
  if (ok) *ok = good;
  return out;
}

}  // namespace tessel
