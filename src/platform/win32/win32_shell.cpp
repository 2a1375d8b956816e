#include "platform/name_chars.h"
#include "platform/win32/win32_platform.h"

#include <shlobj.h>

namespace tessel {

namespace {

// ShellExecuteA takes null for "not given"; a null verb selects the file type's default action.
// The pointer is valid only as long as s is.
const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// Shell link files are named in UTF-16; paths stay within MAX_PATH.
struct WidePath {
  explicit WidePath(const std::string& s) {
    // By the package's code page, as the file system calls take names.
    if (!MultiByteToWideChar(NameCodePage(), 0, s.c_str(), -1, text, MAX_PATH)) text[0] = 0;
  }
  wchar_t text[MAX_PATH];
};

// A shell link object with both of its interfaces, released on the way out.
struct ShellLink {
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  // The second step needs the link from the first. If it fails, link is already set, and the
  // destructor still releases it.
  bool Create() {
    UseCom();
    return SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<void**>(&link))) &&
           SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  }
  ~ShellLink() {
    if (file) file->Release();
    if (link) link->Release();
  }
};

}  // namespace

static_assert(kShowHidden == SW_HIDE && kShowNormal == SW_SHOWNORMAL && kShowMinimized == SW_SHOWMINNOACTIVE,
              "the show states are the SW_ numbers");
// Returns ShellExecuteA's own number: above 32 means started, anything up to 32 is an error code.
intptr_t Win32Shell::Execute(const std::string& verb, const std::string& file, const std::string& parameters,
                             const std::string& folder, ShowState show) {
  UseCom();  // the verb's handler may be a shell extension
  return reinterpret_cast<intptr_t>(
      ShellExecuteA(nullptr, OrNull(verb), file.c_str(), OrNull(parameters), OrNull(folder), show));
}

namespace {

// Hidden, idle, detached: a batch file needs no console, and making one
// (conhost under Wine) costs a tenth of a second before the batch file even
// starts.
bool StartIdle(const char* program, char* line, STARTUPINFOA& si, bool inherit) {
  si.cb = sizeof si;
  si.dwFlags |= STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi;  // a null line is the program's path alone
  if (!CreateProcessA(program, line, nullptr, nullptr, inherit, IDLE_PRIORITY_CLASS | DETACHED_PROCESS, nullptr,
                      nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

// The command processor reads its commands from a pipe only this process
// writes: it starts up (some 50 ms under Wine) while the run goes on, and
// ends at the pipe's end, which comes with this process's end at the
// latest, so a run that stops early leaves nothing behind. Only the pipe's
// reading end is inheritable.
void Win32Shell::PrepareBatchStart() {
  HANDLE read, write;
  if (!CreatePipe(&read, &write, nullptr, 0)) return;
  STARTUPINFOA si = {};
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = read;
  // The one the system starts batch files with, by its full path: a search
  // would look in the uninstaller's folder first.
  char program[MAX_PATH];
  if (GetEnvironmentVariableA("ComSpec", program, MAX_PATH) - 1 < MAX_PATH - 1 &&
      SetHandleInformation(read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) && StartIdle(program, nullptr, si, true))
    batch_input_ = write;
  else
    CloseHandle(write);
  CloseHandle(read);
}

bool Win32Shell::StartHiddenIdle(const std::string& command_line) {
  std::string line = command_line;  // CreateProcessA may write into it
  HANDLE input = batch_input_;
  if (input) {
    batch_input_ = nullptr;
    // The waiting processor takes a line as typed in its own code page;
    // plain ASCII reads the same in every one.
    bool plain = true;
    for (char c : command_line) plain &= c >= ' ' && c <= '~';
    line += "\r\n";
    DWORD written;
    plain = plain && WriteFile(input, line.data(), line.size(), &written, nullptr);
    CloseHandle(input);  // the processor ends after this one command, or at once
    if (plain) return true;
    line.resize(command_line.size());
  }
  STARTUPINFOA si = {};
  return StartIdle(nullptr, &line[0], si, false);
}

RegisterResult Win32Shell::RegisterDll(const std::string& path) {
  // The component's own folder first for what it imports, then the system
  // folder; never the package's folder, which the entry took out of the
  // search. Systems without these flags refuse them as a bad parameter, and
  // take the older form: its folder, then the system's standard search.
  HMODULE dll = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dll && GetLastError() == ERROR_INVALID_PARAMETER)
    dll = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dll) return RegisterResult::kNotLoaded;
  typedef HRESULT(__stdcall * Entry)();
  Entry entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
  RegisterResult result = !entry ? RegisterResult::kNoEntry
                          : SUCCEEDED(entry()) ? RegisterResult::kOk
                                               : RegisterResult::kFailed;
  FreeLibrary(dll);
  return result;
}

static_assert(kDesktopFolder == CSIDL_DESKTOP && kProgramsFolder == CSIDL_PROGRAMS &&
                  kStartMenuFolder == CSIDL_STARTMENU,
              "the folder names are the CSIDL numbers");
// Empty when the folder is unknown or has no file system path. The shell allocates the item list,
// and it must be freed here in both cases once the path is taken.
std::string Win32Shell::SpecialFolder(ShellFolder folder) {
  LPITEMIDLIST items;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, folder, &items))) return std::string();
  char path[MAX_PATH];
  if (!SHGetPathFromIDListA(items, path)) path[0] = 0;
  CoTaskMemFree(items);
  return path;
}

bool Win32Shell::CreateShortcut(const std::string& file, const Shortcut& link) {
  ShellLink sl;
  if (!sl.Create()) return false;
  sl.link->SetArguments(link.arguments.c_str());
  sl.link->SetPath(link.path.c_str());
  sl.link->SetWorkingDirectory(link.working_folder.c_str());
  sl.link->SetDescription(link.description.c_str());
  sl.link->SetIconLocation(link.icon_path.c_str(), link.icon_index);
  size_t cut = FindLastChar(NameCodePage(), file, "\\");
  if (cut != std::string::npos) CreateDirectoryW(WidePath(file.substr(0, cut)).text, nullptr);
  return SUCCEEDED(sl.file->Save(WidePath(file).text, FALSE));
}

// On false, *link may be partly filled, as each field is stored as soon as it is read.
bool Win32Shell::ReadShortcut(const std::string& file, Shortcut* link) {
  ShellLink sl;
  // Wine resolves anything, even a link that never loaded, so a failed load
  // counts as unreadable here.
  if (!sl.Create() || FAILED(sl.file->Load(WidePath(file).text, STGM_READ)) ||
      FAILED(sl.link->Resolve(nullptr, SLR_UPDATE)))
    return false;
  char buffer[4096];
  buffer[0] = 0;
  // A link need not point to a file, so a missing path reads as empty and does not fail the whole
  // call.
  if (FAILED(sl.link->GetPath(buffer, sizeof buffer, nullptr, 0))) buffer[0] = 0;
  link->path = buffer;
  if (FAILED(sl.link->GetArguments(buffer, sizeof buffer))) return false;
  link->arguments = buffer;
  if (FAILED(sl.link->GetWorkingDirectory(buffer, sizeof buffer))) return false;
  link->working_folder = buffer;
  if (FAILED(sl.link->GetDescription(buffer, sizeof buffer))) return false;
  link->description = buffer;
  int index = 0;
  // The icon is optional: without one, both icon fields keep what the caller put there.
  if (SUCCEEDED(sl.link->GetIconLocation(buffer, sizeof buffer, &index))) {
    link->icon_path = buffer;
    link->icon_index = index;
  }
  return true;
}

}  // namespace tessel
