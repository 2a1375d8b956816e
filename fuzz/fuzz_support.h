// What the fuzz targets and the seed generator share beyond the test support
// (tests/support: the simulated machine, the recipes): how an input becomes a
// package, and the fixed parts around the fuzzed bytes.
#pragma once
#include <cstdint>
#include <string>

#include "app/load_package.h"
#include "package/layout.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"
#include "run/app.h"
#include "support/recipes.h"
#include "support/sim_machine.h"

namespace tessel {
namespace fuzz {

// The header block: offsets 28 to 41.
constexpr size_t kHeaderBytes = 14;

inline std::string Input(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The first 14 bytes of `parts` are the header block, the rest is the payload:
// a package whose stub part is zeros behind "MZ". Fuzzing only what the
// readers read keeps the inputs small.
inline std::string PackageFromParts(const std::string& parts) {
  std::string package(static_cast<size_t>(kPayloadOffset), '\0');
  package[0] = 'M';
  package[1] = 'Z';
  package.replace(kUnpackedSizeOffset, kHeaderBytes, parts.substr(0, kHeaderBytes));
  if (parts.size() > kHeaderBytes) package += parts.substr(kHeaderBytes);
  return package;
}

// The reverse, for seeds made from whole packages.
inline std::string PartsFromPackage(const std::string& package) {
  return package.substr(kUnpackedSizeOffset, kHeaderBytes) + package.substr(static_cast<size_t>(kPayloadOffset));
}

using testing::FakeStub;
using testing::File;

// A simulated Windows, made for each input: on a disk in memory that costs
// little, and a run that frees all it made gives libFuzzer's leak check no
// cause to run it twice.
using Machine = testing::SimMachine;

// The uninstaller target's package: its settings block starts every fuzzed
// uninstaller, and its files lie in the own folder as the install left them.
const std::string kUninstallFolder = "C:\\Program Files\\Acme\\";
inline PackageSpec UninstallSpec() { return testing::EveryRecordRecipe(); }

// The settings end of an uninstaller image (where the embedded list starts).
inline int64_t SettingsEnd(const std::string& image) {
  Machine m;
  return m.Start(image, {}, kUninstallFolder + "uninstall.exe").settings.settings_end;
}

}  // namespace fuzz
}  // namespace tessel
