// `tessel inspect`'s dump of a fuzzed package or uninstaller, rendered as
// JSON and as text, as InspectPackage does; printed as it is made, it must
// come out as the whole dump rendered at once.
// Input: one byte whose low bit asks for --verify, then the header block and
// the payload.
#include "fuzz_support.h"
#include "json.h"
#include "package_dump.h"

using namespace tessel;

namespace {

// One dump, printed both ways as it comes and gathered whole.
class Tee final : public DumpSink {
 public:
  Tee() : text_("fuzz.exe", false, Into(&text)), json_("fuzz.exe", true, Into(&json)) {
    whole.Set("package", "fuzz.exe");
  }
  void Members(const Value& members) override {
    for (const auto& m : members.Members()) whole.Set(m.first, m.second);
    text_.Members(members);
    json_.Members(members);
  }
  void BeginList(const std::string& key) override {
    list_ = &whole.Set(key, Value::Array());
    text_.BeginList(key);
    json_.BeginList(key);
  }
  void Element(const Value& v) override {
    list_->Push(v);
    text_.Element(v);
    json_.Element(v);
  }
  void EndList() override {
    text_.EndList();
    json_.EndList();
  }
  void End() {
    text_.End();
    json_.End();
  }
  Value whole = Value::Object();
  std::string text, json;

 private:
  static ObjectWriter::Out Into(std::string* s) {
    return [s](const std::string& piece) { *s += piece; };
  }
  PrintedDump text_, json_;
  Value* list_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input = fuzz::Input(data, size);
  DumpOptions options;
  if (!input.empty()) {
    options.verify = (input[0] & 1) != 0;
    input.erase(0, 1);
  }
  MemoryStream package(fuzz::PackageFromParts(input));
  Tee tee;
  DumpPackage(package, options, tee);
  tee.End();
  if (tee.text != RenderText(tee.whole)) __builtin_trap();
  if (tee.json != RenderJson(tee.whole, tee.whole.Find("codepage") != nullptr)) __builtin_trap();
  return 0;
}
