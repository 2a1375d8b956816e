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

// The kinds of operation a fault can be armed for, each with the name a
// report gives it. SimOp is made from this list, and so are the tests' names
// and sweeps over every kind.
#define TESSEL_SIM_OPS(X)                                                             \
  X(kOpen, "open")                    /* Files::OpenRead, OpenReadToDelete, OpenWrite */ \
  X(kRead, "read")                    /* Stream::Read on a file stream */             \
  X(kWrite, "write")                  /* Stream::Write on a file stream */            \
  X(kCreateFolder, "create folder")                                                   \
  X(kDeleteFile, "delete file")       /* Files::DeleteFile, DeleteOpened */           \
  X(kRemoveFolder, "remove folder")                                                   \
  X(kListFolder, "list folder")                                                       \
  X(kChangeFolder, "change folder")   /* Files::SetCurrentDirectory */                \
  X(kRegOpen, "registry open")        /* Registry::OpenRead, OpenWrite, Create */     \
  X(kRegSet, "registry set")                                                          \
  X(kRegDelete, "registry delete")    /* Registry::DeleteValue, DeleteSubkey */       \
  X(kShortcutSave, "shortcut save")   /* Shell::CreateShortcut */                     \
  X(kProcessStart, "process start")   /* Shell::Execute, Shell::StartHiddenIdle */

enum class SimOp : int {
#define TESSEL_SIM_OP(name, text) name,
  TESSEL_SIM_OPS(TESSEL_SIM_OP)
#undef TESSEL_SIM_OP
  kAny,  // every call of the kinds above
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
