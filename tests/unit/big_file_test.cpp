// Files of 2 GiB to 4 GiB - 1 byte: the runtime writes a size as a signed
// 32-bit decimal, so the package must hold that form for an unchanged file to
// be skipped on re-install and deleted on uninstall. Sparse files stand in for
// the big ones, so neither the host nor the simulated disk fills up.
#include <gtest/gtest.h>

#include <filesystem>

#include "manifest.h"
#include "package/layout.h"
#include "package/writer.h"
#include "package_dump.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tessel {
namespace {

using testing::HostFileBytes;
using testing::PutHostFile;
using testing::TempDir;

constexpr const char* kFolder = "C:\\Big\\";

void SparseFile(const fs::path& path, uint64_t size) {
  PutHostFile(path, "");
  fs::resize_file(path, size);
}

TEST(BigFiles, AnUnchangedBigFileIsSkippedAndThenDeleted) {
  // One size: each takes seconds of compressing and CRC reading.
  const struct {
    uint64_t size;
    const char* size_text;
  } c = {uint64_t{3} << 30, "-1073741824"};
  {
    TempDir dir;
    SparseFile(dir / "big.bin", c.size);
    PackageSpec recipe;
    recipe.integrity_flag = 0;
    PackageFile f;
    f.relative_path = "big.bin";
    f.source_path = (dir / "big.bin").string();
    recipe.files.push_back(f);
    std::string error;
    ASSERT_TRUE(WritePackageFile(recipe, testing::FakeStub(), (dir / "big.exe").string(), &error)) << error;
    const std::string package = HostFileBytes(dir / "big.exe");
    {
      // inspect tells the text and the bytes it stands for.
      MemoryStream stream(package);
      Value doc = DumpPackage(stream, DumpOptions{});
      const Value* files = doc.Find("files");
      ASSERT_TRUE(files && files->Size() == 1) << RenderText(doc);
      EXPECT_EQ((*files)[0].Find("size")->AsString(), c.size_text);
      EXPECT_EQ((*files)[0].Find("size_bytes")->AsInt(), static_cast<int64_t>(c.size));
    }

    testing::Machine m{testing::SimMachine::OnHost()};  // a sparse file of 4 GB behind the machine
    // The file as an earlier install left it, unchanged.
    m.files().PutFile(std::string(kFolder) + "big.bin", "");
    fs::resize_file(m.files().HostPath(std::string(kFolder) + "big.bin"), c.size);
    App& app = m.InstallInto(package, kFolder);
    ASSERT_FALSE(app.Ended());
    const std::string log = m.ui().LogText();
    EXPECT_NE(log.find(std::string(kFolder) + "big.bin crc is same with the install app included,skip extract"),
              std::string::npos)
        << log;
    ASSERT_EQ(app.file_table.count, 0);  // released by the uninstaller step
    std::string list = m.Contents(std::string(kFolder) + "uninstall.exe");
    EXPECT_NE(list.find(std::string("big.bin|") + c.size_text + "|"), std::string::npos);

    m.Start(list, {"/u"}, std::string(kFolder) + "uninstall.exe");
    m.ui().RunMessageLoop(m.app());
    EXPECT_NE(m.ui().LogText().find(std::string(kFolder) + "big.bin crc same ,deleted"), std::string::npos)
        << m.ui().LogText();
    EXPECT_FALSE(m.files().FileExists(std::string(kFolder) + "big.bin"));
  }
}

// What the builder says of a file of 4 GiB or more, and of a manifest folder
// that holds one: an error naming it, no package.
TEST(BigFiles, FourGiBAndMoreIsAClearError) {
  TempDir dir;
  SparseFile(dir / "p/huge.bin", uint64_t{1} << 32);
  PutHostFile(dir / "m.toml", "[install]\nfolder = 'C:\\Big\\'\n[files]\nsource = \"p\"\n");
  try {
    LoadManifest((dir / "m.toml").string());
    ADD_FAILURE() << "a 4 GiB file was accepted";
  } catch (const ManifestError& e) {
    EXPECT_NE(std::string(e.what()).find("huge.bin: more than 4294967295 bytes"), std::string::npos) << e.what();
  }
  PackageSpec recipe;
  PackageFile f;
  f.relative_path = "huge.bin";
  f.source_path = (dir / "p/huge.bin").string();
  recipe.files.push_back(f);
  std::string error;
  EXPECT_FALSE(WritePackageFile(recipe, testing::FakeStub(), (dir / "huge.exe").string(), &error));
  EXPECT_NE(error.find("more than 4294967295 bytes"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir / "huge.exe"));
}

}  // namespace
}  // namespace tessel
