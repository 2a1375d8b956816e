// The writer's worker pipeline: every file's block made in parallel and
// staged in file order.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "package/writer.h"
#include "package/writer/file_input.h"

namespace tessel::writer {

// Where the blocks go, in file order; a block may come in several parts.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  virtual bool Append(const std::string& bytes) = 0;
  // Drops everything after the first `size` bytes (a streamed block given up).
  virtual bool Truncate(uint64_t size) = 0;
  uint64_t Size() const { return size_; }

 protected:
  uint64_t size_ = 0;
};

// Puts each file's block into `sink` in file order and then calls `done` with
// its table line; `progress`, when given, after each file or piece. Workers
// run ahead of the sink by a bounded window of jobs (a small file, or one
// piece of a big host file), so memory stays at a few pieces per worker
// whatever the files' sizes.
bool MakeFileBlocks(const std::vector<PackageFile>& files, BlockSink& sink,
                    const std::function<void(const FileBlock&)>& done, const WriteProgressFn& progress,
                    std::string* error);

}  // namespace tessel::writer
