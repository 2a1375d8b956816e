// The subcommands of `tessel`. Each file registers one with the CLI and keeps
// its work in a plain function that the tests call too.
#pragma once
#include <string>
#include <vector>

#include "json.h"
#include "package/writer.h"

namespace CLI {
class App;
}

namespace tessel {

void AddBuildCommand(CLI::App& app);
void AddInspectCommand(CLI::App& app);
void AddSimulateCommand(CLI::App& app);
void AddSignCommand(CLI::App& app);

struct BuildResult {
  bool ok = false;
  std::string message;  // the error, or the summary line
  std::string output;   // the package path
  // What the package holds that will not install as written on every
  // machine (a path longer than Windows takes); the package is written.
  std::vector<std::string> warnings;
};
// `tessel build`: an empty `output` or `stub` takes the default. On failure
// nothing exists under the output path that was not there before.
BuildResult BuildPackage(const std::string& manifest, const std::string& output,
                         const std::string& stub, const WriteProgressFn& progress = nullptr);

// `tessel inspect`: the text or JSON dump; exit code 0 when the package reads
// to its end, 1 when it stops making sense somewhere, 2 when it cannot be read.
// The dump goes to `out` piece by piece as it is made; why a package cannot
// be read, to `error_out`.
int InspectPackage(const std::string& package, bool json, bool verify, const ObjectWriter::Out& out,
                   const ObjectWriter::Out& error_out);
// The same into one string.
int InspectPackage(const std::string& package, bool json, bool verify, std::string* out);
// What `tessel inspect --verify` decides, without the dump: 0 sound, 1 not
// (*why: the first problem and where, on one line), 2 it cannot be read.
int VerifyPackage(const std::string& package, std::string* why);

struct SignOptions {
  std::string package, output;      // an empty output signs in place
  std::string cert, key, pkcs12;    // --cert and --key, or --pkcs12
  // The key's password, if it has one: the text itself (the command line
  // takes it from an environment variable or standard input, never as an
  // argument every user can list), or a file that holds it.
  std::string pass, pass_file;
  std::string timestamp;            // RFC 3161 time-stamp authority URL
};
struct SignResult {
  bool ok = false;
  std::string message;  // the error, or the summary line
};
// `tessel sign`: on failure the output is as it was.
SignResult SignPackage(const SignOptions& options);

// Where `tessel` looks for its stub when --stub is not given, in order: the
// installed one beside the tool (PREFIX/bin/tessel reads
// PREFIX/share/tessel/tessel-stub.exe), then the one of the build tree the
// tool was built in. `self` is the tool's own path; empty: the running one.
std::vector<std::string> StubCandidates(const std::string& self = "");
// The first candidate that exists, or the last one (whose absence the build
// then reports).
std::string DefaultStubPath(const std::string& self = "");

// `tessel --version`: the version, and the stub a build would use with its size.
std::string VersionText();

}  // namespace tessel
