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

 private:
  int64_t Move(int64_t distance, DWORD method) {
    LARGE_INTEGER d, now;
    d.QuadPart = distance;
    return SetFilePointerEx(h_, d, &now, method) ? now.QuadPart : -1;
  }
  HANDLE h_;
};

StreamPtr Open(const std::string& path, DWORD access, DWORD disposition) {
  HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return StreamPtr(new FileStream(h));
}

// The API fills a fixed buffer; the text ends where it stopped.
template <typename F>
std::string Filled(F fill) {
  char buffer[MAX_PATH * 2];
  DWORD n = fill(buffer, sizeof buffer);
  return n < sizeof buffer ? std::string(buffer, n) : std::string();
}

}  // namespace

StreamPtr Win32Files::OpenRead(const std::string& path) {
  return Open(path, GENERIC_READ, OPEN_EXISTING);
}

StreamPtr Win32Files::OpenWrite(const std::string& path) {
  return Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
}

bool Win32Files::GetAttributes(const std::string& path, uint32_t* attributes) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  *attributes = a;
  return true;
}

bool Win32Files::SetAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesA(path.c_str(), attributes);
}

bool Win32Files::CreateFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr); }
bool Win32Files::DeleteFile(const std::string& path) { return DeleteFileA(path.c_str()); }
bool Win32Files::RemoveFolder(const std::string& path) { return RemoveDirectoryA(path.c_str()); }

bool Win32Files::ListFolder(const std::string& folder, std::vector<DirEntry>* entries) {
  std::string pattern = folder;
  if (!LastCharIs(NameCodePage(), pattern, '\\')) pattern += '\\';
  pattern += "*.*";
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    entries->push_back({fd.cFileName, fd.dwFileAttributes,
                        (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow});
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return true;
}

std::string Win32Files::CurrentDirectory() {
  return Filled([](char* b, DWORD n) { return GetCurrentDirectoryA(n, b); });
}

bool Win32Files::SetCurrentDirectory(const std::string& path) { return SetCurrentDirectoryA(path.c_str()); }

std::string Win32Files::WindowsFolder() {
  return Filled([](char* b, DWORD n) { return GetWindowsDirectoryA(b, n); });
}

std::string Win32Files::SystemFolder() {
  return Filled([](char* b, DWORD n) { return GetSystemDirectoryA(b, n); });
}

std::string Win32Files::OwnPath() {
  return Filled([](char* b, DWORD n) { return GetModuleFileNameA(nullptr, b, n); });
}

std::string Win32Files::ShortPath(const std::string& path) {
  return Filled([&path](char* b, DWORD n) { return GetShortPathNameA(path.c_str(), b, n); });
}

std::string Win32Files::LastErrorText() {
  DWORD code = GetLastError();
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
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &fd)) return false;
  if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  *size = fd.nFileSizeLow;
  *attributes = fd.dwFileAttributes;
  return true;
}

}  // namespace tessel
