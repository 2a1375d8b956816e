// The shipped stub against the plain one it was packed from: the same image
// once the first stage has done its work, and a file the PE model reads and
// writes back unchanged (the builder writes resources through it).
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "package/writer/pe_image.h"

namespace tessel {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class StubStagesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path shipped = TESSEL_STUB_PATH;
    std::filesystem::path plain = shipped.parent_path() / "tessel-stub-plain.exe";
    if (!std::filesystem::is_regular_file(shipped) || !std::filesystem::is_regular_file(plain))
      GTEST_SKIP() << "no stub at " << shipped;
    shipped_file_ = ReadFile(shipped);
    plain_file_ = ReadFile(plain);
    std::string error;
    ASSERT_TRUE(PeImage::Parse(shipped_file_, &shipped_, &error)) << error;
    ASSERT_TRUE(PeImage::Parse(plain_file_, &plain_, &error)) << error;
  }
  std::string shipped_file_, plain_file_;
  PeImage shipped_, plain_;
};

TEST_F(StubStagesTest, TheStreamExpandsToThePlainStubsSecondStage) {
  std::optional<StubStages> s = ReadStubStages(shipped_);
  std::optional<StubStages> p = ReadStubStages(plain_);
  ASSERT_TRUE(s && p);
  EXPECT_EQ(p->stream_size, 0u);
  ASSERT_GT(s->stream_size, 0u);
  // Linked once: the packing step moves no address.
  EXPECT_EQ(s->second_stage_rva, p->second_stage_rva);
  EXPECT_EQ(s->second_stage_size, p->second_stage_size);
  EXPECT_EQ(s->first_stage_size, p->first_stage_size);
  EXPECT_EQ(shipped_.EntryPoint(), plain_.EntryPoint());

  const PeSection* data = shipped_.Find(".data");
  ASSERT_NE(data, nullptr);
  std::string expanded(s->second_stage_size, '\0');
  uLongf n = static_cast<uLongf>(expanded.size());
  const Bytef* stream = reinterpret_cast<const Bytef*>(data->raw.data()) + (s->stream_rva - data->virtual_address);
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&expanded[0]), &n, stream, s->stream_size), Z_OK);
  ASSERT_EQ(n, s->second_stage_size);
  FilterCalls(reinterpret_cast<uint8_t*>(&expanded[0]), s->second_stage_size, -1);
  const PeSection* text = plain_.AtRva(p->second_stage_rva);
  EXPECT_TRUE(expanded == text->raw.substr(p->second_stage_rva - text->virtual_address, n))
      << "the stream does not expand to the linked second stage";

  // Every section but the stored parts is as linked.
  for (const PeSection& section : shipped_.sections) {
    const PeSection* linked = plain_.Find(section.name);
    ASSERT_NE(linked, nullptr) << section.name;
    EXPECT_EQ(section.virtual_address, linked->virtual_address) << section.name;
    EXPECT_EQ(section.virtual_size, linked->virtual_size) << section.name;
    if (section.name != ".rsrc") EXPECT_EQ(section.characteristics, linked->characteristics) << section.name;
    EXPECT_FALSE((section.characteristics & kSectionWrite) && (section.characteristics & kSectionExecute))
        << section.name << " is writable and executable";
  }
  EXPECT_EQ(shipped_.Find(".rsrc")->characteristics, kSectionInitializedData | kSectionRead);
  EXPECT_EQ(shipped_.Directory(kDirectoryImport), plain_.Directory(kDirectoryImport));
  EXPECT_EQ(shipped_.Find(".rsrc")->raw, plain_.Find(".rsrc")->raw);
}

TEST_F(StubStagesTest, ThePeModelWritesTheStubBackByteForByte) {
  EXPECT_TRUE(shipped_.Write() == shipped_file_);
  // Bytes changed in one section land there and nowhere else.
  PeImage edited = shipped_;
  PeSection* rsrc = edited.Find(".rsrc");
  ASSERT_NE(rsrc, nullptr);
  rsrc->raw[0] ^= 1;
  std::string out = edited.Write();
  ASSERT_EQ(out.size(), shipped_file_.size());
  size_t differs = 0;
  for (size_t i = 0; i < out.size(); i++)
    if (out[i] != shipped_file_[i]) differs = differs ? differs : i + 1;
  EXPECT_EQ(differs - 1, shipped_.Find(".rsrc")->file_offset);
}

std::string Call(uint32_t displacement) {
  std::string b = "\xE8";
  for (int i = 0; i < 4; i++) b += static_cast<char>(displacement >> (8 * i));
  return b;
}

TEST(FilterCalls, UndoesItselfOnAnyBytes) {
  // Calls at the very end, calls whose displacement holds E8, and bytes that
  // are no code at all; displacements at the near range's ends, just past
  // them, and ones that read reversed as a near call.
  std::vector<std::string> cases = {std::string("\xE8\x01\x02\x03\x04\x90\xE8\xE8\xE8\xE8\xE8\xE8", 12),
                                    std::string(5, '\xE8'), std::string(4, '\xE8'), ""};
  std::string edges;
  for (uint32_t d : {0u, 1u, 0xFFFFFFFFu, 0x1FFFFu, 0x20000u, 0xFFFE0000u, 0xFFFDFFFFu, 0x1FFFAu, 0xFFFDFFFBu,
                     0x01000000u, 0xFEFFFFFFu, 0x00FFFFFFu, 0x12345678u, 0x80000000u, 0x7FFFFFFFu}) {
    edges += Call(d);
    cases.push_back(Call(d));
    cases.push_back("\x90" + Call(d) + "\x90");
  }
  cases.push_back(edges);
  std::string noise;
  for (int i = 0; i < 4096; i++) noise += static_cast<char>((i * 2654435761u) >> 13);
  cases.push_back(noise);
  for (const std::string& c : cases) {
    std::string b = c;
    uint8_t* p = reinterpret_cast<uint8_t*>(&b[0]);
    FilterCalls(p, static_cast<uint32_t>(b.size()), +1);
    FilterCalls(p, static_cast<uint32_t>(b.size()), -1);
    EXPECT_TRUE(b == c);
  }
}

TEST(FilterCalls, StoresNearTargetsFromTheStartHighByteFirst) {
  struct Case {
    std::string bytes, stored;
  } cases[] = {
      // Two calls of one target store the same four bytes.
      {Call(0x0B) + "\x90" + Call(0x05), std::string("\xE8\x00\x00\x00\x10\x90\xE8\x00\x00\x00\x10", 11)},
      // A target before the stage (the first stage's code).
      {"\x90" + Call(0xFFFFFF00), std::string("\x90\xE8\xFF\xFF\xFF\x06", 6)},
      // Far displacements keep their bytes; one that reads reversed as a
      // near call is reversed.
      {Call(0x12345678), Call(0x12345678)},
      {Call(0x20001), Call(0x20001)},
      {Call(0x20000), Call(0x00000200)},
      {Call(0x01000000), Call(0x00000001)},
  };
  for (const Case& c : cases) {
    std::string b = c.bytes;
    FilterCalls(reinterpret_cast<uint8_t*>(&b[0]), static_cast<uint32_t>(b.size()), +1);
    EXPECT_TRUE(b == c.stored) << testing::PrintToString(c.bytes);
  }
}

TEST(PeImage, RefusesWhatIsNotAnImage) {
  const char* cases[][2] = {
      {"", "no DOS header"},
      {"MZ                                                              ", "no PE header"},
  };
  for (auto& c : cases) {
    PeImage image;
    std::string error;
    EXPECT_FALSE(PeImage::Parse(c[0], &image, &error));
    EXPECT_EQ(error, c[1]);
  }
}

}  // namespace
}  // namespace tessel
