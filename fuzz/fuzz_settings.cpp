// Start-up on a fuzzed package: the header block, the settings block with its
// scrambled strings and licence block, the integrity check and the install
// folder; then, by the switch, the run a user would start next: "/c" the
// install run into a fresh folder, "/v" the View command and every listed
// file shown, "/u" the uninstall run of an uninstaller.
// Input: one byte choosing the switch, then the header block and the payload.
#include "fuzz_support.h"

using namespace tessel;

namespace {
constexpr int kShownAtMost = 64;  // keeps one input's run short
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Machine machine;
  static const char* const kSwitches[] = {"", "/c", "/v", "/u"};
  std::string input = fuzz::Input(data, size);
  int choice = 0;
  if (!input.empty()) {
    choice = static_cast<unsigned char>(input[0]) % 4;
    input.erase(0, 1);
  }
  std::vector<std::string> args;
  if (choice) args.push_back(kSwitches[choice]);
  SimPlatform& sim = machine.sim();
  App& app = machine.Start(fuzz::PackageFromParts(input), args);
  if (app.Ended()) return 0;
  SimUi& ui = sim.ui();
  switch (choice) {
    case 1:
      ui.SetText(Control::kFolderEdit, "C:\\Program Files\\Fuzz\\");
      app.OnClick(Control::kAcceptLabel);
      app.OnClick(Control::kSetupButton);
      break;
    case 2:
      for (int i = 0; i < ui.ListCount() && i < kShownAtMost && !app.Ended(); ++i) {
        ui.ListSelect(i);
        app.OnListChange();
      }
      app.OnClick(Control::kNextButton);
      break;
    case 3:
      app.OnClick(Control::kUninstallButton);
      break;
  }
  return 0;
}
