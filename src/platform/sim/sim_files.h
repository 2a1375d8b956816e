// The simulated Windows file system: drive C: (and any other drive a test
// adds) is a folder of a store (sim_store.h: the host's, or memory), and
// every operation follows the Windows rules the logic meets: case-insensitive names that keep the case they were
// created with, attributes, share modes of open files, folders that must be
// empty before they go, one level per folder creation, MAX_PATH.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sim/sim_faults.h"
#include "platform/sim/sim_store.h"

namespace tessel {

class SimFileStream;

// One file or folder of a snapshot, by its Windows path in its on-disk case.
struct SimFileRecord {
  std::string path;
  bool folder = false;
  uint32_t attributes = 0;
  uint64_t size = 0;
  uint64_t hash = 0;  // FNV-1a 64 over the contents' 8-byte words; 0 for folders
};

class SimFiles final : public Files {
 public:
  // Access and share bits of an open handle, as CreateFile takes them.
  enum : uint32_t { kAccessRead = 1, kAccessWrite = 2, kAccessDelete = 4 };

  SimFiles(const std::string& host_root, SimFaults& faults);
  // The drives are folders of `root` in `store`.
  SimFiles(std::shared_ptr<SimStore> store, const std::string& root, SimFaults& faults);
  ~SimFiles() override;
  SimFiles(const SimFiles&) = delete;
  SimFiles& operator=(const SimFiles&) = delete;

  StreamPtr OpenRead(const std::string& path) override;
  // Counted as an open, and DeleteOpened as a DeleteFile; the file goes when
  // the stream is closed.
  StreamPtr OpenReadToDelete(const std::string& path) override;
  bool DeleteOpened(Stream& opened) override;
  StreamPtr OpenWrite(const std::string& path) override;
  bool GetAttributes(const std::string& path, uint32_t* attributes) override;
  bool SetAttributes(const std::string& path, uint32_t attributes) override;
  bool CreateFolder(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  // Lists folder + "\*.*" as FindFirstFile does (an empty folder is the
  // current drive's root); "." and ".." come first except at a drive root.
  bool ListFolder(const std::string& folder, std::vector<DirEntry>* entries) override;
  std::string CurrentDirectory() override { return current_; }
  bool SetCurrentDirectory(const std::string& path) override;
  std::string WindowsFolder() override { return "C:\\WINDOWS"; }
  std::string SystemFolder() override { return "C:\\WINDOWS\\system32"; }
  std::string OwnPath() override { return own_path_; }
  // Fails (empty) for a path that does not exist, as GetShortPathName does.
  std::string ShortPath(const std::string& path) override;
  std::string LastErrorText() override { return SimErrorText(last_error_); }
  // Counted as a folder listing (SimOp::kListFolder); false for a folder.
  bool FileSize(const std::string& path, uint32_t* size, uint32_t* attributes) override;

  // The machine behind it, for tests and the simulate command.
  bool AddDrive(char letter);
  void SetOwnPath(const std::string& path) { own_path_ = path; }
  SimError LastError() const { return last_error_; }
  void SetLastError(SimError error) { last_error_ = error; }
  // The store's file or folder behind a Windows path (a host path on the
  // host store); empty when none is there.
  std::string HostPath(const std::string& path);

  // Fixture helpers that act like an administrator's tool, not like the
  // program under test: they make every missing folder, overwrite read-only
  // files and ignore open handles and faults.
  bool PutFolder(const std::string& path);
  // Marks a folder as a reparse point (a junction or folder link), as the
  // listing and its attributes report one; what it leads to is not modelled.
  bool MarkReparsePoint(const std::string& path);
  bool PutFile(const std::string& path, const std::string& bytes);
  bool GetFile(const std::string& path, std::string* bytes);

  // A handle held by another process (access and share bits as above), so a
  // test can make a file "in use". 0 when the open itself fails.
  int HoldOpen(const std::string& path, uint32_t access, uint32_t share);
  void ReleaseHold(int id);

  // Whole-file access with the share, attribute and folder rules of OpenRead
  // and OpenWrite but without their fault counting; the shell's link files
  // go through these.
  bool ReadWholeFile(const std::string& path, std::string* bytes);
  bool WriteWholeFile(const std::string& path, const std::string& bytes);

  // Every folder and file below the drives, sorted by path as Windows sorts.
  std::vector<SimFileRecord> Snapshot();
  // The first host link met below the root, empty while none. The machine
  // never follows one: a path through it fails as access denied, and
  // listings and snapshots leave it out.
  const std::string& LinkMet() const { return link_; }

  // Forget cached folder listings (after changing the store directly).
  void ForgetCache() { dirs_.clear(); }

 private:
  friend class SimFileStream;
  struct Where;
  struct Handle {
    int id;
    uint32_t access;
    uint32_t share;
  };
  struct DirCache {
    uint64_t id = 0;
    uint64_t changed = 0;
    std::map<std::string, std::string> names;  // folded name -> on-disk name
  };

  bool Normalize(const std::string& path, Where* w);
  Where Locate(const std::string& path);
  // The on-disk name of `name` in a store folder, and its LinkStat.
  bool FindEntry(const std::string& host_dir, const std::string& name, std::string* actual, SimStat* st);
  DirCache* ScanDir(const std::string& host_dir);
  void NoteAdded(const std::string& host_dir, const std::string& name);
  void NoteRemoved(const std::string& host_dir, const std::string& name);
  void NoteLink(const std::string& host);
  bool Fail(SimError error);
  bool FaultHit(SimOp op);
  uint32_t StoredAttributes(const std::string& host, bool folder) const;
  bool ShareConflict(const std::string& host, uint32_t access, uint32_t share) const;
  int AddHandle(const std::string& host, uint32_t access, uint32_t share);
  void RemoveHandle(int id);
  StreamPtr OpenForRead(const std::string& path, bool counted, uint32_t access = kAccessRead);
  // The file of a handle deleted through it, now closed.
  void RemoveClosed(const std::string& host);
  StreamPtr OpenForWrite(const std::string& path, bool counted);
  void SnapshotFolder(const std::string& host, const std::string& win, std::vector<SimFileRecord>* out);

  std::shared_ptr<SimStore> store_;
  std::string root_;
  SimFaults& faults_;
  SimError last_error_ = SimError::kNone;
  std::string current_ = "C:\\";
  std::string own_path_ = "C:\\setup.exe";
  std::string link_;
  std::map<std::string, uint32_t> attributes_;          // host path -> RO/H/S/A bits
  std::map<std::string, std::vector<Handle>> handles_;  // host path -> open handles
  std::map<int, std::string> handle_paths_;
  int next_handle_ = 1;
  std::map<std::string, DirCache> dirs_;  // host folder -> its names
  std::set<SimFileStream*> streams_;
};

}  // namespace tessel
