// CRC-32 (zlib/PKZIP) and the CRC texts every comparison of contents goes through.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tessel {

constexpr const char* kCrcError = "error000";

// Running value in, running value out (preset 0xFFFFFFFF, complement at the end).
uint32_t Crc32Update(uint32_t running, const void* data, size_t length);
uint32_t Crc32(const std::string& bytes);
std::string CrcText(uint32_t crc);  // 8 upper-case hex digits

// These read in kCrcChunk pieces and pump window messages before each one.
std::string FileCrcText(Platform& platform, const std::string& path);
// The same over a file already open (null: the open failed), from 0.
std::string OpenedFileCrcText(Platform& platform, Stream* file);
// The package read stream from its position, which is 42, to its end; the
// fields a signer changes count as zero. Up to `padding` zero bytes at the
// end may be a signer's, who pads a package to a multiple of 8 before its
// certificate table: the text is the CRC without as many of them as it takes
// to match `stored`, and *end where the package then ends (the stream's size
// when none are taken off).
std::string PackageCrcText(Platform& platform, Stream& package, int padding, const std::string& stored,
                           int64_t* end);

}  // namespace tessel
