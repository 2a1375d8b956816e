// The shipped stub's resources written for a package: what goes in for each
// identity and scope, where the entry texts land, the room an icon has, and
// `tessel inspect`'s view of it all. (tests/wine/test_identity.sh reads the
// same with Windows' own functions.)
#include "package/writer/stub_resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "identity_dump.h"
#include "package/layout.h"
#include "package/scrambler.h"
#include "package/writer/pe_image.h"
#include "test_support.h"

namespace tessel::writer {
namespace {

class StubResources : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(TESSEL_STUB_PATH, std::ios::binary);
    if (!in) GTEST_SKIP() << "no stub at " << TESSEL_STUB_PATH;
    std::ostringstream s;
    s << in.rdbuf();
    stub_ = s.str();
  }

  std::vector<Resource> Written(const PackageIdentity& id, uint8_t scope, uint16_t* texts = nullptr,
                                std::string* image = nullptr) {
    std::string out, error;
    uint16_t ignored;
    EXPECT_TRUE(WriteStubResources(stub_, id, scope, &out, texts ? texts : &ignored, &error)) << error;
    std::vector<Resource> resources;
    EXPECT_TRUE(ReadFileResources(out, &resources, &error)) << error;
    if (image) *image = out;
    return resources;
  }

  static PackageIdentity Acme() {
    PackageIdentity id;
    id.version[0] = 2;
    id.version[1] = 1;
    id.version_text = "2.1";
    id.product = "Acme Tool";
    id.company = "Acme Ltd";
    id.original_filename = "acme-setup.exe";
    id.full_entry = true;
    id.display_version = "2.1";
    id.publisher = "Acme Ltd";
    return id;
  }

  std::string stub_;
};

TEST_F(StubResources, EachPackageGetsItsManifestLevelIconAndVersion) {
  std::vector<Resource> own;
  std::string error;
  ASSERT_TRUE(ReadFileResources(stub_, &own, &error)) << error;
  std::vector<IconImage> default_icon;
  ASSERT_TRUE(IconOf(own, kOwnResourceId, &default_icon));
  EXPECT_EQ(default_icon.size(), 2u);  // 16 and 32 pixels

  // Without an identity: the stub's icon, the title's version, no texts.
  PackageIdentity plain;
  plain.description = plain.product = "Plain";
  uint16_t texts = 1;
  std::vector<Resource> r = Written(plain, 0, &texts);
  EXPECT_EQ(texts, 0);
  EXPECT_FALSE(FindResource(r, kRtRcData, kOwnResourceId));
  std::vector<IconImage> icon;
  ASSERT_TRUE(IconOf(r, kOwnResourceId, &icon));
  ASSERT_EQ(icon.size(), default_icon.size());
  EXPECT_EQ(icon[1].data, default_icon[1].data);
  const Resource* manifest = FindResource(r, kRtManifest, kOwnResourceId);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->data, FindResource(own, kRtManifest, kOwnResourceId)->data);

  // Per user: asInvoker, and nothing else of the manifest changes.
  r = Written(plain, kScopeUser);
  std::string invoker = FindResource(own, kRtManifest, kOwnResourceId)->data;
  invoker.replace(invoker.find(kAdministratorLevel), std::string(kAdministratorLevel).size(), kInvokerLevel);
  EXPECT_EQ(FindResource(r, kRtManifest, kOwnResourceId)->data, invoker);

  // The package's own icon, a PNG image among its images, in place of the stub's.
  PackageIdentity id = Acme();
  IconImage png{0, 0, 0, 1, 32, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(900, 'p'), true};
  std::vector<IconImage> images = {default_icon[0], png};
  id.icon = IcoFile(images);
  std::string image;
  r = Written(id, 0, &texts, &image);
  ASSERT_TRUE(IconOf(r, kOwnResourceId, &icon));
  ASSERT_EQ(icon.size(), 2u);
  EXPECT_TRUE(icon[1].png);
  EXPECT_EQ(icon[1].data, png.data);
  std::vector<std::pair<std::string, std::string>> strings;
  uint16_t numbers[4];
  ASSERT_TRUE(ReadVersionResource(FindResource(r, kRtVersion, kOwnResourceId)->data, &strings, numbers));
  EXPECT_EQ(numbers[0], 2);
  EXPECT_EQ(numbers[1], 1);
  EXPECT_NE(std::find(strings.begin(), strings.end(), std::make_pair(std::string("OriginalFilename"),
                                                                      std::string("acme-setup.exe"))),
            strings.end());

  // The header word's offset is where the texts are in the file.
  ASSERT_NE(texts, 0);
  MemoryStream file(image);
  ASSERT_TRUE(file.Seek(texts));
  EXPECT_EQ(ReadScrambledString(file), "2.1");
  EXPECT_EQ(ReadScrambledString(file), "Acme Ltd");

  // The image stays a PE image the model reads, ending below the payload offset.
  PeImage pe;
  ASSERT_TRUE(PeImage::Parse(image, &pe, &error)) << error;
  EXPECT_LE(image.size(), static_cast<size_t>(kPayloadOffset));
  EXPECT_EQ(pe.sections.back().name, ".rsrc");
}

TEST_F(StubResources, AnIconThatDoesNotFitNamesTheRoomAndWhatItNeeds) {
  PackageIdentity id = Acme();
  IconImage huge{0, 0, 0, 1, 32, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(30000, 'p'), true};
  id.icon = IcoFile({huge});
  std::string out, error;
  uint16_t texts;
  EXPECT_FALSE(WriteStubResources(stub_, id, 0, &out, &texts, &error));
  EXPECT_NE(error.find("do not fit"), std::string::npos) << error;
  // Both numbers, the need above the room and at least the icon's bytes.
  long need = 0, room = 0;
  const size_t at = error.find("need ");
  ASSERT_NE(at, std::string::npos) << error;
  ASSERT_EQ(std::sscanf(error.c_str() + at, "need %ld bytes, the stub has %ld", &need, &room), 2) << error;
  EXPECT_GT(need, room);
  EXPECT_GE(need, static_cast<long>(huge.data.size()));
  EXPECT_GT(room, 8192);  // the room the two-stage stub leaves

  id.icon = "not an icon";
  EXPECT_FALSE(WriteStubResources(stub_, id, 0, &out, &texts, &error));
  EXPECT_NE(error.find("not an icon"), std::string::npos) << error;
}

TEST_F(StubResources, InspectShowsTheIdentity) {
  std::string image;
  uint16_t texts;
  Written(Acme(), kScopeUser, &texts, &image);
  image[kScopeOffset] = static_cast<char>(kScopeUser);
  image[kEntryTextsOffset] = static_cast<char>(texts & 0xFF);
  image[kEntryTextsOffset + 1] = static_cast<char>(texts >> 8);
  MemoryStream file(image);
  Value doc = Value::Object();
  DumpIdentity(file, &doc);
  const std::string text = RenderText(doc);
  for (const char* line : {"scope: \"user\"", "level: \"asInvoker\"", "numbers: \"2.1.0.0\"", "ProductName: \"Acme Tool\"",
                           "{size: \"16x16\", bits: 4, format: \"bitmap\", bytes: 296}",
                           "DisplayVersion: \"2.1\", Publisher: \"Acme Ltd\""})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(RenderJson(doc).find("\"CompanyName\": \"Acme Ltd\""), std::string::npos) << RenderJson(doc);

  // A stand-in stub has no resources: no identity at all.
  MemoryStream fake(testing::FakeStub());
  Value none = Value::Object();
  DumpIdentity(fake, &none);
  EXPECT_FALSE(none.Find("identity"));
}

}  // namespace
}  // namespace tessel::writer
