// The viewer's text conversion: line joining, tag stripping, entity
// replacement and the GB/Big5 conversion, with the properties they promise.
// Input: one byte choosing the language conversion, then the file's bytes.
#include <cstring>

#include "fuzz_support.h"
#include "viewer/text_conversion.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Machine machine;
  static SimPlatform& sim = machine.sim();
  std::string input = fuzz::Input(data, size);
  LanguageSet language = LanguageSet::kNone;
  if (!input.empty()) {
    language = static_cast<LanguageSet>(static_cast<unsigned char>(input[0]) % 3);
    input.erase(0, 1);
  }
  std::string joined = JoinLines(input);
  if (joined.size() > input.size() || joined.find('\r') != std::string::npos) __builtin_trap();
  std::string stripped = StripTags(joined);
  if (stripped.find('<') != std::string::npos || stripped.find('\0') != std::string::npos) __builtin_trap();
  std::string replaced = ReplaceEntities(stripped);
  if (replaced.size() > stripped.size()) __builtin_trap();
  ReplaceEntities(input);
  StripTags(input);
  ConvertLanguage(sim.text(), replaced, language);
  return 0;
}
