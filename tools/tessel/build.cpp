// `tessel build MANIFEST [-o OUT] [--stub STUB]`
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "codepage.h"
#include "commands.h"
#include "manifest.h"
#include "package/layout.h"
#include "package/writer.h"
#include "progress.h"

namespace fs = std::filesystem;

namespace tessel {

std::vector<std::string> StubCandidates(const std::string& self) {
  std::error_code ec;
  // With the error_code overload a link that cannot be read gives an empty path instead of an
  // exception, and the installed candidate is then left out.
  fs::path exe = self.empty() ? fs::read_symlink("/proc/self/exe", ec) : fs::path(self);
  std::vector<std::string> out;
  // The first parent_path drops the program's name, the second the folder it is in.
  if (!exe.empty()) out.push_back((exe.parent_path().parent_path() / "share/tessel/tessel-stub.exe").string());
  out.push_back(TESSEL_STUB_PATH);
  return out;
}

std::string DefaultStubPath(const std::string& self) {
  std::vector<std::string> candidates = StubCandidates(self);
  std::error_code ec;
  for (const std::string& c : candidates)
    if (fs::is_regular_file(c, ec)) return c;
  // back() needs a non-empty list, which StubCandidates guarantees. The path returned here need
  // not exist, so callers check it themselves.
  return candidates.back();
}

// DefaultStubPath gives a path even when no stub exists, so the failure of file_size is what tells
// the two forms of the text apart.
std::string VersionText() {
  std::string text = "tessel " TESSEL_VERSION "\n";
  std::string stub = DefaultStubPath();
  std::error_code ec;
  uintmax_t size = fs::file_size(stub, ec);
  if (ec) {
    text += "stub: none found (looked at";
    for (const std::string& c : StubCandidates()) text += " " + c;
    return text + "); pass --stub\n";
  }
  return text + "stub: " + stub + " (" + std::to_string(size) + " bytes)\n";
}

namespace {

// Reads the whole stub into memory, after checking that it is a regular file and fits in front of
// the payload. On failure only `error` is set and `stub` stays as it was.
bool ReadStub(const std::string& path, std::string* stub, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    *error = "stub not found: " + path + " (build the stub, or pass --stub)";
    return false;
  }
  uintmax_t size = fs::file_size(path, ec);
  // The payload starts at a fixed offset, so a stub may fill the space up to it exactly but not go
  // one byte beyond.
  if (ec || size > static_cast<uintmax_t>(kPayloadOffset)) {
    *error = "stub " + path + " is " + std::to_string(size) + " bytes, more than the payload offset " +
             std::to_string(kPayloadOffset);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  *stub = data.str();
  return true;
}

// Windows takes a file's path up to 259 characters (MAX_PATH with its
// terminator) and a folder's up to 247 through the calls the runtime makes
// (Wine: 260 for both); past them the file's step fails, or the folder's
// ends the install.
constexpr size_t kLongestFilePath = 259;
constexpr size_t kLongestFolderPath = 247;
// Where a 32-bit installer's Program Files folder is on 64-bit Windows: the
// longest of its usual places.
constexpr const char* kProgramFiles = "C:\\Program Files (x86)\\";

// Characters as Windows counts them: UTF-16 units of the text.
size_t WindowsLength(int codepage, const std::string& bytes) {
  // Code page 0 means that none is set, and the bytes are then counted as UTF-8 as they stand.
  std::string utf8 = codepage ? DecodeCodePage(codepage, bytes) : bytes;
  size_t n = 0;
  // Continuation bytes (10xxxxxx) count nothing, so each character counts once, at its lead byte.
  // A lead byte from 0xF0 on starts a four-byte character, which takes a surrogate pair in UTF-16:
  // C3 A9 counts 1, F0 9F 98 80 counts 2.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
  return n;
}

// The warning for files whose path under the default folder is longer than
// Windows takes, or whose folder is; empty when none is.
std::string LongPathWarning(const PackageSpec& recipe) {
  if (recipe.default_folder_flag != 1 || recipe.default_folder.empty()) return std::string();
  std::string folder = recipe.default_folder;
  // A colon in second place marks a full path. Other folders are taken as lying under Program
  // Files, so "Acme" becomes "C:\Program Files (x86)\Acme\".
  const bool drive = folder.size() >= 2 && folder[1] == ':';
  if (!drive) folder = kProgramFiles + folder;
  // The closing backslash is part of the base length, so a file's relative path can be added to it
  // directly.
  if (folder.back() != '\\') folder += '\\';
  const size_t base = WindowsLength(recipe.codepage, folder);
  size_t files = 0, folders = 0, longest = 0;
  std::string longest_path;
  for (const PackageFile& f : recipe.files) {
    const size_t length = base + WindowsLength(recipe.codepage, f.relative_path);
    // For "bin\a.dll" under "C:\Program Files (x86)\Acme\" the base is 28, the file's path 28 + 9
    // = 37 and its folder 28 + 3 = 31. A file without a backslash lies in the default folder
    // itself and gets folder length 0, so it is judged by its path alone.
    const size_t cut = f.relative_path.rfind('\\');
    const size_t folder_length =
        cut == std::string::npos ? 0 : base + WindowsLength(recipe.codepage, f.relative_path.substr(0, cut));
    // The folder is tested first because its failure ends the install before the file matters.
    // Each file is counted once at most, and `folders` counts files in such folders, not distinct
    // folders: two files in one of them make 2.
    if (folder_length > kLongestFolderPath) ++folders;
    else if (length > kLongestFilePath) ++files;
    else continue;
    // The longest path is sought among both kinds together; of equal lengths the first one stays.
    if (length > longest) {
      longest = length;
      longest_path = f.relative_path;
    }
  }
  if (!files && !folders) return std::string();
  std::string text = "under " + folder + " (" + (drive ? "the default folder" : "the default folder on 64-bit Windows") + "), ";
  if (files) text += std::to_string(files) + " file path" + (files > 1 ? "s pass " : " passes ") +
                     std::to_string(kLongestFilePath) + " characters, which Windows does not open (that file's step fails)";
  if (files && folders) text += ", and ";
  if (folders) text += std::to_string(folders) + " file" + (folders > 1 ? "s lie" : " lies") + " in a folder past " +
                       std::to_string(kLongestFolderPath) + " characters, which Windows does not make (the install stops there)";
  // The length is that of the full path, while the text after it is the path relative to the
  // folder named at the start of the warning.
  return text + "; the longest is " + std::to_string(longest) + " characters: " +
         (recipe.codepage ? DecodeCodePage(recipe.codepage, longest_path) : longest_path);
}

// A per-user package asks for no administrator rights, but component
// registration and regedit's imports mostly write HKLM and HKCR; empty when
// the package has neither.
std::string UserScopeWarning(const PackageSpec& recipe) {
  if (recipe.scope != kScopeUser) return std::string();
  const bool reg = recipe.registry_import == 1, components = recipe.tail.has_registration_list;
  if (!reg && !components) return std::string();
  return std::string("scope = \"user\": ") + (components ? "[register]" : "") + (reg && components ? " and " : "") +
         (reg ? "import_registry" : "") +
         " mostly write HKLM or HKCR, which take the administrator rights a per-user package does not ask for";
}

}  // namespace

// Runs in stages: manifest, stub, output folder, package, then the summary and warnings. A stage
// that fails puts its reason in `message` and returns with `ok` still false. The manifest comes
// first because it settles the output path that the later stages use.
BuildResult BuildPackage(const std::string& manifest, const std::string& output,
                         const std::string& stub_path, const WriteProgressFn& progress) {
  BuildResult r;
  Manifest m;
  try {
    m = LoadManifest(manifest, output);
  } catch (const ManifestError& e) {
    r.message = e.what();
    return r;
  }
  // Set before the stages that can still fail, so their results name the output path too.
  r.output = m.output;
  std::string stub, error;
  if (!ReadStub(stub_path.empty() ? DefaultStubPath() : stub_path, &stub, &error)) {
    r.message = error;
    return r;
  }
  std::error_code ec;
  fs::path folder = fs::path(m.output).parent_path();
  // create_directories returns false for a folder that already exists, so is_directory is asked
  // first; otherwise every build into an existing folder would be refused. A bare file name has no
  // parent folder and skips the step.
  if (!folder.empty() && !fs::is_directory(folder, ec) && !fs::create_directories(folder, ec)) {
    r.message = m.output + ": cannot create its folder: " + ec.message();
    return r;
  }
  if (!WritePackageFile(m.recipe, stub, m.output, &error, progress)) {
    r.message = m.output + ": " + error;
    return r;
  }
  uint64_t unpacked = 0;
  // A file without a source path carries its contents in `data`; the others are measured on disk.
  for (const PackageFile& f : m.recipe.files)
    unpacked += f.source_path.empty() ? f.data.size() : fs::file_size(f.source_path, ec);
  r.ok = true;
  r.message = "wrote " + m.output + ": " + std::to_string(fs::file_size(m.output, ec)) + " bytes, " +
              std::to_string(m.recipe.files.size()) + " files, " + std::to_string(unpacked) +
              " bytes unpacked";
  // The note is for a total the 32-bit field cannot hold, such as 5 GiB (5368709120 bytes), and is
  // left out when the recipe sets an unpacked size of its own.
  if (unpacked > 0xFFFFFFFFull && !m.recipe.unpacked_size)
    r.message += " (the header's unpacked size holds 4294967295 at most and says that)";
  // Warnings are gathered once the package is written and leave `ok` true, so they do not change
  // the exit code.
  std::string long_paths = LongPathWarning(m.recipe);
  if (!long_paths.empty()) r.warnings.push_back(long_paths);
  std::string user_scope = UserScopeWarning(m.recipe);
  if (!user_scope.empty()) r.warnings.push_back(user_scope);
  return r;
}

void AddBuildCommand(CLI::App& app) {
  struct Options {
    std::string manifest, output, stub;
    bool quiet = false;
  };
  // CLI11 fills these members while parsing, after this function has returned. The callback's copy
  // of the pointer keeps them alive until then.
  auto options = std::make_shared<Options>();
  CLI::App* cmd = app.add_subcommand("build", "Make a package from a TOML manifest");
  cmd->add_option("manifest", options->manifest, "the manifest (tessel.toml)")->required();
  cmd->add_option("-o,--output", options->output, "where the package goes");
  cmd->add_option("--stub", options->stub,
                  "the stub to use (default: ../share/tessel/tessel-stub.exe beside this program, else " +
                      std::string(TESSEL_STUB_PATH) + ")");
  cmd->add_flag("-q,--quiet", options->quiet, "no progress and no summary line on standard error");
  cmd->footer("Progress goes to standard error, redrawn in place on a terminal; a build that takes a\n"
              "second or more ends with one summary line there. The result line goes to standard output,\n"
              "errors to standard error.\n"
              "A warning (tessel build: warning: ...) goes to standard error too, --quiet or not: a\n"
              "file's path under the default folder longer than Windows opens, for one.\n"
              "Exit codes: 0 the package is written; 1 the manifest, a source file or the stub is refused\n"
              "(the message says file:line:column: key: reason), nothing is written.");
  cmd->callback([options] {
    std::unique_ptr<BuildProgress> shown;
    if (!options->quiet) shown = std::make_unique<BuildProgress>(stderr, isatty(fileno(stderr)));
    // The callback borrows `shown` by reference, which holds because BuildPackage is done with it
    // before `shown` goes out of scope. With --quiet an empty function is passed instead.
    BuildResult r = BuildPackage(options->manifest, options->output, options->stub,
                                 shown ? WriteProgressFn([&](const WriteProgress& p) { shown->Update(p); })
                                       : WriteProgressFn());
    // Progress is ended before the warnings and the result are printed, so that they do not land
    // in a line still being redrawn.
    if (shown) shown->Finish(r.ok);
    for (const std::string& w : r.warnings) std::fprintf(stderr, "tessel build: warning: %s\n", w.c_str());
    std::fprintf(r.ok ? stdout : stderr, "%s%s\n", r.ok ? "" : "tessel build: ", r.message.c_str());
    // CLI11 carries the exit code in this exception; a successful build just returns.
    if (!r.ok) throw CLI::RuntimeError(1);
  });
}

}  // namespace tessel
