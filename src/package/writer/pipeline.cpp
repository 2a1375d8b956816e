#include "package/writer/pipeline.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "package/crc32.h"
#include "package/writer/block_encoder.h"
#include "platform/stream.h"

namespace tessel::writer {

namespace {

// Input bytes allowed in flight among the compressing threads. A file bigger
// than this still goes through, alone.
constexpr uint64_t kInFlightBudget = uint64_t{384} << 20;

struct Job {
  size_t file = 0;
  uint64_t file_size = 0;  // as found when the jobs were cut
  uint64_t offset = 0;     // of the piece in its file
  size_t size = 0;      // input bytes (the expected size for a whole-file job)
  bool piece = false, last = false;
};

struct JobResult {
  FileBlock whole;           // whole-file jobs
  std::string deflate;       // pieces: raw deflate, ready to follow the one before
  uint32_t crc = 0, adler = 0;
  bool encoded = false;      // a piece that did not come out right sends its file down the whole-file road
};

void RunJob(const std::vector<PackageFile>& files, const Job& job, JobResult* out) {
  const PackageFile& file = files[job.file];
  if (!job.piece) {
    MakeFileBlock(file, &out->whole);
    return;
  }
  thread_local std::string data;
  if (!ReadPiece(file.source_path, job.offset, job.size, &data, &out->whole.error)) return;
  out->crc = ~Crc32Update(0xFFFFFFFFu, data.data(), data.size());
  out->adler = libdeflate_adler32(1, data.data(), data.size());
  out->encoded = EncodePiece(data.data(), data.size(), job.last, &out->deflate);
  std::error_code ec;
  if (job.last && std::filesystem::file_size(file.source_path, ec) != job.file_size)
    out->whole.error = "cannot read " + file.source_path + ": its size changed while it was packed";
}

// One streamed file as its pieces arrive: the block's head, the pieces, the
// Adler-32 that ends the zlib stream; CRC and Adler-32 combined piece by piece.
struct StreamedBlock {
  uint64_t size = 0;       // of the file
  uint64_t staged_at = 0;  // where its block starts in the sink
  uint64_t length = 0;     // of its block so far
  uint32_t crc = 0, adler = 1;
  bool failed = false;     // a piece did not come out right

  bool Begin(BlockSink& sink, uint64_t file_size) {
    *this = StreamedBlock();
    size = file_size;
    staged_at = sink.Size();
    std::string head;
    AppendU32(head, static_cast<uint32_t>(size));
    head.append(kZlibHead, 2);
    return Put(sink, head);
  }
  bool Piece(BlockSink& sink, const JobResult& r, size_t bytes) {
    crc = static_cast<uint32_t>(crc32_combine(crc, r.crc, static_cast<z_off_t>(bytes)));
    adler = static_cast<uint32_t>(adler32_combine(adler, r.adler, static_cast<z_off_t>(bytes)));
    return Put(sink, r.deflate);
  }
  bool End(BlockSink& sink) {
    std::string tail;
    for (int shift = 24; shift >= 0; shift -= 8) tail.push_back(static_cast<char>(adler >> shift));
    return Put(sink, tail);
  }
  bool Put(BlockSink& sink, const std::string& bytes) {
    length += bytes.size();
    return sink.Append(bytes);
  }
};

}  // namespace

bool MakeFileBlocks(const std::vector<PackageFile>& files, BlockSink& sink,
                    const std::function<void(const FileBlock&)>& done, const WriteProgressFn& progress,
                    std::string* error) {
  if (files.empty()) return true;
  std::vector<Job> jobs;
  WriteProgress report;
  report.files_total = files.size();
  for (size_t i = 0; i < files.size(); ++i) {
    uint64_t size = ExpectedSize(files[i]);
    report.bytes_total += size;
    if (!Streamed(files[i], size)) {
      Job job;
      job.file = i;
      job.file_size = size;
      job.size = static_cast<size_t>(std::min<uint64_t>(size, kInFlightBudget));
      jobs.push_back(job);
      continue;
    }
    for (uint64_t at = 0; at < size; at += kPieceSize) {
      Job job;
      job.file = i;
      job.offset = at;
      job.size = static_cast<size_t>(std::min<uint64_t>(kPieceSize, size - at));
      job.file_size = size;
      job.piece = true;
      job.last = at + kPieceSize >= size;
      jobs.push_back(job);
    }
  }
  const size_t n = jobs.size();
  size_t threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(threads, n);
  const size_t window = 2 * threads + 2;

  std::mutex mutex;
  std::condition_variable work_ready, result_ready;
  std::vector<std::unique_ptr<JobResult>> results(n);
  size_t admitted = 0, next = 0, consumed = 0;
  uint64_t in_flight = 0;
  bool stop = false;

  auto admit = [&] {  // with the mutex held
    while (admitted < n && admitted - consumed < window) {
      if (admitted > consumed && in_flight + jobs[admitted].size > kInFlightBudget) break;
      in_flight += jobs[admitted++].size;
    }
  };

  auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      work_ready.wait(lock, [&] { return stop || next < admitted; });
      if (stop) return;
      size_t i = next++;
      lock.unlock();
      auto result = std::make_unique<JobResult>();
      RunJob(files, jobs[i], result.get());
      lock.lock();
      results[i] = std::move(result);
      result_ready.notify_all();
    }
  };

  std::vector<std::thread> pool;
  {
    std::lock_guard<std::mutex> lock(mutex);
    admit();
  }
  for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);

  StreamedBlock streamed;
  bool ok = true;
  for (size_t i = 0; i < n && ok; ++i) {
    std::unique_ptr<JobResult> r;
    {
      std::unique_lock<std::mutex> lock(mutex);
      result_ready.wait(lock, [&] { return results[i] != nullptr; });
      r = std::move(results[i]);
    }
    const Job& job = jobs[i];
    const PackageFile& file = files[job.file];
    if (!r->whole.error.empty()) {
      *error = r->whole.error;
      ok = false;
    } else if (!job.piece) {
      ok = sink.Append(r->whole.block);
      if (ok) done(r->whole);
    } else {
      if (job.offset == 0) ok = streamed.Begin(sink, job.file_size);
      streamed.failed = streamed.failed || !r->encoded;
      if (ok && !streamed.failed) ok = streamed.Piece(sink, *r, job.size);
      if (ok && job.last) {
        FileBlock block;
        if (!streamed.failed) {
          ok = streamed.End(sink);
          block.size = streamed.size;
          block.line = FileLine(file, streamed.size, streamed.crc, streamed.length);
          if (streamed.length > kMaxFileSize) block.error = file.relative_path + ": compressed block too large";
        } else if ((ok = sink.Truncate(streamed.staged_at))) {
          // As EncodeBlockInto does: the file in one go. Never seen, so not
          // worth bounding.
          MakeFileBlock(file, &block);
          ok = !block.error.empty() || sink.Append(block.block);
        }
        if (!block.error.empty()) {
          *error = block.error;
          ok = false;
        } else if (ok) {
          done(block);
        }
      }
    }
    if (!ok && error->empty()) *error = "write failed: " + ErrnoText();
    if (ok && progress) {
      report.bytes_done += job.piece ? job.size : job.file_size;
      report.files_done += !job.piece || job.last;
      report.current = &file.relative_path;
      progress(report);
    }
    r.reset();
    std::lock_guard<std::mutex> lock(mutex);
    in_flight -= job.size;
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
