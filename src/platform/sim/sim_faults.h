// Fault injection for the simulated platform, by countdown: arm a fault for
// one kind of operation, and the Nth call of that kind from now fails, once
// (transient) or together with every later call (persistent). Calls are
// counted per kind, so a test can first count a clean run and then sweep N
// over every call that run makes.
#pragma once
#include <cstdint>

namespace tessel {

// The system error codes the simulated platform reports, with Windows' values.
enum class SimError : uint32_t {
  kNone = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kSharingViolation = 32,
  kDiskFull = 112,
  kInvalidName = 123,
  kDirNotEmpty = 145,
  kAlreadyExists = 183,
  kFilenameTooLong = 206,
  kDirectoryInvalid = 267,
};

// Windows' own message text for the code (FormatMessage, without its CR LF).
const char* SimErrorText(SimError error);

enum class SimOp : int {
  kOpen,   // Files::OpenRead, Files::OpenWrite
  kRead,   // Stream::Read on a file stream
  kWrite,  // Stream::Write on a file stream
  kCreateFolder,
  kDeleteFile,
  kRemoveFolder,
  kListFolder,
  kChangeFolder,  // Files::SetCurrentDirectory
  kRegOpen,       // Registry::OpenRead, OpenWrite, Create
  kRegSet,
  kRegDelete,     // Registry::DeleteValue, DeleteSubkey
  kShortcutSave,  // Shell::CreateShortcut
  kProcessStart,  // Shell::Execute, Shell::StartHiddenIdle
  kAny,           // every call of the kinds above
  kCount
};

struct SimFault {
  SimOp op = SimOp::kAny;
  int nth = 1;              // 1: the very next call
  bool persistent = false;  // false: only that call fails
  SimError error = SimError::kAccessDenied;
  // Reads and writes only: bytes that still get through before the failure
  // (a disk filling up mid-write, a short read). -1: none, the call reports an
  // error; otherwise the call reports that many bytes transferred.
  int64_t transfer = -1;
};

class SimFaults {
 public:
  // Arms `fault`, replacing whatever was armed for its kind.
  void Inject(const SimFault& fault);
  void Clear(SimOp op);
  void ClearAll();

  // Calls of a kind since construction or ResetCounts (kAny: of all kinds).
  uint64_t Calls(SimOp op) const { return calls_[Index(op)]; }
  // How often the fault armed for a kind has fired.
  uint64_t Fired(SimOp op) const { return fired_[Index(op)]; }
  void ResetCounts();

  // For the backends: counts one call of `op` and reports whether it fails,
  // with the fault that applies in *hit. A fault armed for the kind itself
  // wins over one armed for kAny when both fire on the same call.
  bool Check(SimOp op, SimFault* hit);

 private:
  struct Armed {
    bool armed = false;
    bool firing = false;  // a persistent fault that has fired once
    int remaining = 0;
    SimFault fault;
  };
  static int Index(SimOp op) { return static_cast<int>(op); }
  bool Advance(int index, SimFault* hit);

  static constexpr int kKinds = static_cast<int>(SimOp::kCount);
  Armed armed_[kKinds];
  uint64_t calls_[kKinds] = {};
  uint64_t fired_[kKinds] = {};
};

}  // namespace tessel
