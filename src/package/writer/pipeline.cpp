#include "package/writer/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tessel::writer {

namespace {

// Input bytes allowed in flight among the compressing threads. A file bigger
// than this still goes through, alone.
constexpr uint64_t kInFlightBudget = uint64_t{384} << 20;

}  // namespace

bool MakeFileBlocks(const std::vector<PackageFile>& files,
                    const std::function<bool(FileBlock&)>& take, std::string* error) {
  const size_t n = files.size();
  if (n == 0) return true;
  size_t threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(threads, n);
  const size_t window = 2 * threads + 2;

  std::vector<uint64_t> expected(n);
  for (size_t i = 0; i < n; ++i) expected[i] = ExpectedSize(files[i]);

  std::mutex mutex;
  std::condition_variable work_ready, block_ready;
  std::vector<std::unique_ptr<FileBlock>> done(n);
  size_t admitted = 0, next = 0, consumed = 0;
  uint64_t in_flight = 0;
  bool stop = false;

  auto admit = [&] {  // with the mutex held
    while (admitted < n && admitted - consumed < window) {
      if (admitted > consumed && in_flight + expected[admitted] > kInFlightBudget) break;
      in_flight += expected[admitted++];
    }
  };

  auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      work_ready.wait(lock, [&] { return stop || next < admitted; });
      if (stop) return;
      size_t i = next++;
      lock.unlock();
      auto block = std::make_unique<FileBlock>();
      MakeFileBlock(files[i], block.get());
      lock.lock();
      done[i] = std::move(block);
      block_ready.notify_all();
    }
  };

  std::vector<std::thread> pool;
  {
    std::lock_guard<std::mutex> lock(mutex);
    admit();
  }
  for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);

  bool ok = true;
  for (size_t i = 0; i < n && ok; ++i) {
    std::unique_ptr<FileBlock> block;
    {
      std::unique_lock<std::mutex> lock(mutex);
      block_ready.wait(lock, [&] { return done[i] != nullptr; });
      block = std::move(done[i]);
    }
    if (!block->error.empty()) {
      *error = block->error;
      ok = false;
    } else {
      ok = take(*block);
    }
    block.reset();
    std::lock_guard<std::mutex> lock(mutex);
    in_flight -= expected[i];
    ++consumed;
    admit();
    work_ready.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  work_ready.notify_all();
  for (std::thread& t : pool) t.join();
  return ok;
}

}  // namespace tessel::writer
