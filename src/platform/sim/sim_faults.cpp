/*
 * Counts the simulated platform's calls by kind and decides which of them fail. Check raises the
 * counters, then lets Advance run the countdown in two slots: the one of the call's own kind and
 * the one of kAny. Arming or clearing a fault leaves the counters as they are.
 */
#include "platform/sim/sim_faults.h"

namespace tessel {

const char* SimErrorText(SimError error) {
  switch (error) {
    case SimError::kNone:
      return "The operation completed successfully.";
    case SimError::kFileNotFound:
      return "The system cannot find the file specified.";
    case SimError::kPathNotFound:
      return "The system cannot find the path specified.";
    case SimError::kAccessDenied:
      return "Access is denied.";
    case SimError::kSharingViolation:
      return "The process cannot access the file because it is being used by another process.";
    case SimError::kDiskFull:
      return "There is not enough space on the disk.";
    case SimError::kInvalidName:
      return "The filename, directory name, or volume label syntax is incorrect.";
    case SimError::kDirNotEmpty:
      return "The directory is not empty.";
    case SimError::kAlreadyExists:
      return "Cannot create a file when that file already exists.";
    case SimError::kFilenameTooLong:
      return "The filename or extension is too long.";
    case SimError::kDirectoryInvalid:
      return "The directory name is invalid.";
  }
  return "";
}

void SimFaults::Inject(const SimFault& fault) {
  Armed& a = armed_[Index(fault.op)];
  a = Armed();
  // An nth below 1 arms nothing, but the old fault of that kind is already gone by then.
  if (fault.nth < 1) return;
  a.armed = true;
  a.remaining = fault.nth;
  a.fault = fault;
}

void SimFaults::Clear(SimOp op) { armed_[Index(op)] = Armed(); }

void SimFaults::ClearAll() {
  for (Armed& a : armed_) a = Armed();
}

void SimFaults::ResetCounts() {
  for (int i = 0; i < kKinds; ++i) calls_[i] = fired_[i] = 0;
}

bool SimFaults::Advance(int index, SimFault* hit) {
  Armed& a = armed_[index];
  if (!a.armed) return false;
  // With nth = 3 the count goes to 2, then 1, and the third call brings it to 0 and fires.
  if (!a.firing && --a.remaining > 0) return false;
  ++fired_[index];
  *hit = a.fault;
  // The fault is copied out first, because disarming a transient one wipes the slot.
  if (a.fault.persistent)
    a.firing = true;
  else
    a = Armed();
  return true;
}

bool SimFaults::Check(SimOp op, SimFault* hit) {
  ++calls_[Index(op)];
  ++calls_[Index(SimOp::kAny)];
  SimFault own, any;
  bool own_fails = Advance(Index(op), &own);
  // The kAny slot advances even when the kind's own fault fires, so its countdown misses no call.
  bool any_fails = Advance(Index(SimOp::kAny), &any);
  if (own_fails) {
    *hit = own;
  } else if (any_fails) {
    *hit = any;
    // The caller gets the kind that really failed instead of kAny.
    hit->op = op;
  }
  return own_fails || any_fails;
}

}  // namespace tessel
