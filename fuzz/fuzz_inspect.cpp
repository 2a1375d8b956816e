// `tessel inspect`'s dump of a fuzzed package or uninstaller, rendered as
// JSON and as text, as InspectPackage does; printed as it is made, it must
// come out as the whole dump rendered at once.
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
  const std::string package = fuzz::PackageFromParts(input);
  MemoryStream whole_stream(package);
  Value doc = Value::Object();
  doc.Set("package", "fuzz.exe");
  Value dump = DumpPackage(whole_stream, options);
  for (const auto& member : dump.Members()) doc.Set(member.first, member.second);
  for (bool json : {false, true}) {
    std::string printed;
    PrintedDump sink("fuzz.exe", json, [&printed](const std::string& text) { printed += text; });
    MemoryStream stream(package);
    DumpPackage(stream, options, sink);
    sink.End();
    if (printed != (json ? RenderJson(doc, doc.Find("codepage") != nullptr) : RenderText(doc))) __builtin_trap();
  }
  return 0;
}
