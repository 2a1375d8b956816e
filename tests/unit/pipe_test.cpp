// A large file's pieces handed from the inflating worker to a helper that
// writes them and reads each back for the CRC: with real threads, the file
// and the CRC must be those of one pass whenever the helper comes (before
// the first piece, part-way, after the last, never), and a refused write
// must end the copy as it does alone.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "package/blocks.h"
#include "package/crc32.h"
#include "platform/sim/sim_platform.h"
#include "support/recipes.h"

namespace tessel {
namespace {

// Two workers' signals as the Win32 pool has them: an auto-reset event each.
class TwoWorkers final : public Workers {
 public:
  int Count() override { return 2; }
  int Start(int, Work, void*) override { return 0; }
  void Hand() override {}
  bool WaitFor(int) override { return true; }
  void Stop() override {}
  void Help() override { ++offers; }
  void Wake(int worker) override {
    std::lock_guard<std::mutex> lock(mutex_);
    set_[worker] = true;
    changed_.notify_all();
  }
  void Rest(int worker) override {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return set_[worker]; });
    set_[worker] = false;
  }
  std::atomic<int> offers{0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_[2] = {};
};

// The source of the pieces; on its read number `join_at` a helper (worker 1)
// takes the offer, and the read returns once it has asked to join.
class JoiningSource final : public Stream {
 public:
  JoiningSource(const std::string& bytes, Pipe& pipe, int join_at)
      : bytes_(bytes), pipe_(pipe), join_at_(join_at) {}
  ~JoiningSource() override {
    if (helper_.joinable()) helper_.join();
  }
  int64_t Read(void* buffer, int64_t count) override {
    if (reads_++ == join_at_) {
      helper_ = std::thread([this] { HelpPipe(pipe_, 1); });
      while (__atomic_load_n(&pipe_.asked, __ATOMIC_ACQUIRE) <= 0) std::this_thread::yield();
    }
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(bytes_.size()) - at_);
    bytes_.copy(static_cast<char*>(buffer), static_cast<size_t>(n), static_cast<size_t>(at_));
    at_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return -1; }
  bool Seek(int64_t) override { return false; }
  int64_t Position() override { return at_; }
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  bool Truncate() override { return false; }
  std::thread helper_;

 private:
  const std::string& bytes_;
  Pipe& pipe_;
  int join_at_;
  int reads_ = 0;
  int64_t at_ = 0;
};

// A file that refuses the write starting at byte `refuse_from` and after.
class RefusingFile final : public Stream {
 public:
  explicit RefusingFile(int64_t refuse_from) : refuse_from_(refuse_from) {}
  int64_t Read(void* buffer, int64_t count) override { return file.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override {
    return file.Position() + count > refuse_from_ ? -1 : file.Write(buffer, count);
  }
  bool Seek(int64_t position) override { return file.Seek(position); }
  int64_t Position() override { return file.Position(); }
  int64_t Size() override { return file.Size(); }
  bool Truncate() override { return file.Truncate(); }
  MemoryStream file;

 private:
  int64_t refuse_from_;
};

struct Copied {
  uint32_t total;
  bool write_failed;
  std::string bytes, crc;
  int offers;
};

Copied Copy(const std::string& bytes, int join_at, int64_t refuse_from) {
  // Only for the message pump: nothing is written on this machine.
  char root[] = "/tmp/tessel-pipe-XXXXXX";
  EXPECT_NE(mkdtemp(root), nullptr);
  struct Gone {
    const char* path;
    ~Gone() { std::filesystem::remove_all(path); }
  } gone{root};
  SimPlatform sim{std::string(root)};
  TwoWorkers workers;
  Pipe pipe;
  pipe.workers = &workers;
  pipe.owner = 0;
  pipe.check = true;
  pipe.at = 0;
  pipe.running = 0xFFFFFFFFu;
  pipe.unread = pipe.failed = false;
  RefusingFile out(refuse_from);
  Copied c;
  c.write_failed = false;
  {
    JoiningSource source(bytes, pipe, join_at);
    c.total = CopyInChunks(sim.platform(), out, source, static_cast<uint32_t>(bytes.size()), &c.write_failed, &pipe);
  }
  // A helper that comes when the file is done finds the pipe closed.
  HelpPipe(pipe, 1);
  c.bytes = out.file.Bytes();
  c.crc = pipe.unread ? kCrcError : CrcText(~pipe.running);
  c.offers = workers.offers;
  return c;
}

TEST(Pipe, AHelperAnyTimeLeavesTheFileAndCrcOfOnePass) {
  constexpr int kPiece = 256 * 1024;  // half of the copy buffer
  struct Case {
    const char* name;
    size_t size;
    int join_at;  // the read on which the helper comes; -1 never
  } cases[] = {
      {"small: no offer", 1000, -1},
      {"one byte over the pipe's threshold, no helper", kPipeFrom + 1, -1},
      {"helper before the first piece", kPipeFrom + 1, 0},
      {"helper part-way", 9 * kPiece + 17, 3},
      {"helper on the last piece", 5 * kPiece, 4},
      {"helper after the last", 5 * kPiece, 99},
      {"whole pieces only", 12 * kPiece, 1},
  };
  for (const Case& c : cases) {
    const std::string bytes = testing::SampleBytes(c.size, 3);
    const Copied got = Copy(bytes, c.join_at, 1LL << 40);
    EXPECT_EQ(got.total, bytes.size()) << c.name;
    EXPECT_FALSE(got.write_failed) << c.name;
    EXPECT_TRUE(got.bytes == bytes) << c.name;
    EXPECT_EQ(got.crc, CrcText(Crc32(bytes))) << c.name;
    EXPECT_EQ(got.offers, static_cast<int64_t>(c.size) > kPipeFrom ? 1 : 0) << c.name;
  }
}

TEST(Pipe, ARefusedWriteEndsTheCopyWithOrWithoutAHelper) {
  constexpr int kPiece = 256 * 1024;
  const std::string bytes = testing::SampleBytes(10 * kPiece, 5);
  for (int join_at : {-1, 0, 2}) {
    const Copied got = Copy(bytes, join_at, 3 * kPiece + 5);
    EXPECT_TRUE(got.write_failed) << join_at;
    // The pieces before the refused one are there, and nothing after it.
    EXPECT_EQ(got.bytes, bytes.substr(0, 3 * kPiece)) << join_at;
  }
}

}  // namespace
}  // namespace tessel
