/*
 * Simulates the Windows shell over an in-memory machine: starts and registrations are recorded,
 * not carried out, and shortcuts become small text files. Execute, StartHiddenIdle and
 * CreateShortcut first ask the shared fault source whether to fail, then work out a result, and
 * append both a typed record and a report line whether or not they succeeded. File lookups, folder
 * creation and the last error go through the SimFiles reference, so the shell sees the same disk
 * as the rest of the machine. EncodeShortcut and DecodeShortcut are a matched pair and must change
 * together.
 */
#include "platform/sim/sim_shell.h"

#include <cstdlib>

#include "platform/sim/sim_names.h"

namespace tessel {

namespace {

// First line of an encoded link. DecodeShortcut compares it together with its CR LF, so any other
// file is turned down before a field is parsed.
constexpr const char* kLinkMagic = "[TesselSimLink]";
constexpr intptr_t kShellAccessDenied = 5;  // SE_ERR_ACCESSDENIED
constexpr intptr_t kShellOutOfMemory = 8;   // SE_ERR_OOM

const char* ResultName(RegisterResult r) {
  switch (r) {
    case RegisterResult::kOk:
      return "ok";
    case RegisterResult::kNotLoaded:
      return "not loaded";
    case RegisterResult::kNoEntry:
      return "no DllRegisterServer";
    case RegisterResult::kFailed:
      return "failed";
  }
  return "";
}

// Slashes are unified before folding, so "C:/App/x.dll" and "C:\App\x.dll" give one key. Setting
// and looking up a registration result must both go through here.
std::string PathKey(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  return FoldName(p);
}

// Link fields as "name=LENGTH:BYTES" lines, so any byte may appear in them.
void PutField(std::string* out, const char* name, const std::string& value) {
  *out += std::string(name) + "=" + std::to_string(value.size()) + ":" + value + "\r\n";
}

// Reads one field that must start exactly at *at, and moves *at past its CR LF only on success.
// For "path=3:a:b" and CR LF, the first colon ends the length and the next three bytes, "a:b", are
// the value, colon included.
bool GetField(const std::string& in, size_t* at, const char* name, std::string* value) {
  std::string prefix = std::string(name) + "=";
  if (in.compare(*at, prefix.size(), prefix) != 0) return false;
  size_t p = *at + prefix.size();
  size_t colon = in.find(':', p);
  // At least one and at most nine digits, so the length stays below 1000000000 and the arithmetic
  // on it cannot overflow.
  if (colon == std::string::npos || colon == p || colon - p > 9) return false;
  size_t length = 0;
  for (size_t i = p; i < colon; ++i) {
    if (in[i] < '0' || in[i] > '9') return false;
    length = length * 10 + static_cast<size_t>(in[i] - '0');
  }
  // The value and its CR LF must both lie inside the text before either is taken out.
  if (colon + 1 + length + 2 > in.size()) return false;
  *value = in.substr(colon + 1, length);
  p = colon + 1 + length;
  if (in.compare(p, 2, "\r\n") != 0) return false;
  *at = p + 2;
  return true;
}

}  // namespace

SimShell::SimShell(SimFiles& files, SimFaults& faults) : files_(files), faults_(faults) {
  special_[kDesktopFolder] = "C:\\Users\\user\\Desktop";
  special_[kProgramsFolder] = "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  special_[kStartMenuFolder] = "C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
  special_[kLocalAppDataFolder] = "C:\\Users\\user\\AppData\\Local";
}

intptr_t SimShell::Execute(const std::string& verb, const std::string& file, const std::string& parameters,
                           const std::string& folder, ShowState show) {
  SimStart s;
  s.verb = verb;
  s.file = file;
  s.parameters = parameters;
  s.folder = folder;
  s.show = show;
  SimFault fault;
  if (faults_.Check(SimOp::kProcessStart, &fault))
    s.result = fault.error == SimError::kAccessDenied ? kShellAccessDenied : kShellOutOfMemory;
  else
    s.result = execute_result_;
  // ShellExecute reports success as a value above 32, so the default 42 counts as started while 5
  // and 8 do not.
  s.started = s.result > 32;
  starts_.push_back(s);
  report_.push_back("execute " + verb + " \"" + file + "\" parameters \"" + parameters + "\" folder \"" +
                    folder + "\" show " + std::to_string(show) + " -> " + std::to_string(s.result));
  return s.result;
}

bool SimShell::Resolve(const std::string& candidate, std::string* program) {
  std::string name = candidate;
  size_t slash = name.find_last_of("\\/");
  size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "C:\v1.2\tool" has no extension and becomes
  // "C:\v1.2\tool.exe".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".exe";
  std::vector<std::string> tries{name};
  // A name with a slash or a drive colon is tried only as given; the system folders are searched
  // for bare names alone.
  if (name.find_first_of("\\/:") == std::string::npos) {
    // A bare name: the current directory, then the system folders.
    tries.push_back(files_.SystemFolder() + "\\" + name);
    tries.push_back(files_.WindowsFolder() + "\\" + name);
  }
  for (const std::string& t : tries) {
    if (files_.FileExists(t)) {
      *program = t;
      return true;
    }
  }
  return false;
}

bool SimShell::StartHiddenIdle(const std::string& command_line) {
  SimStart s;
  s.hidden_idle = true;
  s.command_line = command_line;
  s.show = kShowHidden;
  SimFault fault;
  bool faulted = faults_.Check(SimOp::kProcessStart, &fault);
  if (faulted) {
    files_.SetLastError(fault.error);
  } else if (!command_line.empty() && command_line[0] == '"') {
    size_t close = command_line.find('"', 1);
    // With a closing quote at index 11, the ten characters between the quotes are the program.
    // Without one, everything after the opening quote is taken.
    s.started = Resolve(command_line.substr(1, close == std::string::npos ? std::string::npos : close - 1),
                        &s.program);
  } else {
    // Unquoted: "C:\Program Files\x.bat" tries "C:\Program.exe" first.
    for (size_t at = 0; !s.started && at <= command_line.size(); ++at) {
      // The end of the line counts as a blank, so the whole line is the last candidate. An empty
      // prefix is skipped, which makes an empty command line fail.
      if (at == command_line.size() || command_line[at] == ' ')
        s.started = at > 0 && Resolve(command_line.substr(0, at), &s.program);
    }
  }
  // An injected fault has already set its own error, which must not be replaced by "file not
  // found".
  if (!s.started && !faulted) files_.SetLastError(SimError::kFileNotFound);
  starts_.push_back(s);
  report_.push_back("start hidden idle " + command_line + " -> " + (s.started ? "started" : "failed"));
  return s.started;
}

void SimShell::SetRegisterResult(const std::string& path, RegisterResult result) {
  register_results_[PathKey(path)] = result;
}

// LoadLibrary refuses anything that is not a program image.
bool SimShell::LooksLikeProgram(const std::string& path) {
  StreamPtr f = files_.OpenRead(path);
  char magic[2] = {0, 0};
  return f && f->Read(magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

RegisterResult SimShell::RegisterDll(const std::string& path) {
  // A configured result wins without looking at the disk, so the path need not exist; the file's
  // first bytes decide only when there is no entry.
  auto it = register_results_.find(PathKey(path));
  RegisterResult r = it != register_results_.end() ? it->second
                     : LooksLikeProgram(path)      ? RegisterResult::kOk
                                                   : RegisterResult::kNotLoaded;
  registrations_.push_back({path, r});
  report_.push_back("register dll " + path + " -> " + ResultName(r));
  return r;
}

std::string SimShell::SpecialFolder(ShellFolder folder) {
  auto it = special_.find(folder);
  if (it == special_.end() || it->second.empty()) return std::string();
  // A fresh profile has these folders; make them when first asked for.
  if (!files_.FolderExists(it->second)) files_.PutFolder(it->second);
  return it->second;
}

std::string SimShell::EncodeShortcut(const Shortcut& link) {
  std::string out = std::string(kLinkMagic) + "\r\n";
  PutField(&out, "path", link.path);
  PutField(&out, "arguments", link.arguments);
  PutField(&out, "working_folder", link.working_folder);
  PutField(&out, "description", link.description);
  PutField(&out, "icon_path", link.icon_path);
  PutField(&out, "icon_index", std::to_string(link.icon_index));
  return out;
}

bool SimShell::DecodeShortcut(const std::string& bytes, Shortcut* link) {
  std::string magic = std::string(kLinkMagic) + "\r\n";
  if (bytes.compare(0, magic.size(), magic) != 0) return false;
  size_t at = magic.size();
  // Fields are parsed into a local link, so the caller's link is untouched when a later field
  // turns out bad.
  Shortcut l;
  std::string index;
  // The fields are read in the order EncodeShortcut writes them; a missing or reordered one fails
  // the decode, and so do bytes left over after the last.
  if (!GetField(bytes, &at, "path", &l.path) || !GetField(bytes, &at, "arguments", &l.arguments) ||
      !GetField(bytes, &at, "working_folder", &l.working_folder) ||
      !GetField(bytes, &at, "description", &l.description) ||
      !GetField(bytes, &at, "icon_path", &l.icon_path) || !GetField(bytes, &at, "icon_index", &index) ||
      at != bytes.size())
    return false;
  char* end = nullptr;
  long value = std::strtol(index.c_str(), &end, 10);
  // An empty index needs its own test, because strtol would stop at its terminator and look as if
  // it had read everything.
  if (index.empty() || *end != '\0') return false;
  l.icon_index = static_cast<int>(value);
  *link = l;
  return true;
}

bool SimShell::CreateShortcut(const std::string& file, const Shortcut& link) {
  SimShortcutSave save;
  save.file = file;
  save.link = link;
  SimFault fault;
  size_t slash = file.find_last_of("\\/");
  // A fault is checked before the disk is touched, so an injected failure leaves no new folder
  // behind. In the other branch the folder test keeps the trailing slash: for "C:\x.lnk" it asks
  // about "C:\", not "C:".
  if (faults_.Check(SimOp::kShortcutSave, &fault)) {
    files_.SetLastError(fault.error);
  } else {
    // The link's folder is made one level deep, as the real backend does
    // before IPersistFile::Save; the save fails when it is still missing.
    if (slash != std::string::npos && !files_.FolderExists(file.substr(0, slash + 1)))
      files_.CreateFolder(file.substr(0, slash));
    save.saved = files_.WriteWholeFile(file, EncodeShortcut(link));
  }
  saves_.push_back(save);
  report_.push_back("shortcut " + file + " -> " + link.path + (save.saved ? "" : " (not saved)"));
  return save.saved;
}

bool SimShell::ReadShortcut(const std::string& file, Shortcut* link) {
  std::string bytes;
  return files_.ReadWholeFile(file, &bytes) && DecodeShortcut(bytes, link);
}

std::string SimShell::Report() const {
  std::string out;
  for (const std::string& line : report_) out += line + "\n";
  return out;
}

}  // namespace tessel
