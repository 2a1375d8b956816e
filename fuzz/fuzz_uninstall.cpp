// The uninstall run on a fuzzed uninstaller: the embedded file list and the
// install tail from the autorun record on, after a fixed settings block, on a
// machine where the install's files lie in the own folder.
// Input: the uninstaller's bytes from the settings end on.
#include "fuzz_support.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Machine machine;
  static const PackageSpec recipe = fuzz::UninstallSpec();
  static const std::string prefix = [] {
    std::string image;
    WriteUninstallerImage(recipe, fuzz::FakeStub(), &image, nullptr);
    return image.substr(0, static_cast<size_t>(fuzz::SettingsEnd(image)));
  }();
  SimPlatform& sim = machine.sim();
  for (const PackageFile& f : recipe.files) sim.files().PutFile(fuzz::kUninstallFolder + f.relative_path, f.data);
  sim.files().PutFile(fuzz::kUninstallFolder + "settings.ini", "ini");
  App& app = machine.Start(prefix + fuzz::Input(data, size), {"/u"}, fuzz::kUninstallFolder + "uninstall.exe");
  app.OnClick(Control::kUninstallButton);
  return 0;
}
