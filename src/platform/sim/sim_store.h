// Where the simulated disk keeps its bytes. SimFiles holds every Windows rule
// and asks a store only what a POSIX file system answers: stat, open, read
// and write at an offset, make and remove, list a folder's names. Paths are
// the store's own ("ROOT/C/Program Files/x.dll"); failures leave errno set
// as the host calls would (ENOENT, EEXIST, ENOTEMPTY, ENOSPC).
//
// Two stores: a host folder (`tessel simulate`, and tests that look at or
// change the files behind the machine), and memory (the unit tests and the
// fuzz targets, which make thousands of machines).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessel {

struct SimStat {
  bool folder = false;
  uint64_t size = 0;
  uint64_t id = 0;       // the same item keeps it (an inode)
  uint64_t changed = 0;  // a folder's: moves on when a name is added or removed
  bool link = false;     // from LinkStat only: a host link, not followed
};

class SimStore {
 public:
  enum class Mode { kRead, kReplace };  // kReplace: create or empty, then read and write
  virtual ~SimStore() = default;

  virtual bool Stat(const std::string& path, SimStat* st) = 0;
  // As Stat, but a link is reported as one rather than followed (lstat).
  virtual bool LinkStat(const std::string& path, SimStat* st) = 0;
  // A handle (>= 0) or -1; never through a link as the last name.
  virtual int Open(const std::string& path, Mode mode) = 0;
  virtual ssize_t ReadAt(int fd, void* buffer, size_t count, uint64_t at) = 0;
  virtual ssize_t WriteAt(int fd, const void* buffer, size_t count, uint64_t at) = 0;
  virtual int64_t HandleSize(int fd) = 0;
  virtual bool Resize(int fd, uint64_t size) = 0;
  virtual void Close(int fd) = 0;
  virtual bool MakeFolder(const std::string& path) = 0;
  virtual bool RemoveFolder(const std::string& path) = 0;
  virtual bool Unlink(const std::string& path) = 0;
  // The names in a folder, without "." and "..", in no particular order.
  virtual bool ListNames(const std::string& path, std::vector<std::string>* names) = 0;
  // A separate store holding the same items (a machine copied). The host
  // store gives itself: its items are the host's, copied folder by folder.
  virtual std::shared_ptr<SimStore> Copy() = 0;
};

// The host's own file system.
std::shared_ptr<SimStore> HostStore();
// An empty disk in memory; a path's folders must be made one by one, as on
// the host, below the always-present "" (so paths start with "/").
std::shared_ptr<SimStore> MemoryStore();

}  // namespace tessel
