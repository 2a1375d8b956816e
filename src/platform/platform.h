// Everything the logic may ask of the machine, in one bundle.
#pragma once
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace tessel {

class Process {
 public:
  virtual ~Process() = default;
  // Ends the process at once. The real one never returns; the simulated one
  // marks the run as ended and returns, and callers stop at once.
  virtual void End(int code) = 0;
  virtual bool Ended() = 0;

  // The worst outcome so far (exit_codes.h): the code a finished run ends
  // the process with. The steps that fail raise it; each run starts it at 0.
  uint8_t outcome = 0;
};

inline void RaiseOutcome(Process& process, int code) {
  if (process.outcome < code) process.outcome = static_cast<uint8_t>(code);
}

// Whether End has been called; ask this, not Process::Ended. Where End never
// returns (the stub's build defines TESSEL_END_NEVER_RETURNS) the answer is
// known at compile time, and the checks after every step cost nothing.
inline bool HasEnded(Process& process) {
#ifdef TESSEL_END_NEVER_RETURNS
  (void)process;
  return false;
#else
  return process.Ended();
#endif
}

// Ends the process; call this, not Process::End. Where End never returns,
// the code after a call is dropped.
inline void EndProcess(Process& process, int code) {
  process.End(code);
#ifdef TESSEL_END_NEVER_RETURNS
  __builtin_unreachable();
#endif
}

// Ends the process with the outcome of the run it finished.
inline void EndRun(Process& process) { EndProcess(process, process.outcome); }

// At most this many workers in a file loop, and this many jobs handed and
// not yet waited for.
constexpr int kMaxWorkers = 4;
constexpr int kJobsOut = 32;

// The file loops' worker threads. A loop hands jobs numbered 0, 1, 2, ... in
// that order; a free worker takes the next and calls work(context, job,
// worker), `worker` its own number below the count it was started with.
// A job touches the file system only: no window, no log, no shared state.
class Workers {
 public:
  using Work = void (*)(void* context, int job, int worker);
  virtual ~Workers() = default;
  // How many a loop may start: the processors, at most kMaxWorkers. With 1
  // the loop does each job itself and calls nothing else here.
  virtual int Count() = 0;
  // Starts up to `count`; how many did (the system may refuse threads).
  virtual int Start(int count, Work work, void* context) = 0;
  virtual void Hand() = 0;  // the next job may go
  // True once the job is done; false after a short wait, for the caller to
  // let window messages run before it asks again.
  virtual bool WaitFor(int job) = 0;
  // Lets every job handed finish, then ends the workers.
  virtual void Stop() = 0;
  // A free worker calls work(context, -1, worker) before its next job: an
  // offer to help with a job under way, which it may find over already.
  virtual void Help() = 0;
  // Rest waits until the worker's own signal is set by Wake (at once when it
  // is set already); each Rest takes one Wake. For two workers sharing a job.
  virtual void Wake(int worker) = 0;
  virtual void Rest(int worker) = 0;
};

// A word two workers share: read before what it guards, written after it.
[[gnu::always_inline]] inline long LoadShared(long& v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }
[[gnu::always_inline]] inline void StoreShared(long& v, long x) { __atomic_store_n(&v, x, __ATOMIC_RELEASE); }

struct Platform {
  Files& files;
  Registry& registry;
  Shell& shell;
  Text& text;
  Ui& ui;
  Process& process;
  std::vector<std::string> args;  // command-line arguments after the program name
  Workers* workers = nullptr;     // none: the file loops work alone
};

// Lets the waiting window messages run; false when one of them ended the
// process, as GetMessage answers after WM_QUIT, so a loop stops at once.
// Where End never returns, only the pump is left; always inlined, as -Oz
// otherwise keeps a copy out of line (40 bytes of the stub's .text).
[[gnu::always_inline]] inline bool PumpMessages(Platform& platform) {
  platform.ui.PumpMessages();
  return !HasEnded(platform.process);
}

}  // namespace tessel
