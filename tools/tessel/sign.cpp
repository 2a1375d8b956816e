// `tessel sign PACKAGE (--cert C --key K | --pkcs12 P)
//               [--pass-file F | --pass-env NAME | --pass-stdin] [--timestamp URL] [-o OUT]`
//
// Signs with osslsigncode (Authenticode). The stub reads a signed package up
// to its certificate table and counts the two header fields a signer changes
// as zero (src/package/package_view.h), so the stored CRC text stays valid.
// This command makes sure of that before the signed file takes the output's
// place: the package proper is byte for byte the one that went in, and it
// passes what `tessel inspect --verify` checks.
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands.h"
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

// What a SIGINT or SIGTERM must undo while a signing runs: the signer is
// stopped, and the private folder and the staged copy beside the output go.
// Plain arrays, set before the handlers can see them: a handler may only
// kill, wait, unlink and rmdir.
struct Leftovers {
  volatile pid_t child = 0;
  char folder[4096] = {};
  char files[3][4096] = {};  // the password, the signed file, the staged copy
};
Leftovers g_leftovers;

void CopyPath(char (&to)[4096], const std::string& from) {
  size_t n = from.size() < sizeof to - 1 ? from.size() : 0;  // too long: never made, nothing to remove
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

void RemoveLeftovers(int signal_number) {
  pid_t child = g_leftovers.child;
  if (child > 0) {
    kill(child, SIGTERM);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (char* file : g_leftovers.files)
    if (file[0]) unlink(file);
  if (g_leftovers.folder[0]) rmdir(g_leftovers.folder);
  // Ends as the signal asks, so the caller sees what ended it.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The handlers are set even where the signal was ignored: a script that
// starts `tessel sign` in the background has SIGINT ignored by its shell,
// and a run waiting on a time-stamp server then outlived the SIGINT meant
// to end it, its signer with it.
class SignalGuard {
 public:
  SignalGuard() {
    struct sigaction action = {};
    action.sa_handler = RemoveLeftovers;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~SignalGuard() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  struct sigaction old_int_, old_term_;
};

// Blocks SIGINT and SIGTERM while the leftovers change, so a handler sees
// them whole.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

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
  // The signer starts with the signals' default actions and none blocked,
  // whatever this process inherited or holds while it starts the signer, so
  // the SIGTERM sent on a signal ends it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int spawned;
  {
    SignalsHeld held;
    spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    if (spawned == 0) g_leftovers.child = pid;
  }
  posix_spawnattr_destroy(&attributes);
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
  {
    SignalsHeld held;
    g_leftovers.child = 0;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first line a tool said, for a one-line report.
std::string FirstLine(const std::string& said) {
  size_t start = said.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "it said nothing";
  return said.substr(start, said.find_first_of("\r\n", start) - start);
}

// A private folder (mode 0700) in the system's temporary folder: the
// password and the signer's output live there, apart from the output's
// folder and its readers, and go with it on every way out, a SIGINT and a
// SIGTERM included.
class SigningFolder {
 public:
  SigningFolder() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    std::string pattern = ((ec ? fs::path("/tmp") : temp) / "tessel-sign-XXXXXX").string();
    SignalsHeld held;
    if (mkdtemp(&pattern[0])) {
      path_ = pattern;
      CopyPath(g_leftovers.folder, pattern);
    }
  }
  ~SigningFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
    SignalsHeld held;
    g_leftovers.folder[0] = '\0';
    for (char* file : g_leftovers.files) file[0] = '\0';
  }
  SigningFolder(const SigningFolder&) = delete;
  SigningFolder& operator=(const SigningFolder&) = delete;
  const fs::path& path() const { return path_; }
  // A file of the folder, or `staged` beside the output, that a signal removes.
  std::string Keep(int slot, const std::string& file) {
    SignalsHeld held;
    CopyPath(g_leftovers.files[slot], file);
    return file;
  }

 private:
  fs::path path_;
};
enum LeftoverSlot { kPasswordFile, kSignedFile, kStagedFile };

// Puts `from` (in the temporary folder) at `to`: by a rename where both are
// on one file system, else copied to a file beside `to` first, so `to` is
// either the old file or the whole new one.
bool PutInPlace(SigningFolder& folder, const std::string& from, const std::string& to, std::string* error) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link) {
    *error = ec.message();
    return false;
  }
  fs::path target(to);
  std::string staged = (target.parent_path().empty() ? fs::path(".") : target.parent_path()).string() + "/." +
                       target.filename().string() + ".tessel-sign-XXXXXX";
  int fd;
  {
    SignalsHeld held;
    fd = mkstemp(&staged[0]);
    if (fd >= 0) folder.Keep(kStagedFile, staged);
  }
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  close(fd);
  fs::copy_file(from, staged, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(staged, to, ec);  // the copy took the signed file's mode
  if (ec) {
    *error = ec.message();
    std::error_code ignored;
    fs::remove(staged, ignored);
    return false;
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
    r.message = "give one password: from a file or from the environment or standard input, not both";
    return r;
  }
  const std::string output = o.output.empty() ? o.package : o.output;
  std::string input, error;
  if (!ReadWhole(o.package, &input, &error) || !CheckSignable(o.package, input, &error)) {
    r.message = error;
    return r;
  }
  std::string why;
  if (VerifyPackage(o.package, &why) != 0) {
    r.message = o.package + ": not signed, it fails `tessel inspect --verify`: " + why;
    return r;
  }

  SignalGuard signals;
  SigningFolder folder;
  if (folder.path().empty()) {
    r.message = "cannot make a private folder in the temporary folder: " + std::string(std::strerror(errno));
    return r;
  }
  const std::string signed_path = folder.Keep(kSignedFile, (folder.path() / "signed.exe").string());
  std::vector<std::string> argv = {"osslsigncode", "sign"};
  if (pem) {
    argv.insert(argv.end(), {"-certs", SafePath(o.cert), "-key", SafePath(o.key)});
  } else {
    argv.insert(argv.end(), {"-pkcs12", SafePath(o.pkcs12)});
  }
  // The password goes through a file of the private folder, never on a
  // command line that others can list.
  if (!o.pass.empty()) {
    const std::string pass_path = folder.Keep(kPasswordFile, (folder.path() / "pass").string());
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
    r.message = "osslsigncode failed (" + FirstLine(said) + "); " + output + " is unchanged";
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
  if (VerifyPackage(signed_path, &why) != 0) {
    r.message = "the signed package fails `tessel inspect --verify`: " + why + "; " + output + " is unchanged";
    return r;
  }
  if (!PutInPlace(folder, signed_path, output, &error)) {
    r.message = output + ": cannot put the signed package there: " + error;
    return r;
  }
  r.ok = true;
  r.message = "signed " + output + ": package proper " + std::to_string(end) + " bytes, certificate table " +
              std::to_string(result.size() - static_cast<size_t>(end)) + " bytes at " + std::to_string(end);
  return r;
}

// The password as the command line may give it: a file, an environment
// variable named by an option, or the first line of standard input.
static bool TakePassword(const std::string& env, bool from_stdin, bool has_file, std::string* pass, std::string* error) {
  if ((env.empty() ? 0 : 1) + (from_stdin ? 1 : 0) + (has_file ? 1 : 0) > 1) {
    *error = "give one of --pass-file, --pass-env and --pass-stdin";
    return false;
  }
  if (!env.empty()) {
    const char* value = std::getenv(env.c_str());
    if (!value || !*value) {
      *error = "--pass-env " + env + ": the environment has no such variable, or it is empty";
      return false;
    }
    *pass = value;
  } else if (from_stdin) {
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      *error = "--pass-stdin: standard input holds no password line";
      return false;
    }
    *pass = line;
  }
  return true;
}

void AddSignCommand(CLI::App& app) {
  auto options = std::make_shared<SignOptions>();
  CLI::App* cmd = app.add_subcommand("sign", "Sign a package with osslsigncode (Authenticode) and check it");
  cmd->add_option("package", options->package, "the package (from tessel build)")->required();
  cmd->add_option("--cert", options->cert, "the signing certificate (PEM or DER), with --key");
  cmd->add_option("--key", options->key, "its private key (PEM or DER)");
  cmd->add_option("--pkcs12", options->pkcs12, "certificate and key in one PKCS#12 file (.p12, .pfx)");
  auto pass_env = std::make_shared<std::string>();
  auto pass_stdin = std::make_shared<bool>(false);
  auto pass_given = std::make_shared<std::string>();
  cmd->add_option("--pass-file", options->pass_file, "a file that holds the password of the key or the PKCS#12 file");
  cmd->add_option("--pass-env", *pass_env, "the name of an environment variable that holds that password");
  cmd->add_flag("--pass-stdin", *pass_stdin, "read that password from the first line of standard input");
  // Refused with the way out: a password here is in every user's process list.
  cmd->add_option("--pass", *pass_given)->group("");
  cmd->add_option("--timestamp", options->timestamp, "URL of an RFC 3161 time-stamp authority");
  cmd->add_option("-o,--output", options->output, "where the signed package goes (default: in place)");
  cmd->footer(
      "Exit codes: 0 signed and checked; 1 refused or failed, the output is unchanged; 64 a wrong\n"
      "command line. The password never goes on the command line (--pass is refused).\n"
      "osslsigncode works in a private folder of the temporary folder; a SIGINT or SIGTERM stops it,\n"
      "removes that folder and leaves the output unchanged.\n"
      "The package must come from this tessel (it pads packages for the certificate table). A signed\n"
      "package is signed again with a new signature in place of the old one.");
  cmd->callback([options, pass_env, pass_stdin, pass_given] {
    if (!pass_given->empty()) {
      std::fprintf(stderr, "tessel sign: --pass would show the password to every user of this machine; "
                           "give --pass-env NAME, --pass-file FILE or --pass-stdin\n");
      throw CLI::RuntimeError(64);
    }
    std::string error;
    if (!TakePassword(*pass_env, *pass_stdin, !options->pass_file.empty(), &options->pass, &error)) {
      std::fprintf(stderr, "tessel sign: %s\n", error.c_str());
      throw CLI::RuntimeError(1);
    }
    SignResult r = SignPackage(*options);
    std::fprintf(r.ok ? stdout : stderr, "%s%s\n", r.ok ? "" : "tessel sign: ", r.message.c_str());
    if (!r.ok) throw CLI::RuntimeError(1);
  });
}

}  // namespace tessel
