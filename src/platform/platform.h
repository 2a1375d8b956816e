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

struct Platform {
  Files& files;
  Registry& registry;
  Shell& shell;
  Text& text;
  Ui& ui;
  Process& process;
  std::vector<std::string> args;  // command-line arguments after the program name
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
