// The install tail: every record reader in order on the fuzzed bytes, then the
// install run's tail steps (registry and shell, shortcuts, the uninstaller)
// on a fresh simulated machine reading the same bytes.
// Input: the package bytes from the install tail on.
#include "fuzz_support.h"
#include "installer/install_run.h"
#include "package/install_tail.h"
#include "package/strings.h"

using namespace tessel;

namespace {

template <class R>
void Check(const R&) {}
void Check(const std::string& registration_list) { SplitLines(registration_list); }
void Check(const GroupRecord& group) {
  if (group.shortcuts.size() > 255) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Machine machine;
  std::string input = fuzz::Input(data, size);
  SimPlatform& sim = machine.sim();

  MemoryStream s(input);
  Platform& platform = sim.platform();
#define TESSEL_READ_RECORD(letter, count, fields, reader, install, removal) \
  for (int i = 0; i < count; ++i) Check(reader);
  TESSEL_TAIL_RECORDS(TESSEL_READ_RECORD)
#undef TESSEL_READ_RECORD
  if (s.Position() > static_cast<int64_t>(input.size())) __builtin_trap();

  App app(sim.platform());
  app.package.reset(new MemoryStream(input));
  sim.ui().SetText(Control::kFolderEdit, "C:\\Program Files\\App\\");
  sim.files().PutFolder("C:\\Program Files\\App");
  // The install run has loaded its file table by the time the tail runs;
  // here it is an empty one.
  app.file_table.bytes = BoundedStream(*app.package, 0, 0);
  app.file_table.length = 0;
  CarryOutInstallTail(app);
  return 0;
}
