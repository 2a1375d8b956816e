#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "manifest_section.h"
#include "package/strings.h"
#include "platform/name_chars.h"

namespace tessel {
namespace manifest {

// A path relative to the install folder, with backslashes. `listed` paths go
// into line lists (file table, registration list) that break at CR and hold
// "|" as their field separator.
std::string PackagePath(Section& s, const std::string& key, std::string value, bool listed) {
  std::replace(value.begin(), value.end(), '/', '\\');
  if (value.empty()) s.Fail(key, "must not be empty");
  if (value.size() >= 2 && value[1] == ':')
    s.Fail(key, s.cx().Quote(value) + " names a drive: paths are relative to the install folder");
  if (value[0] == '\\')
    s.Fail(key, s.cx().Quote(value) + " starts with \"\\\": paths are relative to the install folder");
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
std::string RequiredPackagePath(Section& s, const std::string& key, bool listed) {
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
void CheckHostName(const Context& cx, const std::string& field, const fs::path& path, const std::string& name) {
  auto fail = [&](const std::string& why) { cx.Fail(field, path.string() + ": " + why); };
  for (unsigned char c : name)
    if (c < 32 || std::string("\\:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
      fail("the name holds a character a Windows file name cannot have");
  if (name.back() == ' ' || name.back() == '.') fail("Windows drops a trailing blank or dot from a name");
  std::string stem = LowerAscii(name.substr(0, name.find('.')));
  static const std::set<std::string> kDevices = {"con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",
                                                 "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                                 "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  if (kDevices.count(stem)) fail("\"" + stem + "\" is a Windows device name");
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Every regular file under `root`, as (relative path with backslashes, host path).
void WalkFolder(const Context& cx, const std::string& field, const fs::path& root, const fs::path& exclude,
                std::vector<PackageFile>* files) {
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
    if (size > kMaxFileSize)
      cx.Fail(field, p.string() + ": more than 4294967295 bytes, the largest file a package holds");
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

}  // namespace manifest
}  // namespace tessel
