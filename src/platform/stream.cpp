#include "platform/stream.h"

#include <cstring>

namespace tessel {

// Sizes and offsets in size_t where they fit: fewer 64-bit values to juggle
// (on a 32-bit target they cost the stub a realigned stack frame).
int64_t MemoryStream::Read(void* buffer, int64_t count) {
  if (count < 0) return -1;
  const size_t size = data_.size();
  if (position_ >= static_cast<int64_t>(size)) return 0;
  const size_t at = static_cast<size_t>(position_);
  size_t n = size - at;
  if (count < static_cast<int64_t>(n)) n = static_cast<size_t>(count);
  std::memcpy(buffer, data_.data() + at, n);
  position_ += n;
  return static_cast<int64_t>(n);
}

int64_t MemoryStream::Write(const void* buffer, int64_t count) {
  if (count < 0) return -1;
  const size_t at = static_cast<size_t>(position_), n = static_cast<size_t>(count);
  // Also fills a gap left by Seek: with 3 bytes stored, position 5 and 2 bytes to write, the size
  // becomes 7 and bytes 3 and 4 are zero.
  if (at + n > data_.size()) data_.resize(at + n);
  std::memcpy(&data_[at], buffer, n);
  position_ += count;
  return count;
}

bool MemoryStream::Seek(int64_t position) {
  if (position < 0) return false;
  position_ = position;
  return true;
}

bool MemoryStream::Truncate() {
  if (static_cast<size_t>(position_) < data_.size()) data_.resize(static_cast<size_t>(position_));
  return true;
}

int64_t BoundedStream::Read(void* buffer, int64_t count) {
  if (count < 0) return -1;
  int64_t left = length_ - position_;
  if (left <= 0) return 0;
  if (count > left) count = left;
  if (!base_->Seek(start_ + position_)) return -1;
  int64_t got = base_->Read(buffer, count);
  if (got > 0) position_ += got;
  return got;
}

bool BoundedStream::Seek(int64_t position) {
  if (position < 0) return false;
  position_ = position;
  return true;
}

bool ReadExact(Stream& s, void* buffer, int64_t count) {
  if (s.Read(buffer, count) == count) return true;
  s.ran_out = true;
  return false;
}

// Bytes 78 56 34 12 (hex) give 0x12345678. The top byte is made unsigned before its shift, as 0x80
// or more would not fit a signed int.
bool ReadU32(Stream& s, uint32_t* value) {
  unsigned char b[4];
  if (!ReadExact(s, b, 4)) return false;
  *value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool ReadU8(Stream& s, uint8_t* value) { return ReadExact(s, value, 1); }

void AppendU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool WriteAll(Stream& s, const std::string& bytes) {
  return s.Write(bytes.data(), static_cast<int64_t>(bytes.size())) == static_cast<int64_t>(bytes.size());
}

}  // namespace tessel
