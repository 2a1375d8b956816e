// A small zlib-format inflater that reads from a stream and is read as one.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/stream.h"

namespace tessel {

class InflateStream final : public Stream {
 public:
  // Reads the zlib stream from the source's current position on.
  explicit InflateStream(Stream& source);
  ~InflateStream() override;
  // False when the zlib header was not accepted (or memory ran out).
  bool Ok() const;
  // Decoded bytes; 0 at the end of the deflate data, -1 on a data error.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return -1; }
  bool Seek(int64_t) override { return false; }
  int64_t Position() override;
  int64_t Size() override { return -1; }
  bool Truncate() override { return false; }

  struct State;

 private:
  State* state_;
};

}  // namespace tessel
