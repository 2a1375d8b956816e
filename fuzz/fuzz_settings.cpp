// Start-up on a fuzzed package: the header block, the settings block with its
// scrambled strings and licence block, the integrity check, the install
// folder, and with "/v" the View command's file table.
// Input: one byte choosing the switch, then the header block and the payload.
#include "fuzz_support.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Machine machine;
  static const char* const kSwitches[] = {"", "/c", "/v", "/u"};
  std::string input = fuzz::Input(data, size);
  std::vector<std::string> args;
  if (!input.empty()) {
    const char* s = kSwitches[static_cast<unsigned char>(input[0]) % 4];
    if (*s) args.push_back(s);
    input.erase(0, 1);
  }
  machine.Fresh();
  machine.Start(fuzz::PackageFromParts(input), "C:\\setup.exe", args);
  return 0;
}
