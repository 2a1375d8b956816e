// A file loop's entries: the file-system work of each on one of the
// platform's workers, its report (log lines, outcome, anything that asks the
// user) on the window's thread, strictly in table order. With one worker an
// entry's work runs right before its report, the loop as it always was.
#pragma once
#include <string>

#include "run/app.h"

namespace tessel {

class LoopEntries {
 public:
  // On a worker: the file system only. `worker` picks its own reader.
  virtual void Work(int slot, int worker) = 0;
  // On the window's thread, in table order; false stops the loop.
  virtual bool Report(int slot) = 0;
  // On a free worker: an entry's work asked for help (Workers::Help).
  virtual void Help(int worker) { (void)worker; }
};

class FileLoop {
 public:
  FileLoop(App& app, LoopEntries& entries) : app_(app), entries_(entries) {}
  // Lets the work handed out finish (it is reported no more).
  ~FileLoop();
  FileLoop(const FileLoop&) = delete;
  FileLoop& operator=(const FileLoop&) = delete;

  // How many workers the platform gives a loop (1: none).
  int Available();
  // Starts `workers` (1: none; each entry is done inline).
  void Start(int workers);
  // The workers started; none when each entry is done inline.
  Workers* Pool() { return workers_ > 1 ? app_.platform.workers : nullptr; }
  // The slot for the next entry in table order, freed by reporting the
  // oldest ones; -1 once the loop has stopped.
  int Next();
  // Hands the entry in Next's slot on, with path[slot] set to what it writes
  // or deletes ("" for nothing). An entry naming the path of one not yet
  // reported (without case) waits for that report: each decision depends
  // on the one before. False once the loop has stopped.
  bool Hand();
  // Reports everything handed out; false once the loop has stopped.
  bool Drain();
  // Reports the entries out up to the last one whose path is the folder
  // about to be made (`folder`, ending in "\\") or lies under it: what the
  // entry did or will do depends on the folder not being there yet. False
  // once the loop has stopped.
  bool ReportEntriesAt(const std::string& folder);

  std::string path[kJobsOut];
  // The folder chain made or found last (MakeFolderChain's).
  std::string folder_seen;

 private:
  bool ReportOldest();
  static void RunJob(void* loop, int job, int worker);

  App& app_;
  LoopEntries& entries_;
  int workers_ = 1;
  int handed_ = 0;
  int reported_ = 0;
  bool stopped_ = false;
};

// Whether two paths name the same file when case does not count, "/" being
// "\\". Bytes are folded as ASCII letters: a false match (some punctuation,
// a second byte) only makes an entry wait.
bool SamePathNoCase(const std::string& a, const std::string& b);

}  // namespace tessel
