// Byte streams: the one shape every reader and writer of the core talks to.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tessel {

class Stream {
 public:
  virtual ~Stream() = default;
  // Bytes transferred, or -1 on an error. A short read means the end.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual bool Seek(int64_t position) = 0;
  virtual int64_t Position() = 0;
  virtual int64_t Size() = 0;
  // Cuts the stream at the current position (an overwritten file ends where the new data ends).
  virtual bool Truncate() = 0;

  // Set when a read that needed its bytes (ReadExact and the helpers on it)
  // found the end first: on the package read stream, a package cut short.
  bool ran_out = false;
};

using StreamPtr = std::unique_ptr<Stream>;

// A growable in-memory stream; also used as a plain byte buffer.
class MemoryStream final : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string bytes) : data_(static_cast<std::string&&>(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  bool Seek(int64_t position) override;
  int64_t Position() override { return position_; }
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  bool Truncate() override;
  std::string& Bytes() { return data_; }

 private:
  std::string data_;
  int64_t position_ = 0;
};

// Reads and writes a window [start, start + length) of another stream, for
// decoding a block straight out of the package without copying it first.
class BoundedStream final : public Stream {
 public:
  // A window set later by assigning one (no initialisers: the stub pays for
  // each where one is a member).
  BoundedStream() {}
  BoundedStream(Stream& base, int64_t start, int64_t length)
      : base_(&base), start_(start), length_(length < 0 ? 0 : length) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return -1; }
  bool Seek(int64_t position) override;
  int64_t Position() override { return position_; }
  int64_t Size() override { return length_; }
  // The window ends here; the stream below is left as it is.
  bool Truncate() override {
    length_ = position_;
    return true;
  }

 private:
  Stream* base_;
  int64_t start_;
  int64_t length_;
  int64_t position_ = 0;
};

// Whole-stream helpers, kept here so no reader repeats them.
bool ReadExact(Stream& s, void* buffer, int64_t count);
bool ReadU32(Stream& s, uint32_t* value);  // little-endian
bool ReadU8(Stream& s, uint8_t* value);
void AppendU32(std::string& out, uint32_t value);
bool WriteAll(Stream& s, const std::string& bytes);

}  // namespace tessel
