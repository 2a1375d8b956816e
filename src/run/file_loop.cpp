#include "run/file_loop.h"

namespace tessel {

namespace {
char Folded(char c) { return (c == '/' ? '\\' : c) | 0x20; }
}  // namespace

bool SamePathNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Folded(a[i]) != Folded(b[i])) return false;
  return true;
}

FileLoop::~FileLoop() {
  if (workers_ > 1) app_.platform.workers->Stop();
}

void FileLoop::RunJob(void* loop, int job, int worker) {
  FileLoop& self = *static_cast<FileLoop*>(loop);
  if (job < 0)
    self.entries_.Help(worker);
  else
    self.entries_.Work(job % kJobsOut, worker);
}

int FileLoop::Available() {
  Workers* workers = app_.platform.workers;
  return workers ? workers->Count() : 1;
}

void FileLoop::Start(int workers) {
  if (workers > 1 && app_.platform.workers->Start(workers, RunJob, this) > 0) workers_ = workers;
}

bool FileLoop::ReportOldest() {
  const int job = reported_;
  if (workers_ > 1) {
    while (!app_.platform.workers->WaitFor(job)) app_.platform.ui.PumpMessages();
  }
  ++reported_;
  if (!entries_.Report(job % kJobsOut)) stopped_ = true;
  return !stopped_;
}

int FileLoop::Next() {
  while (!stopped_ && handed_ - reported_ >= kJobsOut) ReportOldest();
  return stopped_ ? -1 : handed_ % kJobsOut;
}

bool FileLoop::Hand() {
  const int slot = handed_ % kJobsOut;
  if (workers_ == 1) {
    entries_.Work(slot, 0);
    ++handed_;
    return ReportOldest();
  }
  const std::string& own = path[slot];
  for (int job = reported_; !stopped_ && !own.empty() && job < handed_; ++job) {
    if (!SamePathNoCase(path[job % kJobsOut], own)) continue;
    while (reported_ <= job && ReportOldest()) {
    }
  }
  if (stopped_) return false;
  ++handed_;
  app_.platform.workers->Hand();
  return true;
}

bool FileLoop::ReportEntriesAt(const std::string& folder) {
  const size_t n = folder.size();
  for (int job = handed_ - 1; job >= reported_; --job) {
    const std::string& p = path[job % kJobsOut];
    // "/" counts as "\\": "sub/x" depends on "sub\\" too.
    if (p.size() + 1 < n || !SamePathNoCase(p.substr(0, n - 1), folder.substr(0, n - 1)) ||
        (p.size() >= n && !SamePathNoCase(p.substr(n - 1, 1), "\\")))
      continue;
    while (!stopped_ && reported_ <= job) ReportOldest();
    break;
  }
  return !stopped_;
}

bool FileLoop::Drain() {
  while (!stopped_ && reported_ < handed_) ReportOldest();
  return !stopped_;
}

}  // namespace tessel
