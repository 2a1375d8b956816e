// The writer's compressed blocks: u32 N, then one zlib stream made at
// libdeflate's best level; a big file's stream is made in pieces side by side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessel::writer {

// The most a u32 length field holds: the largest file, block or list.
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu;

// The compressed block of `size` bytes at `data` into `out`; false when it
// cannot be made (too big, out of memory).
bool EncodeBlockInto(const char* data, size_t size, std::string* out);
// u32 L, then `block`.
std::string SizedBlock(const std::string& block);

}  // namespace tessel::writer
