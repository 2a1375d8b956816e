#include "manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "codepage.h"
#include "package/colours.h"
#include "platform/name_chars.h"
#include "platform/window_background.h"
#include "package/scrambler.h"
#include "package/selectors.h"
#include "package/shared_folders.h"
#include "package/strings.h"

namespace fs = std::filesystem;

namespace tessel {

namespace {

constexpr size_t kMaxString = kMaxStoredString;
constexpr uintmax_t kMaxFileSize = 0xFFFFFFFFu;

std::string TypeName(const toml::node& n) {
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

  [[noreturn]] void Fail(const toml::source_region& at, const std::string& field,
                         const std::string& reason) const {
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
  bool Encode(const std::string& utf8, std::string* out, std::string* why,
              const std::string& named = "") const {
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
  Section(const Context& cx, const toml::table& t, std::string path)
      : cx_(cx), t_(t), path_(std::move(path)) {}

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
    if (a->size() > most)
      Fail(key, std::to_string(a->size()) + " entries, at most " + std::to_string(most) + " fit");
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

// ---- paths inside the package

// A path relative to the install folder, with backslashes. `listed` paths go
// into line lists (file table, registration list) that break at CR and hold
// "|" as their field separator.
std::string PackagePath(Section& s, const std::string& key, std::string value, bool listed) {
  std::replace(value.begin(), value.end(), '/', '\\');
  if (value.empty()) s.Fail(key, "must not be empty");
  if (value.size() >= 2 && value[1] == ':') s.Fail(key, s.cx().Quote(value) + " names a drive: paths are relative to the install folder");
  if (value[0] == '\\') s.Fail(key, s.cx().Quote(value) + " starts with \"\\\": paths are relative to the install folder");
  for (const std::string& part : s.cx().Parts(value)) {
    std::string bare = part;
    while (!bare.empty() && (bare.back() == ' ' || bare.back() == '.')) bare.pop_back();
    if (bare.empty() && part.find("..") != std::string::npos)
      s.Fail(key, s.cx().Quote(value) + " has a \"..\" part: it would leave the install folder");
  }
  if (value.find(':') != std::string::npos) s.Fail(key, s.cx().Quote(value) + " holds a \":\"");
  if (listed && s.cx().Holds(value, "|"))
    s.Fail(key, s.cx().Quote(value) + " holds a \"|\", the file table's field separator");
  for (unsigned char c : value)
    if (c < 32) s.Fail(key, s.cx().Quote(value) + " holds a control character");
  return value;
}

// Listed paths live in blocks, the others in scrambled strings.
std::string RequiredPackagePath(Section& s, const std::string& key, bool listed = false) {
  return PackagePath(s, key, s.RequiredString(key, !listed), listed);
}

// A name that becomes one file name (shortcut, group folder).
std::string FileName(Section& s, const std::string& key) {
  std::string name = s.RequiredString(key);
  bool control = false;
  for (unsigned char c : name) control |= c < 32;
  if (control || s.cx().Holds(name, "\\/:*?\"<>|"))
    s.Fail(key, s.cx().Quote(name) + " holds a character a Windows file name cannot have");
  return name;
}

// Checks one host file name met in the source folder.
void CheckHostName(const Context& cx, const std::string& field, const fs::path& path,
                   const std::string& name) {
  auto fail = [&](const std::string& why) { cx.Fail(field, path.string() + ": " + why); };
  for (unsigned char c : name)
    if (c < 32 || std::string("\\:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
      fail("the name holds a character a Windows file name cannot have");
  if (name.back() == ' ' || name.back() == '.') fail("Windows drops a trailing blank or dot from a name");
  std::string stem = LowerAscii(name.substr(0, name.find('.')));
  static const std::set<std::string> kDevices = {"con",  "prn",  "aux",  "nul",  "com1", "com2",
                                                 "com3", "com4", "com5", "com6", "com7", "com8",
                                                 "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5",
                                                 "lpt6", "lpt7", "lpt8", "lpt9"};
  if (kDevices.count(stem)) fail("\"" + stem + "\" is a Windows device name");
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Every regular file under `root`, as (relative path with backslashes, host path).
void WalkFolder(const Context& cx, const std::string& field, const fs::path& root,
                const fs::path& exclude, std::vector<PackageFile>* files) {
  std::error_code ec;
  if (!fs::exists(root, ec)) cx.Fail(field, "folder not found: " + root.string());
  if (!fs::is_directory(root, ec)) cx.Fail(field, "not a folder: " + root.string());
  std::vector<PackageFile> found;
  const fs::path real_root = fs::canonical(root, ec);
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  if (ec) cx.Fail(field, "cannot list " + root.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) cx.Fail(field, "cannot list " + root.string() + ": " + ec.message());
    const fs::path& p = it->path();
    CheckHostName(cx, field, p, p.filename().string());
    fs::file_status st = fs::status(p, ec);
    if (fs::is_directory(st)) {
      if (it->is_symlink()) cx.Fail(field, p.string() + ": a link to a folder, which is not followed");
      continue;
    }
    if (it->is_symlink()) {
      // A link is packed under its own name with its target's bytes, when
      // the target is in the folder too; one that leads out is refused, so
      // the package holds only what the folder shows.
      fs::path target = fs::read_symlink(p, ec);
      fs::path real = fs::canonical(p, ec);
      if (ec) cx.Fail(field, p.string() + ": a link to " + target.string() + ", which does not exist");
      fs::path inside = real.lexically_relative(real_root);
      if (inside.empty() || *inside.begin() == "..")
        cx.Fail(field, p.string() + ": a link to " + real.string() +
                           ", outside the source folder: copy the file in, or list it as a [[file]] with that source");
    }
    if (!fs::is_regular_file(st)) cx.Fail(field, p.string() + ": not a regular file");
    if (!exclude.empty() && SameFile(p, exclude)) continue;  // the package being built
    uintmax_t size = fs::file_size(p, ec);
    if (ec) cx.Fail(field, p.string() + ": " + ec.message());
    if (size > kMaxFileSize) cx.Fail(field, p.string() + ": more than 4294967295 bytes, the largest file a package holds");
    std::string rel, why;
    if (!cx.Encode(p.lexically_relative(root).generic_string(), &rel, &why))  // a link's own name, not its target's
      cx.Fail(field, p.string() + ": " + why);
    std::replace(rel.begin(), rel.end(), '/', '\\');
    PackageFile f;
    f.relative_path = rel;
    f.source_path = p.string();
    found.push_back(std::move(f));
  }
  std::sort(found.begin(), found.end(),
            [](const PackageFile& a, const PackageFile& b) { return a.relative_path < b.relative_path; });
  for (PackageFile& f : found) files->push_back(std::move(f));
}

fs::path HostPath(const Context& cx, const std::string& value) {
  fs::path p(value);
  return p.is_absolute() ? p : cx.base / p;
}

std::string ReadWholeFile(const Context& cx, const std::string& field, const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) cx.Fail(field, "file not found: " + path.string());
  if (!fs::is_regular_file(path, ec)) cx.Fail(field, "not a regular file: " + path.string());
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  if (!in && !in.eof()) cx.Fail(field, "cannot read " + path.string());
  return data.str();
}

// ---- the sections

void ReadHeader(Section s, PackageSpec& recipe) {
  recipe.view_flag = s.Flag("hide_view", 0);
  if (auto v = s.Integer("unpacked_size", 0, 0xFFFFFFFFll)) recipe.unpacked_size = static_cast<uint32_t>(*v);
  s.Done();
}

std::string GradientNumber(Section& s, const std::string& key) {
  const toml::node* n = s.Get(key);
  if (!n) return std::to_string(kFollowsBand);
  if (n->is_string()) return *s.String(key);  // stored exactly as written
  if (!n->is_integer()) s.WrongType(key, "an integer (0 to 255, or 999) or a string");
  int64_t v = n->as_integer()->get();
  if (!(v >= 0 && v <= 255) && v != kFollowsBand)
    s.Fail(key, std::to_string(v) + " is out of range: 0 to 255, or 999 to follow the gradient");
  return std::to_string(v);
}

void ReadWindow(Section s, SettingsBlock& recipe) {
  if (auto t = s.String("title")) recipe.title = *t;
  if (auto c = s.String("copyright")) recipe.copyright = *c;
  if (auto c = s.String("text_colour")) {
    std::string list;
    for (const NamedColour& colour : kColours) list += std::string(list.empty() ? "" : ", ") + colour.name;
    list += std::string(", ") + kInfoBackgroundName;
    if (!IsColourName(*c)) s.Fail("text_colour", "unknown colour " + Quoted(*c) + "; the runtime knows " + list);
    recipe.colour_name = *c;
  }
  recipe.r = GradientNumber(s, "red");
  recipe.g = GradientNumber(s, "green");
  recipe.b = GradientNumber(s, "blue");
  s.Done();
}

// The install folder must name a folder of this program's own. A folder
// without drive goes under the machine's Program Files folder; one with a
// drive is taken as it is; one of one or two characters is taken as it is,
// relative to wherever the installer was started.
void CheckInstallFolder(Section& s, const std::string& value) {
  std::string f = Trim(value);  // as the runtime reads it
  std::replace(f.begin(), f.end(), '/', '\\');
  auto fail = [&](const std::string& why) { s.Fail("folder", s.cx().Quote(value) + " " + why); };
  if (f.empty()) s.Fail("folder", "must name a folder (the files would go into the Program Files folder itself)");
  bool drive = f.size() >= 2 && f[1] == ':' && std::isalpha(static_cast<unsigned char>(f[0]));
  if (drive && f.size() > 2 && f[2] != '\\')
    fail("is relative to the current folder of drive " + f.substr(0, 2) + "; write " + f.substr(0, 2) + "\\...");
  if (!drive && f.size() < 3)
    fail("is used as it stands, relative to the folder the installer starts in; name a sub-folder such as 'Acme\\Tool'");
  std::string rest = drive ? f.substr(2) : f;
  bool control = false;
  for (unsigned char c : rest) control |= c < 32;
  if (control || s.cx().Holds(rest, "*?\"<>|:")) fail("holds a character a Windows folder name cannot have");
  std::vector<std::string> parts;
  for (std::string part : s.cx().Parts(rest)) {
    while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.pop_back();  // as Windows does
    if (part.empty() && rest.find("..") != std::string::npos)
      fail("has a \"..\" part: name the folder itself");
    if (!part.empty()) parts.push_back(LowerChars(s.cx().codepage, part));
  }
  if (parts.empty())
    fail(drive ? "is the root of drive " + f.substr(0, 2) + ": name a sub-folder such as " + f.substr(0, 2) + "\\Acme\\Tool"
               : "names no sub-folder: the files would go into the Program Files folder itself");
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "\\") + part;
  if (drive && IsSharedFolderBelowDrive(joined))
    fail("is a folder other programs share, and the uninstall would remove their empty folders there; "
         "name a sub-folder of it");
}

void ReadInstall(Section s, SettingsBlock& recipe) {
  if (auto f = s.String("folder")) {
    CheckInstallFolder(s, *f);
    recipe.default_folder_flag = 1;
    recipe.default_folder = *f;
  }
  if (auto n = s.String("app_name")) {
    if (n->empty()) s.Fail("app_name", "must not be empty (leave it out for no uninstall key)");
    if (s.cx().Holds(*n, "\\")) s.Fail("app_name", s.cx().Quote(*n) + " holds a \"\\\": it names one registry key");
    recipe.app_name_flag = 1;
    recipe.app_name = *n;
  }
  if (s.Has("licence") && s.Has("licence_text")) s.Fail("licence_text", "give either licence (a file) or licence_text, not both");
  if (auto l = s.Text("licence")) {
    recipe.licence_flag = 1;
    fs::path file = HostPath(s.cx(), *l);
    std::string why;
    if (!s.cx().Encode(ReadWholeFile(s.cx(), s.Field("licence"), file), &recipe.licence, &why,
                       file.string() + " (the licence text)"))
      s.Fail("licence", why);
  }
  if (auto l = s.Text("licence_text")) {
    recipe.licence_flag = 1;
    std::string why;
    if (!s.cx().Encode(*l, &recipe.licence, &why, "the licence text")) s.Fail("licence_text", why);
  }
  recipe.registry_import = s.Flag("import_registry", 0);
  recipe.integrity_flag = s.Flag("check_crc", 1);
  recipe.stop_on_mismatch = s.Flag("stop_on_bad_crc", 0);
  s.Done();
}

void ReadRaw(Section s, PackageSpec& recipe) {
  recipe.unused5 = static_cast<uint8_t>(s.Integer("byte5", 0, 255).value_or(0));
  recipe.unused8 = static_cast<uint8_t>(s.Integer("byte8", 0, 255).value_or(0));
  recipe.unused9 = static_cast<uint8_t>(s.Integer("byte9", 0, 255).value_or(0));
  recipe.unused19 = static_cast<uint8_t>(s.Integer("byte19", 0, 255).value_or(0));
  s.Done();
}

void ReadFiles(Section& top, PackageSpec& recipe, const fs::path& exclude) {
  const Context& cx = top.cx();
  Section folder = top.Sub("files");
  if (auto src = folder.Text("source")) {
    WalkFolder(cx, folder.Field("source"), HostPath(cx, *src), exclude, &recipe.files);
    // Names from the folder are checked like written ones.
    for (PackageFile& f : recipe.files) {
      toml::table fake;
      Section check(cx, fake, folder.Field("source"));
      try {
        PackagePath(check, f.relative_path, f.relative_path, true);
      } catch (const ManifestError& e) {
        cx.Fail(folder.Field("source"), f.source_path + ": " + e.reason());
      }
    }
  }
  folder.Done();

  for (Section& entry : top.Tables("file", SIZE_MAX)) {
    PackageFile f;
    f.relative_path = RequiredPackagePath(entry, "path", true);
    bool has_source = entry.Has("source"), has_text = entry.Has("text");
    if (has_source == has_text) entry.cx().Fail(entry.Where(), entry.Field("source"), "give exactly one of source (a file) and text");
    if (has_source) {
      fs::path p = HostPath(cx, *entry.Text("source"));
      std::error_code ec;
      if (!fs::exists(p, ec)) entry.Fail("source", "file not found: " + p.string());
      if (!fs::is_regular_file(p, ec)) entry.Fail("source", "not a regular file: " + p.string());
      if (fs::file_size(p, ec) > kMaxFileSize) entry.Fail("source", "more than 4294967295 bytes, the largest file a package holds");
      f.source_path = p.string();
    } else {
      f.data = *entry.Text("text");
      if (f.data.size() > kMaxFileSize) entry.Fail("text", "too long");
    }
    entry.Done();
    recipe.files.push_back(std::move(f));
  }

  // Windows paths compare without case; a path may not be both a file and a
  // folder of another file.
  std::map<std::string, std::string> seen;
  for (const PackageFile& f : recipe.files) {
    std::string key = LowerChars(cx.codepage, f.relative_path);
    auto [it, fresh] = seen.emplace(key, f.relative_path);
    if (!fresh)
      cx.Fail("file", "duplicate path " + cx.Quote(f.relative_path) + " (same as " + cx.Quote(it->second) +
                          " when case is ignored)");
  }
  for (const auto& kv : seen) {
    for (size_t cut = FindFirstChar(cx.codepage, kv.first, "\\"); cut != std::string::npos;
         cut = FindFirstChar(cx.codepage, kv.first, "\\", cut + 1)) {
      auto hit = seen.find(kv.first.substr(0, cut));
      if (hit != seen.end())
        cx.Fail("file", cx.Quote(hit->second) + " is a file and also the folder of " + cx.Quote(kv.second));
    }
  }
}

ProgramRecord ReadProgram(Section s) {
  ProgramRecord r;
  r.present = true;
  r.program = RequiredPackagePath(s, "program");
  s.NoteTarget("program", r.program, false);
  if (auto p = s.String("parameters")) {
    r.has_parameters = true;
    r.parameters = *p;
  }
  s.Done();
  return r;
}

// What the uninstall deletes with everything below it must be the package's
// own: a verb, file type or key that Windows or other programs keep would go
// too.
const std::set<std::string> kSystemVerbs = {"open",    "opennew", "edit",      "print",      "printto",
                                            "explore", "find",    "runas",     "runasuser",  "openas",
                                            "play",    "preview", "properties"};
const std::set<std::string> kSystemExtensions = {
    ".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".lnk", ".url", ".dll", ".sys", ".drv", ".ocx",
    ".cpl", ".msi", ".msp", ".msc", ".reg", ".inf", ".ini", ".vbs", ".vbe", ".js",  ".jse", ".wsf",
    ".wsh", ".hta", ".txt", ".log", ".htm", ".html", ".xml", ".zip", ".cab"};
// Keys other programs share, below HKCU and HKLM.
const std::set<std::string> kSharedKeys = {
    "software\\microsoft", "software\\classes", "software\\policies", "software\\wow6432node",
    "software\\microsoft\\windows", "software\\microsoft\\windows nt",
    "software\\microsoft\\windows\\currentversion", "software\\microsoft\\windows nt\\currentversion",
    "software\\microsoft\\windows\\currentversion\\run", "software\\microsoft\\windows\\currentversion\\runonce",
    "software\\microsoft\\windows\\currentversion\\uninstall",
    "software\\microsoft\\windows\\currentversion\\app paths",
    "software\\microsoft\\windows\\currentversion\\explorer", "system\\currentcontrolset",
    "system\\currentcontrolset\\control", "system\\currentcontrolset\\services"};
// Classes below HKCR whose verbs and handlers every file, folder or program uses.
const std::set<std::string> kSharedClasses = {"*", "allfilesystemobjects", "folder", "directory", "drive",
                                              "exefile", "dllfile", "lnkfile", "batfile", "cmdfile",
                                              "comfile", "txtfile", "regfile", "htmlfile", "inifile"};

void CheckOwnVerb(Section& s, const std::string& verb) {
  if (kSystemVerbs.count(LowerAscii(Trim(verb))))
    s.Fail("verb", s.cx().Quote(verb) + " is a verb of the system's own, which the uninstall would delete "
                   "with its command; give the verb a name of its own");
}

void CheckOwnKey(Section& s, uint8_t root, const std::string& key) {
  std::vector<std::string> parts;
  for (const std::string& part : s.cx().Parts(LowerChars(s.cx().codepage, Trim(key))))
    if (!part.empty()) parts.push_back(part);
  if (parts.empty()) return;  // the uninstall deletes nothing for a blank path
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "\\") + part;
  auto fail = [&](const std::string& why) {
    s.Fail("key", s.cx().Quote(key) + " " + why + ": the uninstall deletes it with every subkey; name the program's own key");
  };
  if (root == kRootUsers && parts.size() < 3) fail("is a user's whole hive or one of its top keys");
  if (parts.size() < 2) fail("is a top key that other programs share");
  if (root == kRootClassesRoot) {
    bool system_class = kSharedClasses.count(parts[0]) || kSystemExtensions.count(parts[0]) ||
                        (parts[0].size() > 4 && parts[0].compare(parts[0].size() - 4, 4, "file") == 0 &&
                         kSystemExtensions.count("." + parts[0].substr(0, parts[0].size() - 4)));
    // Below such a class only a verb of the package's own may go.
    bool shared_part = parts.size() == 2 || (parts.size() == 3 && (parts[1] == "shellex" || kSystemVerbs.count(parts[2])));
    if (system_class && shared_part) fail("belongs to a file type or class that Windows keeps");
  } else if (kSharedKeys.count(joined)) {
    fail("is a key that other programs share");
  }
}

VerbRecord ReadVerb(Section s, bool exe) {
  VerbRecord r;
  r.present = true;
  r.verb = s.RequiredString("verb");
  if (s.cx().Holds(r.verb, "\\")) s.Fail("verb", s.cx().Quote(r.verb) + " holds a \"\\\": it names one registry key");
  CheckOwnVerb(s, r.verb);
  if (exe) r.exe_only = s.Flag("exe_only", 0);
  if (auto a = s.String("argument")) {
    r.has_argument = true;
    r.argument = *a;
  }
  r.program = RequiredPackagePath(s, "program");
  s.NoteTarget("program", r.program, false);
  s.Done();
  return r;
}

void ReadTail(Section& top, InstallTail& tail) {
  if (top.Has("register")) {
    Section s = top.Sub("register");
    const toml::array* list = s.Array("files");
    if (!list) s.cx().Fail(s.Where(), s.Field("files"), "missing");
    const bool external = s.External();
    tail.has_registration_list = true;
    std::string text;
    for (size_t i = 0; i < list->size(); ++i) {
      const toml::node& n = (*list)[i];
      std::string field = s.Field("files") + "[" + std::to_string(i) + "]";
      if (!n.is_string()) s.cx().Fail(n.source(), field, "expected a string, found " + TypeName(n));
      toml::table fake;
      Section check(s.cx(), fake, s.Field("files"));
      std::string path, why;
      if (!s.cx().Encode(n.as_string()->get(), &path, &why)) s.cx().Fail(n.source(), field, why);
      try {
        path = PackagePath(check, std::to_string(i), path, true);
      } catch (const ManifestError& e) {
        s.cx().Fail(n.source(), field, e.reason());
      }
      if (!external) s.cx().targets->push_back({field, n.source(), path, false, false});
      text += (i ? "\r\n" : "") + path;
    }
    tail.registration_list = text;
    s.Done();
  }
  if (top.Has("run_after")) tail.run_after = ReadProgram(top.Sub("run_after"));
  if (top.Has("autorun")) tail.autorun = ReadProgram(top.Sub("autorun"));
  if (top.Has("exe_verb")) tail.exe_verb = ReadVerb(top.Sub("exe_verb"), true);
  if (top.Has("file_verb")) tail.any_verb = ReadVerb(top.Sub("file_verb"), false);
  if (top.Has("folder_verb")) tail.folder_verb = ReadVerb(top.Sub("folder_verb"), false);
  if (top.Has("file_type")) {
    Section s = top.Sub("file_type");
    tail.file_type.present = true;
    tail.file_type.extension = s.RequiredString("extension");
    const std::string& ext = tail.file_type.extension;
    if (ext[0] != '.' || ext.size() < 2 || s.cx().Holds(ext, "\\/ "))
      s.Fail("extension", s.cx().Quote(ext) + " is not an extension like \".txt\"");
    if (kSystemExtensions.count(LowerAscii(Trim(ext))))
      s.Fail("extension", s.cx().Quote(ext) + " is a file type Windows keeps; the uninstall would delete its keys "
                          "whatever they held before; claim an extension of your own");
    tail.file_type.description = s.String("description").value_or("");
    tail.file_type.program = RequiredPackagePath(s, "program");
    s.NoteTarget("program", tail.file_type.program, false);
    s.Done();
  }

  static const std::map<std::string, uint8_t> kRoots = ManifestWords(kRootNames);
  std::vector<Section> keys = top.Tables("remove_key", 3);
  for (size_t i = 0; i < keys.size(); ++i) {
    KeyRemovalRecord& r = tail.key_removals[i];
    r.present = true;
    if (!keys[i].Has("root")) keys[i].cx().Fail(keys[i].Where(), keys[i].Field("root"), "missing");
    r.root = keys[i].Selector("root", kRoots, kRootCurrentUser);
    auto key = keys[i].String("key");
    if (!key) keys[i].cx().Fail(keys[i].Where(), keys[i].Field("key"), "missing");
    r.key_path = *key;
    CheckOwnKey(keys[i], r.root, r.key_path);
    keys[i].Done();
  }

  if (top.Has("desktop")) {
    Section s = top.Sub("desktop");
    tail.desktop.present = true;
    tail.desktop.shortcut.name = FileName(s, "name");
    tail.desktop.shortcut.target = RequiredPackagePath(s, "target");
    s.NoteTarget("target", tail.desktop.shortcut.target, true);
    s.Done();
  }
  if (top.Has("group")) {
    Section s = top.Sub("group");
    static const std::map<std::string, uint8_t> kMenus = ManifestWords(kGroupNames);
    if (!s.Has("menu")) s.cx().Fail(s.Where(), s.Field("menu"), "missing");
    tail.group.kind = s.Selector("menu", kMenus, kGroupPrograms);
    bool writes_group = IsGroupKind(tail.group.kind);
    if (writes_group) {
      tail.group.name = FileName(s, "name");
      for (Section& link : s.Tables("shortcut", 255)) {
        ShortcutRecord r;
        r.name = FileName(link, "name");
        r.target = RequiredPackagePath(link, "target");
        link.NoteTarget("target", r.target, true);
        link.Done();
        tail.group.shortcuts.push_back(r);
      }
    } else if (s.Has("name") || s.Has("shortcut")) {
      s.Fail("menu", std::to_string(tail.group.kind) +
                         " writes no group, so its name and shortcuts would be dropped");
    }
    s.Done();
  }
  static const std::map<std::string, uint8_t> kBases = ManifestWords(kBaseNames);
  std::vector<Section> files = top.Tables("remove_file", 3);
  for (size_t i = 0; i < files.size(); ++i) {
    FileRemovalRecord& r = tail.file_removals[i];
    r.present = true;
    if (!files[i].Has("base")) files[i].cx().Fail(files[i].Where(), files[i].Field("base"), "missing");
    r.base = files[i].Selector("base", kBases, kBaseOwnFolder);
    r.name = RequiredPackagePath(files[i], "name");
    files[i].Done();
  }
}

// What only the whole manifest tells: an install folder is given, and every
// record points at a file the package installs.
void CheckWhatTheRecordsName(const Context& cx, const toml::table& root, const PackageSpec& recipe) {
  if (!recipe.default_folder_flag) {
    const toml::node* install = root.get("install");
    cx.Fail(install ? install->source() : toml::source_region{}, "install.folder",
            "missing: without it the files go into the Program Files folder itself, and the uninstall "
            "removes other programs' empty folders there");
  }
  std::set<std::string> files, folders;
  for (const PackageFile& f : recipe.files) {
    std::string path = LowerChars(cx.codepage, f.relative_path);
    files.insert(path);
    for (size_t cut = FindFirstChar(cx.codepage, path, "\\"); cut != std::string::npos;
         cut = FindFirstChar(cx.codepage, path, "\\", cut + 1))
      folders.insert(path.substr(0, cut));
  }
  for (const Target& t : *cx.targets) {
    std::string path = LowerChars(cx.codepage, t.trimmed ? Trim(t.path) : t.path);
    if (files.count(path)) continue;
    if (t.shortcut && (path == "uninstall.exe" || folders.count(path))) continue;  // the install writes uninstall.exe
    cx.Fail(t.at, t.field,
            cx.Quote(t.path) + " is not a file of this package: pack it, or say external = true "
                             "for a file the user's machine already has");
  }
}

}  // namespace

Manifest LoadManifest(const std::string& path, const std::string& output_override) {
  Context cx;
  cx.name = path;
  std::error_code ec;
  if (!fs::exists(path, ec)) throw ManifestError(path, "", "manifest not found");
  cx.base = fs::absolute(fs::path(path), ec).parent_path();

  toml::table root;
  try {
    root = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    cx.Fail(e.source(), "", std::string(e.description()));
  }

  if (root.empty())
    throw ManifestError(path, "", "the manifest is empty: it needs at least [install] folder and the files to pack");

  Manifest m;
  m.recipe.align_for_signing = true;
  std::vector<Target> targets;
  cx.targets = &targets;
  Section top(cx, root, "");
  if (auto cp = top.Integer("codepage", 0, 65535)) {
    cx.codepage = static_cast<int>(*cp);
    if (cx.codepage && !EncodeCodePage(cx.codepage, "A").ok)
      top.Fail("codepage", std::to_string(cx.codepage) + " is not a code page this machine converts to");
    m.recipe.codepage = static_cast<uint16_t>(cx.codepage);
  }
  std::optional<std::string> output = top.Text("output");
  if (!output_override.empty())
    m.output = output_override;
  else if (output)
    m.output = HostPath(cx, *output).string();
  else
    m.output = fs::path(path).stem().string() + "-setup.exe";

  ReadHeader(top.Sub("header"), m.recipe);
  ReadWindow(top.Sub("window"), m.recipe);
  ReadInstall(top.Sub("install"), m.recipe);
  ReadRaw(top.Sub("raw"), m.recipe);
  ReadFiles(top, m.recipe, fs::absolute(m.output, ec));
  ReadTail(top, m.recipe.tail);
  top.Done();
  CheckWhatTheRecordsName(cx, root, m.recipe);
  return m;
}

}  // namespace tessel
