// tessel-inflate-limit: what this machine can do at best for an install, the
// floor the installer's timings are held against. It inflates the package's
// own file blocks with zlib and writes the files, nothing else: no CRC, no
// log, no window. Blocks are streamed, whatever their size. Built natively and, with a static zlib, for 32-bit Windows
// to run under Wine next to the real stub.
//
//   tessel-inflate-limit PACKAGE INDEX FOLDER
//
// INDEX has one line per file: "OFFSET LENGTH RELATIVE\PATH" (from
// `tessel inspect --json`); FOLDER must exist.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t kOutChunk = size_t{1} << 20;
constexpr size_t kInChunk = size_t{1} << 20;

#ifdef _WIN32
constexpr char kSeparator = '\\';
class File {
 public:
  bool OpenRead(const std::string& path) {
    h_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return h_ != INVALID_HANDLE_VALUE;
  }
  bool OpenWrite(const std::string& path) {
    h_ = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
    return h_ != INVALID_HANDLE_VALUE;
  }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    return SetFilePointerEx(h_, at, nullptr, FILE_BEGIN) &&
           ReadFile(h_, buffer, static_cast<DWORD>(n), &got, nullptr) && got == n;
  }
  bool Write(const void* buffer, size_t n) {
    DWORD put = 0;
    return WriteFile(h_, buffer, static_cast<DWORD>(n), &put, nullptr) && put == n;
  }
  ~File() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};
bool MakeFolder(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}
#else
constexpr char kSeparator = '/';
class File {
 public:
  bool OpenRead(const std::string& path) { return (fd_ = open(path.c_str(), O_RDONLY)) >= 0; }
  bool OpenWrite(const std::string& path) {
    return (fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) >= 0;
  }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) {
    return pread(fd_, buffer, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
  }
  bool Write(const void* buffer, size_t n) {
    const char* p = static_cast<const char*>(buffer);
    while (n) {
      ssize_t put = write(fd_, p, n);
      if (put <= 0) return false;
      p += put;
      n -= static_cast<size_t>(put);
    }
    return true;
  }
  ~File() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }
#endif

struct Entry {
  uint64_t offset = 0;
  size_t length = 0;
  std::string path;  // relative, with this system's separator
};

bool ReadIndex(const char* path, std::vector<Entry>* entries) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    Entry e;
    char* rest = nullptr;
    e.offset = std::strtoull(line, &rest, 10);
    e.length = static_cast<size_t>(std::strtoull(rest, &rest, 10));
    while (*rest == ' ') ++rest;
    e.path = rest;
    while (!e.path.empty() && (e.path.back() == '\n' || e.path.back() == '\r')) e.path.pop_back();
    for (char& c : e.path)
      if (c == '\\' || c == '/') c = kSeparator;
    if (!e.path.empty()) entries->push_back(e);
  }
  std::fclose(f);
  return true;
}

// Every folder on the way to the file, once per run.
bool MakeFoldersFor(const std::string& root, const std::string& relative, std::string* made) {
  for (size_t i = relative.find(kSeparator); i != std::string::npos; i = relative.find(kSeparator, i + 1)) {
    std::string folder = relative.substr(0, i + 1);
    if (made->compare(0, folder.size(), folder) == 0) continue;
    if (!MakeFolder(root + kSeparator + folder.substr(0, i))) return false;
  }
  *made = relative.substr(0, relative.rfind(kSeparator) + 1);
  return true;
}

// Streams the block: compressed input in kInChunk pieces, output in kOutChunk
// pieces, so a block of any size (one 1 GiB file) fits a 32-bit process.
bool Inflate(File* package, uint64_t offset, size_t length, File* out, std::vector<unsigned char>* in,
             std::vector<unsigned char>* chunk) {
  if (length < 4) return true;
  unsigned char head[4];
  if (!package->ReadAt(offset, head, 4)) return false;
  uint32_t n = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
  uint64_t at = offset + 4;
  size_t unread = length - 4;
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return false;
  uint32_t left = n;
  int rc = Z_OK;
  while (left && rc == Z_OK) {
    if (z.avail_in == 0 && unread) {
      size_t take = unread < in->size() ? unread : in->size();
      if (!package->ReadAt(at, in->data(), take)) break;
      at += take;
      unread -= take;
      z.next_in = in->data();
      z.avail_in = static_cast<uInt>(take);
    }
    z.next_out = chunk->data();
    z.avail_out = static_cast<uInt>(left < chunk->size() ? left : chunk->size());
    uInt asked = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_BUF_ERROR && (z.avail_in || unread)) rc = Z_OK;
    uInt got = asked - z.avail_out;
    if (got && !out->Write(chunk->data(), got)) rc = Z_ERRNO;
    left -= got;
  }
  inflateEnd(&z);
  return left == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PACKAGE INDEX FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<Entry> entries;
  if (!ReadIndex(argv[2], &entries)) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  File package;
  if (!package.OpenRead(argv[1])) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  std::string root = argv[3], made;
  std::vector<unsigned char> in(kInChunk), chunk(kOutChunk);
  for (const Entry& e : entries) {
    File out;
    if (!MakeFoldersFor(root, e.path, &made) || !out.OpenWrite(root + kSeparator + e.path) ||
        !Inflate(&package, e.offset, e.length, &out, &in, &chunk)) {
      std::fprintf(stderr, "failed on %s\n", e.path.c_str());
      return 1;
    }
  }
  return 0;
}
