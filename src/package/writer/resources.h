// The package's Windows resources, written by the builder into the stub's
// resource section: the application manifest, the icon group with its images,
// the version resource, and the uninstall entry's texts. Host only.
//
// An .ico file is a 6-byte directory (0, 1, count) and count 16-byte entries
// (width, height, colours, 0, planes, bits, u32 size, u32 offset); each image
// is a DIB (a 40-byte BITMAPINFOHEADER on) or a PNG. In resources each image
// becomes an RT_ICON of its own and the directory an RT_GROUP_ICON whose
// 14-byte entries end in the image's resource id instead of its offset.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tessel::writer {

constexpr uint16_t kRtIcon = 3;
constexpr uint16_t kRtRcData = 10;
constexpr uint16_t kRtGroupIcon = 14;
constexpr uint16_t kRtVersion = 16;
constexpr uint16_t kRtManifest = 24;
constexpr uint16_t kResourceLanguage = 0x0409;  // what windres gives the stub's own
// The resource id of the manifest, of the icon group, and of the entry texts.
constexpr uint16_t kOwnResourceId = 1;

struct IconImage {
  uint8_t width = 0, height = 0, colours = 0;  // 0 width or height means 256
  uint16_t planes = 0, bits = 0;
  std::string data;  // the DIB or the PNG
  bool png = false;
};

// The images of an .ico file; false with what is wrong (count, sizes,
// offsets beyond the file, an image that is neither a DIB nor a PNG).
bool ParseIco(const std::string& file, std::vector<IconImage>* images, std::string* error);
// The .ico file of `images`, images in order after the directory.
std::string IcoFile(const std::vector<IconImage>& images);

struct Resource {
  uint16_t type = 0, id = 0, language = kResourceLanguage;
  std::string data;
  uint32_t offset = 0;  // where ResourceSection put the data in the section
};

// The resource section for `resources` at `rva`: the directory tree (types,
// ids, languages, each level in ascending order) and the data, each item on
// an 8-byte step. No time stamp, so equal input gives equal bytes. Sorts
// `resources` and sets each one's offset.
std::string ResourceSection(std::vector<Resource>* resources, uint32_t rva);
// The resources of a section read back (ids only; named entries are
// skipped); false with what is wrong.
bool ReadResourceSection(const std::string& section, uint32_t rva, std::vector<Resource>* out,
                         std::string* error);
const Resource* FindResource(const std::vector<Resource>& resources, uint16_t type, uint16_t id);

// The icon group and its images as resources, the images numbered from 1.
void AddIcon(const std::vector<IconImage>& images, std::vector<Resource>* out);
// The images of the icon group `id` in `resources`; false when it is missing
// or names an image that is not there.
bool IconOf(const std::vector<Resource>& resources, uint16_t id, std::vector<IconImage>* images);

// The version resource. Texts are UTF-8; an empty one is left out.
struct VersionInfo {
  uint16_t version[4] = {0, 0, 0, 0};
  std::string version_text;  // as written, "2.1"; FileVersion and ProductVersion
  std::string product, company, description, copyright, original_filename;
};
std::string VersionResource(const VersionInfo& info);
// The string table of a version resource, as (key, UTF-8 value) pairs, and
// the fixed file version; false when it is not one.
bool ReadVersionResource(const std::string& data, std::vector<std::pair<std::string, std::string>>* strings,
                         uint16_t version[4]);

}  // namespace tessel::writer
