// `tessel inspect PACKAGE [--json] [--verify]`
#include <CLI/CLI.hpp>

#include <cstdio>

#include "commands.h"
#include "identity_dump.h"
#include "package_dump.h"

namespace tessel {

namespace {

// The one judgment of a dump: it passes when it lists no problem. `why`
// gets the first one, where it is and what, on one line.
int Verdict(const Value& dump, std::string* why) {
  // A dump without the list counts the same as one with an empty list, and `why` is then left as
  // it was.
  const Value* problems = dump.Find("problems");
  if (!problems || !problems->Size()) return 0;
  if (why) {
    const Value& first = (*problems)[0];
    const Value* reason = first.Find("reason");
    const Value* offset = first.Find("offset");
    *why = (reason ? reason->AsString() : std::string("a problem")) +
           (offset ? " (at offset " + std::to_string(offset->AsInt()) + ")" : std::string());
    // With three problems the line reads like "reason (at offset 512), and 2 more".
    if (problems->Size() > 1) *why += ", and " + std::to_string(problems->Size() - 1) + " more";
  }
  return 1;
}

}  // namespace

// Builds the whole dump as one value in memory and prints none of it; only its problem list
// decides between 0 and 1.
int VerifyPackage(const std::string& package, std::string* why) {
  std::string error;
  StreamPtr file = OpenHostFileForReading(package, &error);
  if (!file) {
    *why = error;
    return 2;
  }
  DumpOptions options;
  options.verify = true;
  return Verdict(DumpPackage(*file, options), why);
}

// Passes the dump to `out` while it is being made, so the exit code comes from the number of
// problems DumpPackage returns and not from a finished dump.
int InspectPackage(const std::string& package, bool json, bool verify, const ObjectWriter::Out& out,
                   const ObjectWriter::Out& error_out) {
  std::string error;
  StreamPtr file = OpenHostFileForReading(package, &error);
  if (!file) {
    error_out(error + "\n");
    return 2;
  }
  DumpOptions options;
  options.verify = verify;
  PrintedDump printed(package, json, out);
  size_t problems = DumpPackage(*file, options, printed);
  // The identity goes into an object of its own because the main dump is already on its way out.
  // It is added before End closes the output, only if it has members, and has no effect on the
  // exit code.
  Value identity = Value::Object();
  DumpIdentity(*file, &identity);
  if (identity.Size()) printed.Members(identity);
  printed.End();
  return problems ? 1 : 0;
}

// Both outputs go to the same string, so for a package that cannot be read it holds the error
// message.
int InspectPackage(const std::string& package, bool json, bool verify, std::string* out) {
  out->clear();
  auto append = [out](const std::string& text) { *out += text; };
  return InspectPackage(package, json, verify, append, append);
}

void AddInspectCommand(CLI::App& app) {
  struct Options {
    std::string package;
    bool json = false, verify = false;
  };
  // Shared with the callback, which runs after this function has returned.
  auto options = std::make_shared<Options>();
  CLI::App* cmd = app.add_subcommand("inspect", "Show what a package or uninstaller holds");
  cmd->add_option("package", options->package, "the package or uninstall.exe")->required();
  cmd->add_flag("--json", options->json, "print JSON");
  cmd->add_flag("--verify", options->verify,
                 "also check the package's CRC, inflate every file and check its size and CRC; every mismatch, "
                 "failing block and malformed entry or record is a problem");
  cmd->footer("Exit codes: 0 the package reads to its end (with --verify: its CRC matches, every block decodes,\n"
              "every file inflates to its size and CRC, every entry and record is well formed); 1 anything\n"
              "else, each listed under problems; 2 it cannot be read.");
  cmd->callback([options] {
    // Printed as it comes: the dump of a package of a million files is
    // hundreds of MB.
    int code = InspectPackage(
        options->package, options->json, options->verify,
        [](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); },
        [](const std::string& text) { std::fputs(text.c_str(), stderr); });
    // Flushed before the exception below, so the dump is handed over in full before the exit code
    // is raised.
    std::fflush(stdout);
    // Passes on 1 or 2 as the exit code; for 0 the callback returns normally.
    if (code) throw CLI::RuntimeError(code);
  });
}

}  // namespace tessel
