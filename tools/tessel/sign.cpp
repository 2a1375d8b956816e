// `tessel sign PACKAGE (--cert C --key K | --pkcs12 P) [--pass TEXT | --pass-file F]
//               [--timestamp URL] [-o OUT]`
//
// Signs with osslsigncode (Authenticode). The stub reads a signed package up
// to its certificate table and counts the two header fields a signer changes
// as zero (src/package/package_view.h), so the stored CRC text stays valid.
// This command makes sure of that before the signed file takes the output's
// place: the package proper is byte for byte the one that went in, and it
// passes what `tessel inspect --verify` checks.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands.h"
#include "package_dump.h"
#include "package/layout.h"
#include "package/package_view.h"

extern char** environ;

namespace fs = std::filesystem;

namespace tessel {

namespace {

constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kPe32Magic = 0x10B;
constexpr int64_t kOptionalHeaderMagic = kPeHeaderOffset + 24;

uint32_t U32At(const std::string& b, int64_t at) {
  if (at < 0 || at + 4 > static_cast<int64_t>(b.size())) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadWhole(const std::string& path, std::string* bytes, std::string* error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    *error = path + ": not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  if (!in.good() && !in.eof()) {
    *error = "cannot read " + path;
    return false;
  }
  *bytes = data.str();
  return true;
}

// The package proper as the stub reads it: up to the certificate table, the
// checksum and the security entry as zero.
std::string PackageProper(const std::string& file) {
  MemoryStream s(file);
  std::string proper = file.substr(0, static_cast<size_t>(PackageEnd(s)));
  if (proper.size() >= static_cast<size_t>(kSigningFieldsEnd)) ClearSigningFields(&proper[0], 0);
  return proper;
}

// Whether the stub of `file` is one whose signature fields sit where the
// stub looks, and the file is laid out so a signer appends right at its end.
bool CheckSignable(const std::string& path, const std::string& file, std::string* error) {
  if (file.size() < static_cast<size_t>(kPayloadOffset) || U32At(file, kPeOffsetField) != kPeHeaderOffset ||
      U32At(file, kPeHeaderOffset) != kPeSignature ||
      (U32At(file, kOptionalHeaderMagic) & 0xFFFF) != kPe32Magic) {
    *error = path + ": not a Tessel package (no 32-bit PE header at " + std::to_string(kPeHeaderOffset) +
             ", or shorter than the payload offset)";
    return false;
  }
  if (file[kUninstallerFlagOffset] != 0) {
    *error = path + ": an uninstaller; the package writes its own, unsigned, at every install and would "
                    "replace a signed one (sign the package)";
    return false;
  }
  MemoryStream s(file);
  if (PackageEnd(s) != static_cast<int64_t>(file.size())) return true;  // signed: a new signature replaces it
  if (file.size() % kSignatureAlignment != 0 || U32At(file, kPeChecksumOffset) != 0 ||
      U32At(file, kSecurityEntryOffset) != 0 || U32At(file, kSecurityEntryOffset + 4) != 0) {
    *error = path + ": made by an older tessel (its length is not a multiple of " +
             std::to_string(kSignatureAlignment) +
             " or its PE checksum is set), so a signature would not start where the package ends; "
             "build it again with this tessel";
    return false;
  }
  return true;
}

// osslsigncode reads an option's value as an option when it starts with "-".
std::string SafePath(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

// Runs `argv` as it is (no shell; argv[0] looked up on PATH), its output
// collected. Exit status, or -1.
int Run(const std::vector<std::string>& argv, std::string* output) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    *output = argv[0] + ": " + std::strerror(spawned);
    return -1;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) output->append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private folder beside `output`, so the signed file can take its place by
// a rename; removed with what it holds.
class SigningFolder {
 public:
  explicit SigningFolder(const fs::path& output) {
    fs::path parent = output.parent_path();
    std::string pattern = ((parent.empty() ? fs::path(".") : parent) / ".tessel-sign-XXXXXX").string();
    if (mkdtemp(&pattern[0])) path_ = pattern;
  }
  ~SigningFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  SigningFolder(const SigningFolder&) = delete;
  SigningFolder& operator=(const SigningFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// What `tessel inspect --verify` checks, held strictly: the package reads to
// its end, an installer's stored CRC text matches, every file inflates to its
// entry's size and CRC.
bool PassesVerify(const std::string& path, std::string* why) {
  std::string error;
  StreamPtr s = OpenHostFileForReading(path, &error);
  if (!s) {
    *why = error;
    return false;
  }
  Value doc = DumpPackage(*s, DumpOptions{true});
  auto fail = [&](const std::string& reason) {
    *why = reason + "\n" + RenderText(doc);
    return false;
  };
  const Value* problems = doc.Find("problems");
  if (problems && problems->Size()) return fail("it does not read to its end");
  const Value* header = doc.Find("header");
  const Value* kind = doc.Find("kind");
  if (kind && kind->AsString() == "installer" &&
      !(header && header->Find("crc_matches") && header->Find("crc_matches")->AsBool()))
    return fail("its stored CRC text does not match");
  if (const Value* files = doc.Find("files")) {
    for (size_t i = 0; i < files->Size(); ++i) {
      const Value* verdict = (*files)[i].Find("verified");
      if (!verdict || verdict->AsString() != "ok") return fail("a file does not inflate to its entry");
    }
  }
  return true;
}

}  // namespace

SignResult SignPackage(const SignOptions& o) {
  SignResult r;
  const bool pem = !o.cert.empty() || !o.key.empty();
  if (pem == !o.pkcs12.empty() || (pem && (o.cert.empty() || o.key.empty()))) {
    r.message = "give --cert and --key (PEM or DER), or --pkcs12";
    return r;
  }
  if (!o.pass.empty() && !o.pass_file.empty()) {
    r.message = "give --pass or --pass-file, not both";
    return r;
  }
  const std::string output = o.output.empty() ? o.package : o.output;
  std::string input, error;
  if (!ReadWhole(o.package, &input, &error) || !CheckSignable(o.package, input, &error)) {
    r.message = error;
    return r;
  }
  std::string why;
  if (!PassesVerify(o.package, &why)) {
    r.message = o.package + ": not signed: " + why;
    return r;
  }

  SigningFolder folder(output);
  if (folder.path().empty()) {
    r.message = output + ": cannot make a folder beside it: " + std::strerror(errno);
    return r;
  }
  const std::string signed_path = (folder.path() / "signed.exe").string();
  std::vector<std::string> argv = {"osslsigncode", "sign"};
  if (pem) {
    argv.insert(argv.end(), {"-certs", SafePath(o.cert), "-key", SafePath(o.key)});
  } else {
    argv.insert(argv.end(), {"-pkcs12", SafePath(o.pkcs12)});
  }
  // The password goes through a file of the private folder, never on a
  // command line that others can list.
  if (!o.pass.empty()) {
    const std::string pass_path = (folder.path() / "pass").string();
    int fd = open(pass_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = fd >= 0 && write(fd, o.pass.data(), o.pass.size()) == static_cast<ssize_t>(o.pass.size());
    if (fd >= 0) close(fd);
    if (!written) {
      r.message = "cannot hand the password over: " + std::string(std::strerror(errno));
      return r;
    }
    argv.insert(argv.end(), {"-readpass", pass_path});
  } else if (!o.pass_file.empty()) {
    argv.insert(argv.end(), {"-readpass", SafePath(o.pass_file)});
  }
  if (!o.timestamp.empty()) argv.insert(argv.end(), {"-ts", o.timestamp});
  argv.insert(argv.end(), {"-h", "sha256", "-in", SafePath(o.package), "-out", signed_path});

  std::string said;
  if (Run(argv, &said) != 0) {
    r.message = "osslsigncode failed, " + output + " is unchanged:\n" + said;
    return r;
  }
  std::string result;
  if (!ReadWhole(signed_path, &result, &error)) {
    r.message = error;
    return r;
  }
  MemoryStream signed_stream(result);
  int64_t end = PackageEnd(signed_stream);
  if (end == static_cast<int64_t>(result.size())) {
    r.message = "osslsigncode wrote no certificate table at the end of the file; " + output + " is unchanged";
    return r;
  }
  if (PackageProper(result) != PackageProper(input)) {
    r.message = "the signed file differs from " + o.package +
                " beyond the checksum, the security entry and the certificate table; " + output +
                " is unchanged";
    return r;
  }
  if (!PassesVerify(signed_path, &why)) {
    r.message = "the signed package fails `tessel inspect --verify` (" + output + " is unchanged): " + why;
    return r;
  }
  std::error_code ec;
  fs::rename(signed_path, output, ec);
  if (ec) {
    r.message = output + ": cannot put the signed package there: " + ec.message();
    return r;
  }
  r.ok = true;
  r.message = "signed " + output + ": package proper " + std::to_string(end) + " bytes, certificate table " +
              std::to_string(result.size() - static_cast<size_t>(end)) + " bytes at " + std::to_string(end);
  return r;
}

void AddSignCommand(CLI::App& app) {
  auto options = std::make_shared<SignOptions>();
  CLI::App* cmd = app.add_subcommand("sign", "Sign a package with osslsigncode (Authenticode) and check it");
  cmd->add_option("package", options->package, "the package (from tessel build)")->required();
  cmd->add_option("--cert", options->cert, "the signing certificate (PEM or DER), with --key");
  cmd->add_option("--key", options->key, "its private key (PEM or DER)");
  cmd->add_option("--pkcs12", options->pkcs12, "certificate and key in one PKCS#12 file (.p12, .pfx)");
  cmd->add_option("--pass", options->pass, "the password of the key or the PKCS#12 file");
  cmd->add_option("--pass-file", options->pass_file, "a file that holds that password");
  cmd->add_option("--timestamp", options->timestamp, "URL of an RFC 3161 time-stamp authority");
  cmd->add_option("-o,--output", options->output, "where the signed package goes (default: in place)");
  cmd->footer(
      "Exit codes: 0 signed and checked; 1 refused or failed, the output is unchanged.\n"
      "The package must come from this tessel (it pads packages for the certificate table). A signed\n"
      "package is signed again with a new signature in place of the old one.");
  cmd->callback([options] {
    SignResult r = SignPackage(*options);
    std::fprintf(r.ok ? stdout : stderr, "%s%s\n", r.ok ? "" : "tessel sign: ", r.message.c_str());
    if (!r.ok) throw CLI::RuntimeError(1);
  });
}

}  // namespace tessel
