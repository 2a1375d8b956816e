// The file system, with Windows semantics in both backends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/stream.h"

namespace tessel {

enum FileAttribute : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrNormal = 0x80,
  kAttrReparsePoint = 0x400,  // a link or junction: its contents are elsewhere
};

struct DirEntry {
  std::string name;
  uint32_t attributes = 0;
  uint64_t size = 0;
};

class Files {
 public:
  virtual ~Files() = default;
  // Read-only, others may read but not write while it is open. Null on failure.
  virtual StreamPtr OpenRead(const std::string& path) = 0;
  // As OpenRead, and the file can then be deleted through the stream
  // (DeleteOpened): one trip to the system less than DeleteFile. Null on
  // failure, also where another handle does not share deleting and on a
  // system that cannot delete through a handle (before Vista).
  virtual StreamPtr OpenReadToDelete(const std::string& path) = 0;
  // As OpenRead, where this process holds the file open already, also to
  // delete it: a second reader of the same file.
  virtual StreamPtr OpenReadBeside(const std::string& path) { return OpenRead(path); }
  // Deletes the file of `opened` (from OpenReadToDelete) once it is closed;
  // false where DeleteFile would fail (read-only, in use as a program).
  virtual bool DeleteOpened(Stream& opened) = 0;
  // Created when missing, emptied when it exists; shared for reading. Null on failure.
  virtual StreamPtr OpenWrite(const std::string& path) = 0;
  // Attributes, or false when the path does not exist.
  virtual bool GetAttributes(const std::string& path, uint32_t* attributes) = 0;
  virtual bool SetAttributes(const std::string& path, uint32_t attributes) = 0;
  virtual bool CreateFolder(const std::string& path) = 0;   // one level
  virtual bool DeleteFile(const std::string& path) = 0;
  virtual bool RemoveFolder(const std::string& path) = 0;   // empty folders only
  // Lists "*.*" of a folder, "." and ".." included as Windows reports them.
  virtual bool ListFolder(const std::string& folder, std::vector<DirEntry>* entries) = 0;
  virtual std::string CurrentDirectory() = 0;
  virtual bool SetCurrentDirectory(const std::string& path) = 0;
  virtual std::string WindowsFolder() = 0;  // without trailing backslash
  virtual std::string SystemFolder() = 0;   // without trailing backslash
  virtual std::string OwnPath() = 0;        // full path of the running program
  virtual std::string ShortPath(const std::string& path) = 0;  // empty on failure
  // The system's text for the last failed operation, for error reports.
  virtual std::string LastErrorText() = 0;

  // Size (low 32 bits) and attributes from a directory listing of the path
  // itself; false when no file is there. One call where the runs compare a
  // file: under Wine and on Windows every call is a trip to the system.
  virtual bool FileSize(const std::string& path, uint32_t* size, uint32_t* attributes) = 0;

  // Derived helpers, the same for every backend.
  bool FileExists(const std::string& path);    // a file, not a folder
  bool FolderExists(const std::string& path);
};

}  // namespace tessel
