#include "package/writer/pe_image.h"

#include <cstring>

namespace tessel {
namespace {

// Offsets in the PE file header and the 32-bit optional header.
constexpr uint32_t kSectionCountField = 6;      // u16, from "PE\0\0"
constexpr uint32_t kOptionalSizeField = 20;     // u16, from "PE\0\0"
constexpr uint32_t kOptionalStart = 24;         // from "PE\0\0"
constexpr uint32_t kSizeOfCode = 4;             // from the optional header
constexpr uint32_t kSizeOfInitializedData = 8;
constexpr uint32_t kEntryPointField = 16;
constexpr uint32_t kSectionAlignmentField = 32;
constexpr uint32_t kFileAlignmentField = 36;
constexpr uint32_t kSizeOfImage = 56;
constexpr uint32_t kSizeOfHeaders = 60;
constexpr uint32_t kChecksum = 64;
constexpr uint32_t kDirectoryCountField = 92;
constexpr uint32_t kDirectories = 96;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint32_t kSectionHeaderSize = 40;

uint32_t U32(const std::string& b, size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const std::string& b, size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

bool PeImage::Parse(const std::string& file, PeImage* image, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  if (file.size() < 64 || file.compare(0, 2, "MZ") != 0) return fail("no DOS header");
  uint32_t pe = U32(file, 0x3C);
  if (pe > file.size() - kOptionalStart || file.compare(pe, 4, "PE\0\0", 4) != 0)
    return fail("no PE header");
  uint32_t optional = pe + kOptionalStart;
  uint32_t optional_size = U16(file, pe + kOptionalSizeField);
  uint32_t count = U16(file, pe + kSectionCountField);
  uint32_t table = optional + optional_size;
  if (optional_size < kDirectories || optional + optional_size > file.size() ||
      U16(file, optional) != kMagicPe32)
    return fail("not a 32-bit PE optional header");
  uint32_t headers = U32(file, optional + kSizeOfHeaders);
  if (uint64_t(table) + uint64_t(count) * kSectionHeaderSize > headers || headers > file.size())
    return fail("the section table passes the headers");
  PeImage out;
  out.headers_ = file.substr(0, headers);
  out.pe_ = pe;
  out.optional_ = optional;
  out.table_ = table;
  out.section_alignment_ = U32(file, optional + kSectionAlignmentField);
  out.file_alignment_ = U32(file, optional + kFileAlignmentField);
  uint32_t a = out.file_alignment_;
  if (a < 512 || (a & (a - 1)) || out.section_alignment_ < a) return fail("odd alignments");
  for (uint32_t i = 0; i < count; i++) {
    size_t h = table + i * kSectionHeaderSize;
    PeSection s;
    s.name.assign(file, h, 8);
    s.name.resize(std::strlen(s.name.c_str()));
    s.virtual_size = U32(file, h + 8);
    s.virtual_address = U32(file, h + 12);
    uint32_t raw_size = U32(file, h + 16), raw_at = U32(file, h + 20);
    s.characteristics = U32(file, h + 36);
    if (raw_size && (uint64_t(raw_at) + raw_size > file.size() || raw_at < headers))
      return fail("section " + s.name + " passes the end of the file");
    s.raw.assign(file, raw_at, raw_size);
    s.file_offset = raw_at;
    out.sections.push_back(std::move(s));
  }
  *image = std::move(out);
  return true;
}

std::string PeImage::Write() const {
  std::string out = headers_;
  uint32_t code = 0, data = 0, end = section_alignment_;
  out[pe_ + kSectionCountField] = static_cast<char>(sections.size());
  out[pe_ + kSectionCountField + 1] = static_cast<char>(sections.size() >> 8);
  for (size_t i = 0; i < sections.size(); i++) {
    const PeSection& s = sections[i];
    size_t t = table_ + i * kSectionHeaderSize;
    std::string name = s.name;
    name.resize(8, '\0');
    out.replace(t, 8, name);
    PutU32(out, t + 8, s.virtual_size);
    PutU32(out, t + 12, s.virtual_address);
    PutU32(out, t + 16, static_cast<uint32_t>(s.raw.size()));
    PutU32(out, t + 20, s.raw.empty() ? 0 : static_cast<uint32_t>(out.size()));
    PutU32(out, t + 36, s.characteristics);
    if (s.characteristics & kSectionCode) code += static_cast<uint32_t>(s.raw.size());
    else if (s.characteristics & kSectionInitializedData) data += static_cast<uint32_t>(s.raw.size());
    uint32_t top = AlignUp(s.virtual_address + s.virtual_size, section_alignment_);
    if (top > end) end = top;
    // The header was written with the offset the bytes go to: the end so far.
    out += s.raw;
    out.resize(AlignUp(static_cast<uint32_t>(out.size()), file_alignment_), '\0');
  }
  PutU32(out, optional_ + kSizeOfCode, code);
  PutU32(out, optional_ + kSizeOfInitializedData, data);
  PutU32(out, optional_ + kSizeOfImage, end);
  PutU32(out, optional_ + kChecksum, 0);
  return out;
}

PeSection* PeImage::Find(const std::string& name) {
  for (PeSection& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

const PeSection* PeImage::Find(const std::string& name) const {
  return const_cast<PeImage*>(this)->Find(name);
}

const PeSection* PeImage::AtRva(uint32_t rva) const {
  for (const PeSection& s : sections)
    if (rva >= s.virtual_address && rva - s.virtual_address < s.virtual_size) return &s;
  return nullptr;
}

uint32_t PeImage::Directory(int index, uint32_t* size) const {
  if (static_cast<uint32_t>(index) >= U32(headers_, optional_ + kDirectoryCountField)) {
    if (size) *size = 0;
    return 0;
  }
  if (size) *size = U32(headers_, optional_ + kDirectories + 8 * index + 4);
  return U32(headers_, optional_ + kDirectories + 8 * index);
}

void PeImage::SetDirectory(int index, uint32_t rva, uint32_t size) {
  PutU32(headers_, optional_ + kDirectories + 8 * index, rva);
  PutU32(headers_, optional_ + kDirectories + 8 * index + 4, size);
}

uint32_t PeImage::EntryPoint() const { return U32(headers_, optional_ + kEntryPointField); }

std::optional<StubStages> ReadStubStages(const PeImage& image) {
  const PeSection* data = image.Find(kStubStagesSection);
  if (!data || data->raw.size() < kStubStagesWords * 4) return std::nullopt;
  uint32_t w[kStubStagesWords];
  for (int i = 0; i < kStubStagesWords; i++) w[i] = U32(data->raw, 4 * i);
  StubStages s{w[0], w[1], w[2], w[3], w[4], w[5]};
  // A table that does not describe this image is not one.
  const PeSection* text = image.AtRva(s.second_stage_rva);
  if (!text || image.AtRva(s.stream_rva) != data || s.stream_size > s.stream_room ||
      s.second_stage_rva + uint64_t(s.second_stage_size) > text->virtual_address + uint64_t(text->virtual_size) ||
      s.stream_rva + uint64_t(s.stream_room) > data->virtual_address + uint64_t(data->virtual_size))
    return std::nullopt;
  return s;
}

}  // namespace tessel
