#include "manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "codepage.h"
#include "manifest_section.h"
#include "package/colours.h"
#include "platform/name_chars.h"
#include "platform/window_background.h"
#include "package/selectors.h"
#include "package/layout.h"
#include "package/shared_folders.h"
#include "package/strings.h"
#include "package/writer/resources.h"

namespace fs = std::filesystem;

namespace tessel {

namespace {

using namespace manifest;

// ---- the sections

void ReadHeader(Section s, PackageSpec& recipe) {
  recipe.view_flag = s.Flag("hide_view", 0);
  // Left unset when the key is absent; BuildPackage looks at that to decide whether its note about
  // large packages applies.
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
  // Absent keys leave the recipe's own defaults in place; an empty string replaces them.
  if (auto t = s.String("title")) recipe.title = *t;
  if (auto c = s.String("copyright")) recipe.copyright = *c;
  if (auto c = s.String("text_colour")) {
    std::string list;
    // The list serves only the error message; IsColourName decides.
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

// A per-user install runs without administrator rights: a folder there
// would fail on the first file.
bool MachineFolder(const std::string& value) {
  std::string f = LowerAscii(Trim(value));
  std::replace(f.begin(), f.end(), '/', '\\');
  if (!(f.size() >= 2 && f[1] == ':')) return false;
  std::stringstream ss(f.substr(2));
  std::string first;
  while (first.empty() && std::getline(ss, first, '\\')) {
  }
  static const std::set<std::string> kMachine = {"program files", "program files (x86)", "progra~1",
                                                 "progra~2",      "windows",             "winnt"};
  return kMachine.count(first) != 0;
}

void ReadInstall(Section s, PackageSpec& recipe) {
  static const std::map<std::string, uint8_t> kScopes = {{"machine", 0}, {"user", kScopeUser}};
  if (const toml::node* n = s.Get("scope")) {
    auto it = n->is_string() ? kScopes.find(n->as_string()->get()) : kScopes.end();
    if (it == kScopes.end()) s.Fail("scope", "expected \"machine\" or \"user\"");
    recipe.scope = it->second;
  }
  if (auto f = s.String("folder")) {
    CheckInstallFolder(s, *f);
    if (recipe.scope == kScopeUser && MachineFolder(*f))
      s.Fail("folder", Quoted(*f) + " is a machine-wide folder, which a per-user install (scope = \"user\") "
                       "cannot write; leave the drive out for the user's own Programs folder");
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
  // Sets header bytes by number; each stays 0 unless given.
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
    // Set even for an empty string, so a record can carry parameters that are present but blank.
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

void ReadTail(Section& top, InstallTail& tail, bool user_scope) {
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
    if (user_scope && (r.root == kRootLocalMachine || r.root == kRootClassesRoot))
      keys[i].Fail("root", std::string(SelectorOf(kRootNames, r.root).shown) +
                               " needs administrator rights, which a per-user install (scope = \"user\") does not have");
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
    if (user_scope && (r.base == kBaseWindows || r.base == kBaseSystem))
      files[i].Fail("base", std::string("the ") + SelectorOf(kBaseNames, r.base).shown +
                                " folder needs administrator rights, which a per-user install (scope = \"user\") "
                                "does not have");
    r.name = RequiredPackagePath(files[i], "name");
    files[i].Done();
  }
}

// ---- the stub's resources

// "2.1.0.0": one to four numbers of 0 to 65535, the rest 0.
bool ParseVersion(const std::string& text, uint16_t out[4]) {
  std::fill(out, out + 4, 0);
  std::stringstream ss(text);
  std::string part;
  int n = 0;
  while (std::getline(ss, part, '.')) {
    if (n == 4 || part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    long v = std::stol(part);
    if (v > 65535) return false;
    out[n++] = static_cast<uint16_t>(v);
  }
  return n > 0 && text.back() != '.';
}

// A version text: UTF-8 as written, at most 255 bytes.
std::string VersionString(Section& s, const std::string& key, const std::string& fallback) {
  std::optional<std::string> t = s.Text(key);
  if (!t) return fallback;
  if (t->size() > 255) s.Fail(key, std::to_string(t->size()) + " bytes, more than 255");
  for (unsigned char c : *t)
    if (c < 32) s.Fail(key, Quoted(*t) + " holds a control character");
  return *t;
}

// The icon, version resource and manifest level every package gets; without
// [identity] the stub's own icon and the window's title.
void ReadIdentity(Section& top, const toml::table& root, Manifest& m) {
  const Context& cx = top.cx();
  PackageIdentity id;
  const std::string title = root["window"]["title"].value_or(std::string());
  const std::string copyright = root["window"]["copyright"].value_or(std::string());
  id.product = id.description = title;
  id.copyright = copyright;
  id.original_filename = fs::path(m.output).filename().string();
  if (top.Has("identity")) {
    Section s = top.Sub("identity");
    id.full_entry = true;
    if (auto icon = s.Text("icon")) {
      fs::path file = HostPath(cx, *icon);
      id.icon = ReadWholeFile(cx, s.Field("icon"), file);
      std::vector<writer::IconImage> images;
      std::string why;
      if (!writer::ParseIco(id.icon, &images, &why)) s.Fail("icon", file.string() + ": " + why);
    }
    if (s.Has("version")) {
      id.version_text = VersionString(s, "version", "");
      if (!ParseVersion(id.version_text, id.version))
        s.Fail("version", Quoted(id.version_text) + " is not one to four numbers of 0 to 65535, as \"2.1.0.0\"");
      id.display_version = *s.String("version");
    }
    id.product = VersionString(s, "product", title);
    if (s.Has("company")) {
      id.company = VersionString(s, "company", "");
      id.publisher = *s.String("company");  // the entry's Publisher, through the ANSI code page
    }
    id.description = VersionString(s, "description", title);
    id.copyright = VersionString(s, "copyright", copyright);
    s.Done();
  }
  m.recipe.identity = id;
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
  ReadTail(top, m.recipe.tail, m.recipe.scope == kScopeUser);
  ReadIdentity(top, root, m);
  top.Done();
  CheckWhatTheRecordsName(cx, root, m.recipe);
  return m;
}

}  // namespace tessel
