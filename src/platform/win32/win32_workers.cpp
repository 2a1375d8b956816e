#include "platform/win32/win32_platform.h"

namespace tessel {

namespace {
// Committed whole, as the main thread's is (no stack probes in the stub);
// a job's deepest calls take a few KiB.
constexpr SIZE_T kWorkerStack = 256 * 1024;
constexpr DWORD kWaitSlice = 40;  // ms: the pump's own interval
// Stack kept below the caller's frame: more than a job's or the windows'
// calls take, so trimming costs no page faults later.
constexpr uintptr_t kStackKept = 64 * 1024;
}  // namespace

// Wine writes the top MiB of every new thread's stack before the thread's
// first instruction: some 0.95 MiB resident per thread that nothing here
// reads. Handing the pages below what the thread needs back (their contents
// are garbage below the stack pointer) keeps the committed range as it is;
// pages touched again come back zeroed. On Windows it finds nothing to drop.
void TrimStack() {
  char here;
  char* low = static_cast<char*>(reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackLimit);
  char* high = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(&here) - kStackKept) & ~uintptr_t{0xFFF});
  if (high > low) VirtualAlloc(low, high - low, MEM_RESET, PAGE_READWRITE);
}

int Win32Workers::Count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // Windows reports at least one.
  const int n = static_cast<int>(info.dwNumberOfProcessors);
  return n > kMaxWorkers ? kMaxWorkers : n;
}

DWORD WINAPI Win32Workers::Main(void* self) {
  TrimStack();
  Win32Workers& w = *static_cast<Win32Workers*>(self);
  const int me = InterlockedIncrement(&w.started_) - 1;
  for (;;) {
    WaitForSingleObject(w.ready_, INFINITE);
    // One count of the semaphore per job and per offer of help; an offer is
    // taken first, and only when one is there, so every count finds its own.
    long help;
    do {
      help = w.help_;
    } while (help > 0 && InterlockedCompareExchange(&w.help_, help - 1, help) != help);
    if (help > 0) {
      w.work_(w.context_, -1, me);
      continue;
    }
    // The jobs are taken in order.
    const long job = InterlockedIncrement(&w.taken_) - 1;
    if (job >= w.last_) return 0;
    w.work_(w.context_, job, me);
    InterlockedExchange(&w.done_[job % kJobsOut], job + 1);
    SetEvent(w.finished_);
  }
}

int Win32Workers::Start(int count, Work work, void* context) {
  work_ = work;
  context_ = context;
  count_ = 0;
  handed_ = started_ = taken_ = help_ = 0;
  last_ = 0x7FFFFFFF;
  for (volatile long& d : done_) d = 0;
  // Jobs out, an offer of help from each, and the counts that end the workers.
  ready_ = CreateSemaphoreA(nullptr, 0, 2 * kJobsOut + kMaxWorkers, nullptr);
  finished_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  while (count_ < count && (wake_[count_] = CreateEventA(nullptr, FALSE, FALSE, nullptr)) &&
         (threads_[count_] = CreateThread(nullptr, kWorkerStack, Main, this, 0, nullptr)))
    ++count_;
  // Under Wine a process that ends while one of its threads is still
  // starting may die of a fault instead of ending with its code (a folder
  // that cannot be made ends the run right after this): the loop goes on
  // once every worker runs, a millisecond or so.
  while (started_ < count_) Sleep(0);
  return count_;
}

void Win32Workers::Hand() {
  ++handed_;
  ReleaseSemaphore(ready_, 1, nullptr);
}

bool Win32Workers::WaitFor(int job) {
  volatile long& done = done_[job % kJobsOut];
  if (done == job + 1) return true;
  WaitForSingleObject(finished_, kWaitSlice);
  return done == job + 1;
}

void Win32Workers::Help() {
  InterlockedIncrement(&help_);
  ReleaseSemaphore(ready_, 1, nullptr);
}

void Win32Workers::Wake(int worker) { SetEvent(wake_[worker]); }

void Win32Workers::Rest(int worker) { WaitForSingleObject(wake_[worker], INFINITE); }

void Win32Workers::Stop() {
  // Whoever takes a number past the last job handed ends.
  last_ = handed_;
  ReleaseSemaphore(ready_, count_, nullptr);
  WaitForMultipleObjects(count_, threads_, TRUE, INFINITE);
  for (int i = 0; i < count_; ++i) {
    CloseHandle(threads_[i]);
    CloseHandle(wake_[i]);
  }
  CloseHandle(ready_);
  CloseHandle(finished_);
}

}  // namespace tessel
