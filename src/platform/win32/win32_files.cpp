#include "platform/name_chars.h"
#include "platform/win32/win32_platform.h"

namespace tessel {

namespace {

class FileStream final : public Stream {
 public:
  explicit FileStream(HANDLE h) : h_(h) {}
  ~FileStream() override { CloseHandle(h_); }
  int64_t Read(void* buffer, int64_t count) override {
    DWORD got;
    return ReadFile(h_, buffer, static_cast<DWORD>(count), &got, nullptr) ? got : -1;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    DWORD put;
    return WriteFile(h_, buffer, static_cast<DWORD>(count), &put, nullptr) ? put : -1;
  }
  bool Seek(int64_t position) override { return Move(position, FILE_BEGIN) >= 0; }
  int64_t Position() override { return Move(0, FILE_CURRENT); }
  int64_t Size() override {
    LARGE_INTEGER size;
    return GetFileSizeEx(h_, &size) ? size.QuadPart : -1;
  }
  bool Truncate() override { return SetEndOfFile(h_); }
  HANDLE Handle() const { return h_; }

 private:
  int64_t Move(int64_t distance, DWORD method) {
    LARGE_INTEGER d, now;
    d.QuadPart = distance;
    return SetFilePointerEx(h_, d, &now, method) ? now.QuadPart : -1;
  }
  HANDLE h_;
};

// Names go to the system in UTF-16, made from the package's bytes by the
// package's code page (CP_ACP, 0, until start-up has read it): a package
// built for 950 gets its names right on a Western system too, and a name read
// back is the one on disk, not a best-fit copy of it.
struct Wide {
  explicit Wide(const std::string& s) {
    if (!MultiByteToWideChar(NameCodePage(), 0, s.c_str(), -1, text, MAX_PATH)) text[0] = 0;
  }
  wchar_t text[MAX_PATH];
};

// The name in the package's code page; false when it does not come back to
// the same UTF-16 (a character the page lacks, or one only a best fit holds).
bool Narrow(const wchar_t* wide, std::string* out) {
  char buffer[MAX_PATH * 2];
  BOOL defaulted = FALSE;
  const unsigned codepage = NameCodePage();
  int n = WideCharToMultiByte(codepage, WC_NO_BEST_FIT_CHARS, wide, -1, buffer, sizeof buffer, nullptr, &defaulted);
  if (n <= 0 || defaulted) return false;
  wchar_t back[MAX_PATH];
  if (!MultiByteToWideChar(codepage, 0, buffer, -1, back, MAX_PATH) || lstrcmpW(back, wide) != 0) return false;
  out->assign(buffer, n - 1);
  return true;
}

StreamPtr Open(const std::string& path, DWORD access, DWORD disposition, DWORD share = FILE_SHARE_READ) {
  HANDLE h = CreateFileW(Wide(path).text, access, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return StreamPtr(new FileStream(h));
}

// The API fills a fixed buffer; the text ends where it stopped.
template <typename F>
std::string Filled(F fill) {
  char buffer[MAX_PATH * 2];
  DWORD n = fill(buffer, sizeof buffer);
  // Too small a buffer shows up as n equal to its size (GetModuleFileNameA) or as the larger size
  // needed (the folder calls). Both fail this test, and a failed call's 0 gives an empty string
  // too.
  return n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// The same for a UTF-16 path, in the package's code page; empty when it has
// no exact form there.
template <typename F>
std::string FilledPath(F fill) {
  wchar_t buffer[MAX_PATH];
  DWORD n = fill(buffer, MAX_PATH);
  std::string out;
  if (n == 0 || n >= MAX_PATH || !Narrow(buffer, &out)) out.clear();
  return out;
}

}  // namespace

StreamPtr Win32Files::OpenRead(const std::string& path) {
  return Open(path, GENERIC_READ, OPEN_EXISTING);
}

namespace {

// Looked up, not imported: Windows XP has no SetFileInformationByHandle.
using SetInformation = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
SetInformation SetInformationCall() {
  return reinterpret_cast<SetInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32"), "SetFileInformationByHandle")));
}

}  // namespace

// The other handle may hold DELETE access; it shares no deleting itself, so
// the path stays that file's while it is open.
StreamPtr Win32Files::OpenReadBeside(const std::string& path) {
  return Open(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_DELETE);
}

StreamPtr Win32Files::OpenReadToDelete(const std::string& path) {
  if (!SetInformationCall()) return nullptr;
  return Open(path, GENERIC_READ | DELETE, OPEN_EXISTING);
}

bool Win32Files::DeleteOpened(Stream& opened) {
  BOOLEAN remove = TRUE;  // FILE_DISPOSITION_INFO
  return SetInformationCall()(static_cast<FileStream&>(opened).Handle(), 4 /* FileDispositionInfo */, &remove,
                              sizeof remove);
}

// Empties an existing file at once, before anything is written. Read access is asked for as well,
// so the new data can be read back through the same stream.
StreamPtr Win32Files::OpenWrite(const std::string& path) {
  return Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
}

bool Win32Files::GetAttributes(const std::string& path, uint32_t* attributes) {
  DWORD a = GetFileAttributesW(Wide(path).text);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  *attributes = a;
  return true;
}

bool Win32Files::SetAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesW(Wide(path).text, attributes);
}

bool Win32Files::CreateFolder(const std::string& path) { return CreateDirectoryW(Wide(path).text, nullptr); }
bool Win32Files::DeleteFile(const std::string& path) { return DeleteFileW(Wide(path).text); }
bool Win32Files::RemoveFolder(const std::string& path) { return RemoveDirectoryW(Wide(path).text); }

bool Win32Files::ListFolder(const std::string& folder, std::vector<DirEntry>* entries) {
  std::string pattern = folder;
  if (!LastCharIs(NameCodePage(), pattern, '\\')) pattern += '\\';
  pattern += "*.*";
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(Wide(pattern).text, &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    // A name the code page cannot give back exactly is left out: under it no
    // path would reach that file or folder, and a near one would be another.
    std::string name;
    if (Narrow(fd.cFileName, &name))
      entries->push_back({name, fd.dwFileAttributes, (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return true;
}

std::string Win32Files::CurrentDirectory() {
  return FilledPath([](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); });
}

bool Win32Files::SetCurrentDirectory(const std::string& path) { return SetCurrentDirectoryW(Wide(path).text); }

std::string Win32Files::WindowsFolder() {
  return FilledPath([](wchar_t* b, DWORD n) { return GetWindowsDirectoryW(b, n); });
}

std::string Win32Files::SystemFolder() {
  return FilledPath([](wchar_t* b, DWORD n) { return GetSystemDirectoryW(b, n); });
}

std::string Win32Files::OwnPath() {
  // Start-up opens the package before it knows the package's code page; a
  // path the system's page cannot hold is then taken in its 8.3 form.
  std::string path = FilledPath([](wchar_t* b, DWORD n) { return GetModuleFileNameW(nullptr, b, n); });
  if (path.empty()) {
    wchar_t wide[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, wide, MAX_PATH);
    if (n && n < MAX_PATH) path = FilledPath([&wide](wchar_t* b, DWORD m) { return GetShortPathNameW(wide, b, m); });
  }
  return path;
}

std::string Win32Files::ShortPath(const std::string& path) {
  Wide wide(path);
  return FilledPath([&wide](wchar_t* b, DWORD n) { return GetShortPathNameW(wide.text, b, n); });
}

std::string Win32Files::LastErrorText() {
  DWORD code = GetLastError();
  // Inserts are ignored because no arguments are passed for them. The loop below strips the line
  // break that ends system messages; its unsigned cast keeps bytes from 0x80 up, which a signed
  // char would make negative and so trim.
  std::string text = Filled([code](char* b, DWORD n) {
    return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, b,
                          n, nullptr);
  });
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text;
}

// The size the directory entry records, as a listing would give it, but
// without opening the folder: under Wine that is three server round trips
// less for every file an install or uninstall compares.
bool Win32Files::FileSize(const std::string& path, uint32_t* size, uint32_t* attributes) {
  WIN32_FILE_ATTRIBUTE_DATA fd;
  if (!GetFileAttributesExW(Wide(path).text, GetFileExInfoStandard, &fd)) return false;
  if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  *size = fd.nFileSizeLow;
  *attributes = fd.dwFileAttributes;
  return true;
}

}  // namespace tessel
