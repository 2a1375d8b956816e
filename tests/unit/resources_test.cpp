// The builder's resources: the .ico reader and its refusals, the resource
// section's tree and the version resource, each read back. (The Wine tests
// read them with Windows' own functions.)
#include "package/writer/resources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tessel::writer {
namespace {

// A 40-byte DIB header of an icon image of `n` pixels, then `extra` bytes.
std::string Dib(int n, size_t extra) {
  // The string starts as zeros, so setting the low byte of each little-endian field is enough as
  // long as 2 * n stays below 256. An icon's header gives twice the image's height because the
  // mask rows follow the colour rows: 32 for a 16-pixel image.
  std::string d(40 + extra, '\0');
  d[0] = 40;
  d[4] = static_cast<char>(n);
  d[8] = static_cast<char>(2 * n);
  d[12] = 1;
  d[14] = 4;
  return d;
}
// The length 8 takes the signature without the literal's closing zero, so Png(300) is 8 + 300 =
// 308 bytes.
std::string Png(size_t extra) { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(extra, 'p'); }

// The big image has width and height 0 because a directory entry keeps each in one byte, where 256
// is written as 0.
std::vector<IconImage> SampleImages() {
  IconImage small{16, 16, 16, 1, 4, Dib(16, 256), false};
  IconImage big{0, 0, 0, 1, 32, Png(300), true};
  return {small, big};
}

// Writes the low byte first, as .ico fields are stored. The string must already hold four bytes
// from `at` on.
void Set32(std::string* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(Ico, ReadsBitmapAndPngImages) {
  std::vector<IconImage> images;
  std::string error;
  ASSERT_TRUE(ParseIco(IcoFile(SampleImages()), &images, &error)) << error;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_FALSE(images[0].png);
  EXPECT_EQ(images[0].width, 16);
  EXPECT_EQ(images[0].bits, 4);
  EXPECT_EQ(images[0].data, SampleImages()[0].data);
  EXPECT_TRUE(images[1].png);  // the 256-pixel one, as icon makers store it
  EXPECT_EQ(images[1].width, 0);
  EXPECT_EQ(images[1].data.size(), 308u);
}

TEST(Ico, MalformedFilesSayWhatIsWrong) {
  // Each broken file starts as a copy of this one and differs in one respect, so the message can
  // be tied to that change. Directory entries start at byte 6 and take 16 bytes each, with the
  // size at +8 and the offset at +12.
  const std::string good = IcoFile(SampleImages());
  struct Case {
    const char* name;
    std::string file;
    const char* message;
  };
  std::string no_type = good;
  no_type[2] = 2;  // a cursor
  std::string no_images = good.substr(0, 6);
  no_images[4] = 0;
  std::string many = good;
  // Fifty entries would need 6 + 50 * 16 = 806 bytes, more than the file has.
  many[4] = 50;
  std::string empty_image = good;
  Set32(&empty_image, 6 + 8, 0);
  std::string in_directory = good;
  Set32(&in_directory, 6 + 12, 10);
  std::string beyond = good;
  Set32(&beyond, 6 + 16 + 8, 100000);
  std::string far_offset = good;
  // Added in 32 bits, this offset and the image's 296 bytes would wrap round to 280, which is
  // inside the file. The bounds check must not be fooled by that.
  Set32(&far_offset, 6 + 12, 0xFFFFFFF0u);
  std::string no_header = good;
  no_header[38] = 12;  // the first image's header size: an old OS/2 header
  const Case kCases[] = {
      {"short", good.substr(0, 5), "5 bytes, less than its 6-byte header"},
      {"type", no_type, "type 1"},
      {"count 0", no_images, "no image (count 0)"},
      {"count beyond", many, "says 50 images, but its"},
      {"directory cut", good.substr(0, 20), "says 2 images, but its 20 bytes hold the directory of 0 at most"},
      {"size 0", empty_image, "image 1 of 2: size 0"},
      {"offset in directory", in_directory, "image 1 of 2: offset 10 lies in the icon's directory"},
      {"size beyond", beyond, "image 2 of 2: 100000 bytes at offset"},
      {"offset beyond", far_offset, "reach beyond the file's"},
      {"not an image", no_header, "image 1 of 2: neither a PNG nor a bitmap"},
  };
  for (const Case& c : kCases) {
    std::vector<IconImage> images;
    std::string error;
    EXPECT_FALSE(ParseIco(c.file, &images, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

TEST(ResourceSection, TreeReadsBackSortedAndTheSameEveryTime) {
  std::vector<Resource> in = {{kRtVersion, 1, kResourceLanguage, "version"},
                              {kRtManifest, 1, kResourceLanguage, "<assembly/>"},
                              {kRtRcData, 1, kResourceLanguage, std::string("\x02xy\x01z", 5)}};
  AddIcon(SampleImages(), &in);
  const uint32_t rva = 0x11000;
  // ResourceSection writes each resource's offset through the pointer, so both runs get their own
  // copy of `in` and start from the same input.
  std::vector<Resource> copy = in;
  std::string section = ResourceSection(&copy, rva);
  std::vector<Resource> again = in;
  EXPECT_EQ(ResourceSection(&again, rva), section);
  EXPECT_EQ(section.size() % 8, 0u);

  std::vector<Resource> out;
  std::string error;
  ASSERT_TRUE(ReadResourceSection(section, rva, &out, &error)) << error;
  ASSERT_EQ(out.size(), in.size());
  // The strict comparison also rules out a type and id that come back twice.
  for (size_t i = 1; i < out.size(); ++i)
    EXPECT_LT(std::make_pair(out[i - 1].type, out[i - 1].id), std::make_pair(out[i].type, out[i].id));
  for (const Resource& r : copy) {
    const Resource* found = FindResource(out, r.type, r.id);
    ASSERT_TRUE(found) << r.type << "/" << r.id;
    EXPECT_EQ(found->data, r.data);
    EXPECT_EQ(found->language, kResourceLanguage);
    EXPECT_EQ(section.substr(r.offset, r.data.size()), r.data);  // where the header word points
  }
  std::vector<IconImage> icon;
  ASSERT_TRUE(IconOf(out, kOwnResourceId, &icon));
  ASSERT_EQ(icon.size(), 2u);
  EXPECT_EQ(icon[1].data, SampleImages()[1].data);
  EXPECT_TRUE(icon[1].png);
}

TEST(ResourceSection, ReaderRefusesWhatLeavesTheSection) {
  std::vector<Resource> in = {{kRtManifest, 1, kResourceLanguage, "<assembly/>"}};
  const uint32_t rva = 0x11000;
  std::string section = ResourceSection(&in, rva);
  std::vector<Resource> out;
  std::string error;
  for (size_t cut = 0; cut < section.size(); ++cut) {
    // Every cut that loses part of the tree or the data is refused, never read past.
    bool ok = ReadResourceSection(section.substr(0, cut), rva, &out, &error);
    // A cut after the last data byte loses only what pads the section, so the result is left open
    // there.
    if (cut < in[0].offset + in[0].data.size()) EXPECT_FALSE(ok) << cut;
  }
  // The tree stores the data's address in the image, not its place in the section. Built for
  // 0x11000 and read as if loaded at 0x11100, the manifest's address falls below the section's
  // start.
  EXPECT_FALSE(ReadResourceSection(section, rva + 0x100, &out, &error));  // data before the section
  EXPECT_NE(error.find("outside the section"), std::string::npos) << error;
}

TEST(VersionResource, StringsAndNumbersReadBack) {
  VersionInfo info;
  const uint16_t v[4] = {2, 1, 0, 7};
  std::memcpy(info.version, v, sizeof v);
  info.version_text = "2.1.0.7";
  info.product = "Acme Tool";
  info.company = "Acme Ltd";
  info.description = "Acme Tool Setup";
  // The characters take two, three and four bytes in UTF-8, and the last needs a surrogate pair in
  // UTF-16.
  info.copyright = "\xC2\xA9 2026 Acme \xE2\x84\xA2 \xF0\x9F\x98\x80";  // beyond Latin-1 and the BMP
  info.original_filename = "acme-setup.exe";
  std::string data = VersionResource(info);
  EXPECT_EQ(data.size() % 2, 0u);
  // The first 16-bit word of a version resource is its whole length in bytes, low byte first.
  EXPECT_EQ(static_cast<uint8_t>(data[0]) | static_cast<uint8_t>(data[1]) << 8, data.size());
  std::vector<std::pair<std::string, std::string>> strings;
  uint16_t read[4];
  ASSERT_TRUE(ReadVersionResource(data, &strings, read));
  EXPECT_EQ(std::vector<uint16_t>(read, read + 4), std::vector<uint16_t>(v, v + 4));
  // The order counts here as well as the texts, and version_text is expected under both
  // FileVersion and ProductVersion.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"CompanyName", "Acme Ltd"},         {"FileDescription", "Acme Tool Setup"},
      {"FileVersion", "2.1.0.7"},          {"LegalCopyright", info.copyright},
      {"OriginalFilename", "acme-setup.exe"}, {"ProductName", "Acme Tool"},
      {"ProductVersion", "2.1.0.7"}};
  EXPECT_EQ(strings, expected);

  VersionInfo bare;  // empty texts are left out
  bare.description = "Setup";
  // `strings` still holds the seven pairs read above, so the comparison also shows that the reader
  // replaces the list instead of adding to it.
  ASSERT_TRUE(ReadVersionResource(VersionResource(bare), &strings, read));
  EXPECT_EQ(strings, (std::vector<std::pair<std::string, std::string>>{{"FileDescription", "Setup"}}));
}

}  // namespace
}  // namespace tessel::writer
