// `tessel inspect`'s dump of a fuzzed package or uninstaller, rendered as
// JSON and as text, as InspectPackage does.
// Input: one byte whose low bit asks for --verify, then the header block and
// the payload.
#include "fuzz_support.h"
#include "json.h"
#include "package_dump.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input = fuzz::Input(data, size);
  DumpOptions options;
  if (!input.empty()) {
    options.verify = (input[0] & 1) != 0;
    input.erase(0, 1);
  }
  MemoryStream package(fuzz::PackageFromParts(input));
  Value doc = Value::Object();
  doc.Set("package", "fuzz.exe");
  Value dump = DumpPackage(package, options);
  for (const auto& member : dump.Members()) doc.Set(member.first, member.second);
  RenderJson(doc);
  RenderText(doc);
  return 0;
}
