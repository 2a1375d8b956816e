// A PE image as the host tools edit it: the headers and the section table
// read into fields, each section's stored bytes, and the whole written back
// with the sections' file offsets laid out afresh in their order. Used by
// the stub's packing step (tools/stub_pack) and by `tessel build` where it
// writes a stub's resources; `tessel inspect` reads the stage table through
// it. Only what those need: no relocations, no imports.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/stub_stages.h"

namespace tessel {

struct PeSection {
  std::string name;  // at most 8 bytes
  uint32_t virtual_address = 0;
  uint32_t virtual_size = 0;
  uint32_t characteristics = 0;
  std::string raw;  // SizeOfRawData bytes: a multiple of the file alignment
  uint32_t file_offset = 0;  // where Parse found the bytes; Write lays them out anew
};

// Section characteristics, as the headers spell them.
constexpr uint32_t kSectionCode = 0x00000020;
constexpr uint32_t kSectionInitializedData = 0x00000040;
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionRead = 0x40000000;
constexpr uint32_t kSectionWrite = 0x80000000;

// Data directory entries.
constexpr int kDirectoryImport = 1;
constexpr int kDirectoryResource = 2;

class PeImage {
 public:
  // False, with *error naming what is wrong, for a file that is not a
  // 32-bit PE image with its sections inside the file.
  static bool Parse(const std::string& file, PeImage* image, std::string* error);

  // The file: headers, then each section's bytes at the next multiple of
  // the file alignment. SizeOfImage, SizeOfCode and SizeOfInitializedData
  // follow the sections; the checksum is zero.
  std::string Write() const;

  PeSection* Find(const std::string& name);
  const PeSection* Find(const std::string& name) const;
  // The section holding the RVA, or null.
  const PeSection* AtRva(uint32_t rva) const;

  uint32_t Directory(int index, uint32_t* size = nullptr) const;
  void SetDirectory(int index, uint32_t rva, uint32_t size);
  uint32_t FileAlignment() const { return file_alignment_; }
  uint32_t SectionAlignment() const { return section_alignment_; }
  uint32_t EntryPoint() const;

  std::vector<PeSection> sections;

 private:
  std::string headers_;  // SizeOfHeaders bytes, the section table included
  uint32_t pe_ = 0;      // offset of "PE\0\0"
  uint32_t optional_ = 0;
  uint32_t table_ = 0;   // offset of the section table
  uint32_t file_alignment_ = 0;
  uint32_t section_alignment_ = 0;
};

// `n` rounded up to a multiple of `alignment` (a power of two).
inline uint32_t AlignUp(uint32_t n, uint32_t alignment) {
  return (n + alignment - 1) & ~(alignment - 1);
}

// The stage table of a two-stage stub (package/stub_stages.h), or nothing
// for a stub without one.
std::optional<StubStages> ReadStubStages(const PeImage& image);

}  // namespace tessel
