/*
 * Provides the two disks a simulated machine can run on: one passes each request to POSIX calls,
 * the other imitates them in memory. Both report failure through the return value with errno set,
 * so a caller can treat them alike. In memory, a map from whole paths to items holds the tree, and
 * each folder also lists its children's names; Add and Drop keep the two in step. Opening a file
 * shares its byte string with the handle table, and reads, writes and resizes then go through the
 * handle without looking at the path again.
 */
#include "platform/sim/sim_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

namespace tessel {

namespace {

// Holds no state of its own, which is why one instance can serve every machine and stand as its
// own copy.
class HostFileStore final : public SimStore {
 public:
  bool Stat(const std::string& path, SimStat* st) override {
    struct stat s;
    return ::stat(path.c_str(), &s) == 0 && From(s, st);
  }
  bool LinkStat(const std::string& path, SimStat* st) override {
    struct stat s;
    return ::lstat(path.c_str(), &s) == 0 && From(s, st);
  }
  int Open(const std::string& path, Mode mode) override {
    // Replacing opens for reading as well as writing, so what was written can be read back through
    // the same handle.
    int flags = mode == Mode::kRead ? O_RDONLY : O_RDWR | O_CREAT | O_TRUNC;
    return ::open(path.c_str(), flags | O_NOFOLLOW, 0644);
  }
  ssize_t ReadAt(int fd, void* buffer, size_t count, uint64_t at) override {
    // The offset travels with the call and the descriptor's own position is not used, so reads and
    // writes need no seek between them.
    return ::pread(fd, buffer, count, static_cast<off_t>(at));
  }
  ssize_t WriteAt(int fd, const void* buffer, size_t count, uint64_t at) override {
    return ::pwrite(fd, buffer, count, static_cast<off_t>(at));
  }
  int64_t HandleSize(int fd) override {
    struct stat s;
    return ::fstat(fd, &s) == 0 ? static_cast<int64_t>(s.st_size) : -1;
  }
  bool Resize(int fd, uint64_t size) override { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }
  void Close(int fd) override { ::close(fd); }
  bool MakeFolder(const std::string& path) override { return ::mkdir(path.c_str(), 0755) == 0; }
  bool RemoveFolder(const std::string& path) override { return ::rmdir(path.c_str()) == 0; }
  bool Unlink(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
  bool ListNames(const std::string& path, std::vector<std::string>* names) override {
    names->clear();
    DIR* d = ::opendir(path.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    ::closedir(d);
    return true;
  }
  std::shared_ptr<SimStore> Copy() override { return HostStore(); }

 private:
  static bool From(const struct stat& s, SimStat* st) {
    st->link = S_ISLNK(s.st_mode);
    st->folder = S_ISDIR(s.st_mode);
    // A host gives folders a size that depends on its file system; zero makes both stores agree.
    st->size = st->folder ? 0 : static_cast<uint64_t>(s.st_size);
    st->id = static_cast<uint64_t>(s.st_ino);
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
    st->changed = static_cast<uint64_t>(s.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(s.st_mtim.tv_nsec);
    return true;
  }
};

// Items by their whole path; a folder keeps its names so a listing does not
// walk the map. An open handle holds its file's bytes, so a file removed
// while open stays readable through it, as on the host.
class MemoryFileStore final : public SimStore {
 public:
  // The root must exist from the start, since Add refuses an item whose parent is not in the map;
  // "/C" has the parent "".
  MemoryFileStore() { items_[""].folder = true; }

  bool LinkStat(const std::string& path, SimStat* st) override { return Stat(path, st); }
  bool Stat(const std::string& path, SimStat* st) override {
    const Item* item = Find(path);
    if (!item) return false;
    st->link = false;
    st->folder = item->folder;
    st->size = item->folder ? 0 : item->bytes->size();
    st->id = item->id;
    st->changed = item->changed;
    return true;
  }
  int Open(const std::string& path, Mode mode) override {
    Item* item = Find(path);
    // The comma expression sets errno and then yields -1; the other failures below use the same
    // form.
    if (item && item->folder) return errno = EISDIR, -1;
    if (!item) {
      if (mode != Mode::kReplace) return errno = ENOENT, -1;
      item = Add(path, false);
      if (!item) return -1;
    } else if (mode == Mode::kReplace) {
      // Emptied in place, so handles already open on this file see it empty too, as with
      // truncation on a host.
      item->bytes->clear();
    }
    int fd = next_fd_++;
    // The handle shares ownership of the bytes, so they outlive the item if its path is dropped
    // before the handle is closed.
    open_[fd] = item->bytes;
    return fd;
  }
  ssize_t ReadAt(int fd, void* buffer, size_t count, uint64_t at) override {
    std::string* bytes = Bytes(fd);
    if (!bytes) return -1;
    if (at >= bytes->size()) return 0;
    size_t n = std::min(count, static_cast<size_t>(bytes->size() - at));
    std::memcpy(buffer, bytes->data() + at, n);
    return static_cast<ssize_t>(n);
  }
  ssize_t WriteAt(int fd, const void* buffer, size_t count, uint64_t at) override {
    std::string* bytes = Bytes(fd);
    if (!bytes) return -1;
    // Checked before at + count is formed, so that sum cannot wrap.
    if (!Fits(at, count)) return errno = ENOSPC, -1;
    // Writing past the end fills the gap with zeros: two bytes at offset 10 of a 4-byte file make
    // it 12 long, with bytes 4 to 9 zero.
    if (bytes->size() < at + count) bytes->resize(static_cast<size_t>(at + count));
    std::memcpy(&(*bytes)[static_cast<size_t>(at)], buffer, count);
    return static_cast<ssize_t>(count);
  }
  int64_t HandleSize(int fd) override {
    std::string* bytes = Bytes(fd);
    return bytes ? static_cast<int64_t>(bytes->size()) : -1;
  }
  bool Resize(int fd, uint64_t size) override {
    std::string* bytes = Bytes(fd);
    if (!bytes) return false;
    if (!Fits(size, 0)) return errno = ENOSPC, false;
    bytes->resize(static_cast<size_t>(size));
    return true;
  }
  void Close(int fd) override { open_.erase(fd); }
  bool MakeFolder(const std::string& path) override {
    if (Find(path)) return errno = EEXIST, false;
    return Add(path, true) != nullptr;
  }
  bool RemoveFolder(const std::string& path) override {
    Item* item = Find(path);
    if (!item) return errno = ENOENT, false;
    if (!item->folder || path.empty()) return errno = ENOTDIR, false;
    // Drop takes out only the one item, so a folder with names left would strand its children in
    // the map.
    if (!item->names.empty()) return errno = ENOTEMPTY, false;
    Drop(path);
    return true;
  }
  bool Unlink(const std::string& path) override {
    Item* item = Find(path);
    if (!item) return errno = ENOENT, false;
    if (item->folder) return errno = EISDIR, false;
    Drop(path);
    return true;
  }
  bool ListNames(const std::string& path, std::vector<std::string>* names) override {
    names->clear();
    const Item* item = Find(path);
    if (!item || !item->folder) return errno = ENOTDIR, false;
    names->assign(item->names.begin(), item->names.end());
    return true;
  }
  std::shared_ptr<SimStore> Copy() override {
    auto copy = std::make_shared<MemoryFileStore>();
    // This copies the pointers to the file bytes, so the loop below must give each file its own
    // string, or a write in one machine would show in the other. Open handles are not carried
    // over.
    copy->items_ = items_;
    for (auto& entry : copy->items_)
      if (!entry.second.folder) entry.second.bytes = std::make_shared<std::string>(*entry.second.bytes);
    // Carrying both counters on keeps new items in the copy from reusing an id or change number
    // that its copied items already have.
    copy->next_id_ = next_id_;
    copy->clock_ = clock_;
    return copy;
  }

 private:
  struct Item {
    bool folder = false;
    uint64_t id = 0;
    uint64_t changed = 0;
    std::shared_ptr<std::string> bytes;  // a file's
    std::vector<std::string> names;      // a folder's, unsorted
  };
  // Far more than any package the tests or the fuzz targets build; past it a
  // write fails as a full disk would, rather than the process running out.
  static constexpr uint64_t kFileLimit = 1ull << 31;

  // Subtracting from the limit instead of adding the arguments avoids overflow; the first test
  // keeps the subtraction from going below zero. At the limit itself only a count of 0 fits.
  static bool Fits(uint64_t at, uint64_t count) { return at <= kFileLimit && count <= kFileLimit - at; }
  // Splits at the last slash: "/C/App" gives the name "App" and the parent "/C", and "/C" gives
  // "C" and the root "".
  static std::string Parent(const std::string& path, std::string* name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return *name = path, std::string();
    *name = path.substr(slash + 1);
    return path.substr(0, slash);
  }

  Item* Find(const std::string& path) {
    auto it = items_.find(path);
    return it == items_.end() ? nullptr : &it->second;
  }
  std::string* Bytes(int fd) {
    auto it = open_.find(fd);
    if (it == open_.end()) return errno = EBADF, nullptr;
    return it->second.get();
  }
  // The caller must have found the path absent, or its name would be listed twice in the parent. A
  // path ending in a slash has an empty name and is refused.
  Item* Add(const std::string& path, bool folder) {
    std::string name;
    Item* parent = Find(Parent(path, &name));
    if (!parent) return errno = ENOENT, nullptr;
    if (!parent->folder) return errno = ENOTDIR, nullptr;
    if (name.empty()) return errno = ENOENT, nullptr;
    parent->names.push_back(name);
    // Marks the folder's list of names as changed; Drop does the same on removal.
    parent->changed = ++clock_;
    Item& item = items_[path];
    item.folder = folder;
    item.id = ++next_id_;
    item.changed = ++clock_;
    if (!folder) item.bytes = std::make_shared<std::string>();
    return &item;
  }
  void Drop(const std::string& path) {
    std::string name;
    Item* parent = Find(Parent(path, &name));
    if (parent) {
      auto& names = parent->names;
      names.erase(std::remove(names.begin(), names.end(), name), names.end());
      parent->changed = ++clock_;
    }
    // Frees the item, so pointers that Find returned for this path are dead afterwards.
    items_.erase(path);
  }

  std::unordered_map<std::string, Item> items_;
  std::map<int, std::shared_ptr<std::string>> open_;
  // Counts up and is not wound back by Close, so a stale handle fails with EBADF instead of
  // reaching a file opened later.
  int next_fd_ = 3;
  uint64_t next_id_ = 0;
  // A step counter, not a time: a larger number means a later change within this store.
  uint64_t clock_ = 0;
};

}  // namespace

std::shared_ptr<SimStore> HostStore() {
  // Built on the first call and shared by later ones.
  static std::shared_ptr<SimStore> host = std::make_shared<HostFileStore>();
  return host;
}

std::shared_ptr<SimStore> MemoryStore() { return std::make_shared<MemoryFileStore>(); }

}  // namespace tessel
