// How the manifest is read: a TOML table at a time, each key read marked so
// the rest can be refused, every failure a ManifestError at its field; and
// the paths and host files the tables name (manifest_paths.cpp).
#pragma once
#include <toml++/toml.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codepage.h"
#include "manifest.h"
#include "package/scrambler.h"
#include "package/selectors.h"
#include "package/strings.h"
#include "package/writer.h"
#include "platform/name_chars.h"

namespace tessel {
namespace manifest {

namespace fs = std::filesystem;

constexpr size_t kMaxString = kMaxStoredString;
constexpr uintmax_t kMaxFileSize = 0xFFFFFFFFu;

inline std::string TypeName(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a floating-point number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    default: return "nothing";
  }
}

// Reading context: the manifest's name and folder, for messages and paths.
// A file a record points at, checked once every packed file is known.
struct Target {
  std::string field;
  toml::source_region at;
  std::string path;       // as it will be stored
  bool shortcut = false;  // uninstall.exe and the package's folders count too
  bool trimmed = true;    // the runtime trims every record string but the registration list's lines
};

struct Context {
  std::string name;
  fs::path base;
  int codepage = 0;  // 0: none given, so texts must be plain ASCII
  std::vector<Target>* targets = nullptr;

  [[noreturn]] void Fail(const toml::source_region& at, const std::string& field, const std::string& reason) const {
    std::string where = name;
    if (at.begin.line) where += ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column);
    throw ManifestError(where, field, reason);
  }
  [[noreturn]] void Fail(const std::string& field, const std::string& reason) const {
    throw ManifestError(name, field, reason);
  }

  // The manifest's UTF-8 in the package's code page: the runtime shows every
  // text and makes every name through the system's ANSI code page. Plain
  // ASCII reads the same in all of them; anything else needs `codepage`, and
  // each of its characters a form there. False with the reason.
  bool Encode(const std::string& utf8, std::string* out, std::string* why, const std::string& named = "") const {
    if (IsAscii(utf8)) {
      *out = utf8;
      return true;
    }
    Encoded e = codepage ? EncodeCodePage(codepage, utf8) : Encoded{};
    if (e.ok) {
      *out = e.bytes;
      return true;
    }
    *why = EncodeFailure(codepage, utf8, e, named);
    return false;
  }
  // A stored text quoted for a message, back in the manifest's UTF-8.
  std::string Quote(const std::string& bytes) const {
    return Quoted(codepage ? DecodeCodePage(codepage, bytes) : bytes);
  }
  // The parts of a stored path between its "\" characters: a second byte
  // 5C is no separator (ソ in 932 is 83 5C).
  std::vector<std::string> Parts(const std::string& path) const {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      size_t cut = FindFirstChar(codepage, path, "\\", start);
      parts.push_back(path.substr(start, cut - start));
      if (cut == std::string::npos) return parts;
      start = cut + 1;
    }
  }
  bool Holds(const std::string& text, const char* chars) const {
    return FindFirstChar(codepage, text, chars) != std::string::npos;
  }
};

// One TOML table; every key read is marked, and Done() rejects the rest.
class Section {
 public:
  Section(const Context& cx, const toml::table& t, std::string path) : cx_(cx), t_(t), path_(std::move(path)) {}

  std::string Field(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
  const toml::source_region& Where() const { return t_.source(); }
  const Context& cx() const { return cx_; }

  const toml::node* Get(const std::string& key) {
    used_.insert(key);
    return t_.get(key);
  }
  bool Has(const std::string& key) const { return t_.contains(key); }

  [[noreturn]] void Fail(const std::string& key, const std::string& reason) {
    const toml::node* n = t_.get(key);
    cx_.Fail(n ? n->source() : t_.source(), Field(key), reason);
  }

  [[noreturn]] void WrongType(const std::string& key, const std::string& expected) {
    Fail(key, "expected " + expected + ", found " + TypeName(*t_.get(key)));
  }

  // A text stored as one scrambled string: at most 255 bytes, never cut.
  // Texts that go into a block (`limited` false) have no such limit.
  std::optional<std::string> String(const std::string& key, bool limited = true) {
    const toml::node* n = Get(key);
    if (!n) return std::nullopt;
    if (!n->is_string()) WrongType(key, "a string");
    std::string s, why;
    if (!cx_.Encode(n->as_string()->get(), &s, &why)) Fail(key, why);
    if (limited && s.size() > kMaxString)
      Fail(key, std::to_string(s.size()) + " bytes, more than the 255 a stored string holds");
    return s;
  }
  std::string RequiredString(const std::string& key, bool limited = true) {
    std::optional<std::string> s = String(key, limited);
    if (!s) cx_.Fail(t_.source(), Field(key), "missing");
    if (s->empty()) Fail(key, "must not be empty");
    return *s;
  }
  // A text of any length (file contents, inline licence).
  std::optional<std::string> Text(const std::string& key) {
    const toml::node* n = Get(key);
    if (!n) return std::nullopt;
    if (!n->is_string()) WrongType(key, "a string");
    return n->as_string()->get();
  }
  std::optional<int64_t> Integer(const std::string& key, int64_t low, int64_t high) {
    const toml::node* n = Get(key);
    if (!n) return std::nullopt;
    if (!n->is_integer()) WrongType(key, "an integer");
    int64_t v = n->as_integer()->get();
    if (v < low || v > high)
      Fail(key, std::to_string(v) + " is out of range " + std::to_string(low) + " to " + std::to_string(high));
    return v;
  }
  // A flag byte: true is 1, false is 0, or the byte itself (0 to 255; the
  // runtime takes only 1 as set, so other values make test packages).
  uint8_t Flag(const std::string& key, uint8_t fallback) {
    const toml::node* n = Get(key);
    if (!n) return fallback;
    if (n->is_boolean()) return n->as_boolean()->get() ? 1 : 0;
    if (!n->is_integer()) WrongType(key, "a boolean or a byte (0 to 255)");
    int64_t v = n->as_integer()->get();
    if (v < 0 || v > 255) Fail(key, std::to_string(v) + " is out of range: a flag byte holds 0 to 255");
    return static_cast<uint8_t>(v);
  }
  // A byte given by name or number.
  uint8_t Selector(const std::string& key, const std::map<std::string, uint8_t>& names, uint8_t fallback) {
    const toml::node* n = Get(key);
    if (!n) return fallback;
    if (n->is_string()) {
      auto it = names.find(n->as_string()->get());
      if (it != names.end()) return it->second;
      std::string known;
      for (const auto& kv : names) known += (known.empty() ? "" : ", ") + Quoted(kv.first);
      Fail(key, "unknown name " + Quoted(n->as_string()->get()) + "; known: " + known + " or a byte");
    }
    if (!n->is_integer()) WrongType(key, "a name or a byte (0 to 255)");
    int64_t v = n->as_integer()->get();
    if (v < 0 || v > 255) Fail(key, std::to_string(v) + " is out of range: a byte holds 0 to 255");
    return static_cast<uint8_t>(v);
  }
  // `external = true`: the record names on purpose a file that the package
  // does not install (one the user's machine has already).
  bool External() {
    const toml::node* n = Get("external");
    if (!n) return false;
    if (!n->is_boolean()) WrongType("external", "true or false");
    return n->as_boolean()->get();
  }
  // Keeps `path`, read from `key`, to be checked against the packed files.
  void NoteTarget(const std::string& key, const std::string& path, bool shortcut) {
    if (External()) return;
    const toml::node* n = t_.get(key);
    cx_.targets->push_back({Field(key), n ? n->source() : t_.source(), path, shortcut, true});
  }

  const toml::table* Table(const std::string& key) {
    const toml::node* n = Get(key);
    if (!n) return nullptr;
    if (!n->is_table()) WrongType(key, "a table");
    return n->as_table();
  }
  const toml::array* Array(const std::string& key) {
    const toml::node* n = Get(key);
    if (!n) return nullptr;
    if (!n->is_array()) WrongType(key, "an array");
    return n->as_array();
  }
  // The array's tables, each checked to be one.
  std::vector<Section> Tables(const std::string& key, size_t most) {
    std::vector<Section> out;
    const toml::array* a = Array(key);
    if (!a) return out;
    if (a->size() > most) Fail(key, std::to_string(a->size()) + " entries, at most " + std::to_string(most) + " fit");
    for (size_t i = 0; i < a->size(); ++i) {
      const toml::node& n = (*a)[i];
      std::string field = Field(key) + "[" + std::to_string(i) + "]";
      if (!n.is_table()) cx_.Fail(n.source(), field, "expected a table, found " + TypeName(n));
      out.emplace_back(cx_, *n.as_table(), field);
    }
    return out;
  }
  Section Sub(const std::string& key) {
    const toml::table* t = Table(key);
    static const toml::table kEmpty;
    return Section(cx_, t ? *t : kEmpty, Field(key));
  }

  void Done() const {
    for (auto&& [k, v] : t_) {
      std::string key(k.str());
      if (!used_.count(key)) cx_.Fail(v.source(), Field(key), "unknown key");
    }
  }

 private:
  const Context& cx_;
  const toml::table& t_;
  std::string path_;
  std::set<std::string> used_;
};

// The words a manifest may write for a selector's values.
template <size_t N>
std::map<std::string, uint8_t> ManifestWords(const SelectorName (&table)[N]) {
  std::map<std::string, uint8_t> words;
  for (const SelectorName& s : table) {
    if (s.manifest) words.emplace(s.manifest, s.value);
    if (s.alias) words.emplace(s.alias, s.value);
  }
  return words;
}

// ---- paths inside the package, and the host files

// A path relative to the install folder, with backslashes. `listed` paths go
// into line lists (file table, registration list) that break at CR and hold
// "|" as their field separator.
std::string PackagePath(Section& s, const std::string& key, std::string value, bool listed);
// Listed paths live in blocks, the others in scrambled strings.
std::string RequiredPackagePath(Section& s, const std::string& key, bool listed = false);
// A name that becomes one file name (shortcut, group folder).
std::string FileName(Section& s, const std::string& key);
// Checks one host file name met in the source folder.
void CheckHostName(const Context& cx, const std::string& field, const fs::path& path, const std::string& name);
bool SameFile(const fs::path& a, const fs::path& b);
// Every regular file under `root`, as (relative path with backslashes, host path).
void WalkFolder(const Context& cx, const std::string& field, const fs::path& root, const fs::path& exclude,
                std::vector<PackageFile>* files);
fs::path HostPath(const Context& cx, const std::string& value);
std::string ReadWholeFile(const Context& cx, const std::string& field, const fs::path& path);

}  // namespace manifest
}  // namespace tessel
