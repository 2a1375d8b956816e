// The packages of tests/wine/test_workers.sh, made with the package writer:
// tables `tessel build` refuses (the same path twice) and damaged packages.
//
//   tessel-worker-fixtures STUB OUTDIR
//
// writes into OUTDIR, each installing into C:\Tessel Workers\:
//   files.exe    2,000 small files in 40 folders three deep, two big files
//                side by side (each written by a second worker while it is
//                inflated, both at once), two of 6 MiB (their CRCs read in
//                pieces by the free workers on the uninstall), a path given twice in other cases
//                and once more, "dir" (the test puts a folder there) and
//                "locked.txt" (held open)
//   corrupt.exe  some small files around a big one with a byte of its block
//                changed
//   cut.exe      the same package cut inside the big file's block
//   clash.exe    a file "tool", then "tool\inner.txt", which needs a folder
//                of that name
#include <cstdio>
#include <string>
#include <vector>

#include "package/writer.h"
#include "support/fixture_program.h"
#include "support/recipes.h"

namespace tessel {
namespace {

using testing::File;

PackageSpec Recipe(std::vector<PackageFile> files) {
  PackageSpec s;
  s.integrity_flag = 0;
  s.title = "Tessel Workers";
  s.app_name_flag = 1;
  s.app_name = "TesselWorkers";
  s.default_folder_flag = 1;
  s.default_folder = "C:\\Tessel Workers\\";
  s.files = std::move(files);
  return s;
}

std::vector<PackageFile> SmallFiles(int n, int folders) {
  std::vector<PackageFile> files;
  for (int i = 0; i < n; ++i) {
    const int f = i % folders;
    files.push_back(File("d" + std::to_string(f % 4) + "\\e" + std::to_string(f / 4 % 5) + "\\f" +
                             std::to_string(f / 20) + "\\file" + std::to_string(i) + ".txt",
                         testing::SampleText(1000 + (i * 37) % 3000, i)));
  }
  return files;
}

const std::string& Big() {
  static const std::string big = testing::SampleBytes(3 << 20, 7);
  return big;
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) {
  using namespace tessel;
  std::string stub, out;
  if (!ReadFixtureArguments(argc, argv, &stub, &out)) return 2;

  std::vector<PackageFile> files = SmallFiles(2000, 40);
  files.insert(files.begin() + 500, File("bin\\big.bin", Big()));
  files.insert(files.begin() + 501, File("bin\\big.txt", testing::SampleText(5 << 19, 8)));
  files.insert(files.begin() + 502, File("bin\\huge1.bin", testing::SampleBytes(6 << 20, 9)));
  files.insert(files.begin() + 503, File("bin\\huge2.bin", testing::SampleBytes((6 << 20) + 77, 10)));
  files.insert(files.begin() + 10, File("same.txt", "the first of three"));
  files.insert(files.begin() + 12, File("SAME.TXT", "the second of three, longer"));
  files.insert(files.begin() + 900, File("Same.txt", "the third"));
  files.insert(files.begin() + 20, File("dir", "a folder is where this goes"));
  files.insert(files.begin() + 30, File("locked.txt", "held open by another program"));

  std::vector<PackageFile> around = SmallFiles(200, 10);
  around.insert(around.begin() + 100, File("bin\\big.bin", Big()));

  std::string package, error;
  bool ok = WritePackage(Recipe(files), stub, &package, &error) && WriteFixture(out + "files.exe", package);
  ok = ok && WritePackage(Recipe(around), stub, &package, &error);
  if (ok) {
    const std::string block = EncodeBlock(Big());
    const size_t at = package.find(block);
    ok = at != std::string::npos && WriteFixture(out + "cut.exe", package.substr(0, at + block.size() / 2));
    package[at + block.size() / 2] ^= 0x55;
    ok = ok && WriteFixture(out + "corrupt.exe", package);
  }
  ok = ok && WritePackage(Recipe({File("a.txt", "a"), File("tool", "a file"), File("b.txt", "b"),
                                  File("tool\\inner.txt", "inner"), File("c.txt", "c")}),
                          stub, &package, &error) &&
       WriteFixture(out + "clash.exe", package);
  if (!ok) std::fprintf(stderr, "cannot make the fixtures: %s\n", error.c_str());
  return ok ? 0 : 1;
}
