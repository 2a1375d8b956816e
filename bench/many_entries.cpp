// Writes a package with COUNT small entries, in folders of 1,000, for the
// memory bench of `tessel inspect` (bench/inspect_memory.sh): a file table
// of a million lines is a few MB stored, and nothing the dump holds may grow
// with it.
//   tessel-bench-many-entries OUT COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "package/writer.h"
#include "support/recipes.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT COUNT\n", argv[0]);
    return 2;
  }
  long count = std::strtol(argv[2], nullptr, 10);
  tessel::PackageSpec recipe = tessel::testing::EveryRecordRecipe();
  recipe.files.clear();
  recipe.files.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    // Most are empty with no block at all (as the runtime takes an entry of
    // block length 0); every tenth holds a little, so --verify inflates too.
    std::string data = i % 10 == 0 ? "entry " + std::to_string(i) + "\r\n" : std::string();
    tessel::PackageFile f =
        tessel::testing::File("data\\d" + std::to_string(i / 1000) + "\\f" + std::to_string(i % 1000) + ".txt", data);
    if (data.empty()) f.block = std::string();
    recipe.files.push_back(f);
  }
  std::string error;
  if (!tessel::WritePackageFile(recipe, tessel::testing::FakeStub(), argv[1], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
