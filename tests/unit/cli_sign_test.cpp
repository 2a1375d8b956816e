// `tessel sign` with a certificate made here by openssl, and the signed
// package as the runtime reads it: its CRC check, a changed byte, and the
// uninstaller it writes. Needs the real stub, openssl and osslsigncode.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "commands.h"
#include "package/layout.h"
#include "package/package_view.h"
#include "platform/ui.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tessel {
namespace {

using testing::HostFileBytes;
using testing::PutHostFile;
using testing::SourceRoot;
using testing::TempDir;

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class CliSign : public ::testing::Test {
 public:
  std::string Path(const std::string& name) { return (dir_ / name).string(); }

 protected:
  void SetUp() override {
    if (!fs::is_regular_file(TESSEL_STUB_PATH)) GTEST_SKIP() << "no stub at " << TESSEL_STUB_PATH;
    if (!Shell("command -v openssl") || !Shell("command -v osslsigncode")) GTEST_SKIP() << "no openssl or osslsigncode";
    const std::string d = dir_.path().string();
    ASSERT_TRUE(Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Tessel-Test"
                    " -addext extendedKeyUsage=codeSigning -keyout " + d + "/key.pem -out " + d + "/cert.pem"));
    ASSERT_TRUE(Shell("openssl pkcs12 -export -inkey " + d + "/key.pem -in " + d + "/cert.pem -out " + d +
                    "/cert.p12 -passout pass:s3cret"));
    // The demo with the CRC check on and a mismatch ending the program.
    std::string manifest = HostFileBytes(SourceRoot() / "examples/demo/tessel.toml");
    size_t at = manifest.find("stop_on_bad_crc = false");
    ASSERT_NE(at, std::string::npos);
    manifest.replace(at, 23, "stop_on_bad_crc = true ");
    PutHostFile(dir_ / "demo/tessel.toml", manifest);
    fs::copy(SourceRoot() / "examples/demo", dir_ / "demo",
             fs::copy_options::recursive | fs::copy_options::skip_existing);
    BuildResult r = BuildPackage((dir_ / "demo/tessel.toml").string(), Path("unsigned.exe"), TESSEL_STUB_PATH);
    ASSERT_TRUE(r.ok) << r.message;
    unsigned_ = HostFileBytes(Path("unsigned.exe"));
  }

  // A signed file as the runtime reads it.
  static std::string Proper(const std::string& file) {
    MemoryStream s(file);
    std::string proper = file.substr(0, static_cast<size_t>(PackageEnd(s)));
    ClearSigningFields(&proper[0], 0);
    return proper;
  }

  SignOptions Pem(const std::string& output) {
    SignOptions o;
    o.package = Path("unsigned.exe");
    o.output = output.empty() ? "" : Path(output);
    o.cert = Path("cert.pem");
    o.key = Path("key.pem");
    return o;
  }

  // The package started on a simulated machine with the CRC check on.
  struct Started {
    bool ended;
    bool crc_good;
  };
  Started Start(const std::string& package) {
    testing::Machine m;
    App& app = m.Start(package);
    return {app.Ended(), !app.Ended() && m.ui().IsVisible(Control::kCrcGoodLabel)};
  }

  // The uninstall.exe an install of `package` writes.
  std::string Uninstaller(const std::string& package) {
    testing::Machine m;
    m.InstallInto(package, "C:\\Demo\\");
    return m.Contents("C:\\Demo\\uninstall.exe");
  }

  // A package of `files` on the real stub, as `tessel build` ends it.
  std::string Packed(const std::string& name, const std::vector<PackageFile>& files) {
    PackageSpec recipe;
    recipe.title = "Sign Test";
    recipe.default_folder_flag = 1;
    recipe.default_folder = "SignTest";
    recipe.integrity_flag = 1;
    recipe.files = files;
    recipe.align_for_signing = true;
    std::string error;
    EXPECT_TRUE(WritePackageFile(recipe, HostFileBytes(TESSEL_STUB_PATH), Path(name), &error)) << error;
    return Path(name);
  }

  TempDir dir_;
  std::string unsigned_;
};

// Sign's check is inspect --verify's: a package that passes one passes the
// other, empty files and all.
TEST_F(CliSign, EmptyFilesSignAsInspectPassesThem) {
  const std::string package =
      Packed("empty.exe", {testing::File("empty.txt", ""), testing::File("a.txt", "a"),
                           testing::File("lib\\__init__.py", "")});
  std::string out;
  ASSERT_EQ(InspectPackage(package, false, true, &out), 0) << out;
  SignOptions o = Pem("empty-signed.exe");
  o.package = package;
  SignResult r = SignPackage(o);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(InspectPackage(Path("empty-signed.exe"), false, true, &out), 0) << out;
  EXPECT_FALSE(Start(HostFileBytes(Path("empty-signed.exe"))).ended);
}

// Run as a script's background job runs it, SIGINT ignored: a SIGINT or
// SIGTERM still stops the signer and removes the private folder, which is in
// the temporary folder, not beside the output.
TEST_F(CliSign, ASignalStopsTheSignerAndRemovesThePrivateFolder) {
  const fs::path bin = dir_ / "bin", temp = dir_ / "temp", marker = dir_ / "signer.pid";
  PutHostFile(bin / "osslsigncode", "#!/bin/sh\necho $$ >" + marker.string() + ".part\nmv " + marker.string() +
                                        ".part " + marker.string() + "\nexec sleep 300\n");
  fs::permissions(bin / "osslsigncode", fs::perms::owner_all);
  fs::create_directories(temp);
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    fs::remove(marker);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGINT, SIG_IGN);
      setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
      setenv("TMPDIR", temp.c_str(), 1);
      SignOptions o = Pem("never.exe");
      o.pass = "s3cret";
      SignPackage(o);
      _exit(0);
    }
    while (!fs::exists(marker)) usleep(10000);
    // The signer runs: its password and output are in the temporary folder.
    std::vector<std::string> during;
    for (const auto& e : fs::recursive_directory_iterator(temp)) during.push_back(e.path().filename().string());
    EXPECT_NE(std::find(during.begin(), during.end(), "pass"), during.end());
    kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    pid_t signer = std::atoi(HostFileBytes(marker).c_str());
    EXPECT_TRUE(signer > 0 && kill(signer, 0) != 0) << "the signer still runs";
    if (signer > 0) kill(signer, SIGKILL);
    EXPECT_TRUE(fs::is_empty(temp)) << "the private folder stayed";
    EXPECT_FALSE(fs::exists(Path("never.exe")));
    for (const std::string& name : dir_.Names()) EXPECT_EQ(name.find("tessel-sign"), std::string::npos) << name;
  }
}

TEST_F(CliSign, SignedPackageVerifiesChecksItselfAndWritesTheUnsignedUninstaller) {
  SignResult r = SignPackage(Pem("signed.exe"));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(Shell("osslsigncode verify -CAfile " + Path("cert.pem") + " -in " + Path("signed.exe")));
  const std::string signed_package = HostFileBytes(Path("signed.exe"));
  EXPECT_EQ(HostFileBytes(Path("unsigned.exe")), unsigned_);  // -o leaves the input alone

  // The certificate table starts where the unsigned package ended, and
  // what comes before it reads as the unsigned package.
  EXPECT_EQ(Proper(signed_package), unsigned_);
  std::string out;
  EXPECT_EQ(InspectPackage(Path("signed.exe"), false, true, &out), 0) << out;
  EXPECT_NE(out.find("signature: {certificate_table: " + std::to_string(unsigned_.size())), std::string::npos) << out;
  EXPECT_NE(out.find("crc_matches: true"), std::string::npos) << out;

  Started ok = Start(signed_package);
  EXPECT_FALSE(ok.ended);
  EXPECT_TRUE(ok.crc_good);
  EXPECT_EQ(Uninstaller(signed_package), Uninstaller(unsigned_));

  // One byte changed before the certificate table: the check fails and,
  // with stop-on-mismatch, ends the program. In the table, the check does
  // not see it.
  for (size_t at : {size_t{100}, static_cast<size_t>(kPayloadOffset) + 3, unsigned_.size() - 1}) {
    std::string changed = signed_package;
    changed[at] ^= 0x20;
    EXPECT_TRUE(Start(changed).ended) << at;
  }
  std::string in_table = signed_package;
  in_table[unsigned_.size() + 100] ^= 0x20;
  EXPECT_FALSE(Start(in_table).ended);
}

TEST_F(CliSign, Pkcs12InPlaceAndSignedAgain) {
  SignOptions o;
  o.package = Path("unsigned.exe");
  o.pkcs12 = Path("cert.p12");
  o.pass = "s3cret";
  SignResult r = SignPackage(o);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Proper(HostFileBytes(Path("unsigned.exe"))), unsigned_);
  EXPECT_TRUE(Shell("osslsigncode verify -CAfile " + Path("cert.pem") + " -in " + Path("unsigned.exe")));
  // Signing a signed package puts a new signature in place of the old one.
  r = SignPackage(o);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Proper(HostFileBytes(Path("unsigned.exe"))), unsigned_);
  EXPECT_FALSE(Start(HostFileBytes(Path("unsigned.exe"))).ended);
  // No temporary file or password is left beside it.
  for (const std::string& name : dir_.Names()) EXPECT_EQ(name.find(".tessel-sign"), std::string::npos) << name;
}

TEST_F(CliSign, RefusalsLeaveTheOutputAsItWas) {
  PutHostFile(Path("old.exe"), "keep me");
  // A package whose end a signer would pad: made without the alignment.
  std::string odd = unsigned_ + std::string(3, '\0');
  PutHostFile(Path("odd.exe"), odd);
  PutHostFile(Path("uninstall.exe"), Uninstaller(unsigned_));
  PackageFile bad_entry = testing::File("docs\\b.txt", "beta");
  bad_entry.block = EncodeBlock("bet4");  // the entry keeps the CRC of "beta"
  Packed("bad-entry.exe", {testing::File("a.txt", "a"), bad_entry});
  const struct {
    const char* name;
    void (*change)(SignOptions&, CliSign&);
    const char* says;
  } cases[] = {
      {"wrong password", [](SignOptions& o, CliSign& t) {
         o.cert.clear(), o.key.clear(), o.pkcs12 = t.Path("cert.p12"), o.pass = "wrong";
       }, "osslsigncode failed"},
      {"no key", [](SignOptions& o, CliSign&) { o.key.clear(); }, "give --cert and --key"},
      {"not aligned", [](SignOptions& o, CliSign& t) { o.package = t.Path("odd.exe"); }, "multiple of 8"},
      {"not a package", [](SignOptions& o, CliSign& t) { o.package = t.Path("cert.pem"); }, "not a Tessel package"},
      {"uninstaller", [](SignOptions& o, CliSign& t) { o.package = t.Path("uninstall.exe"); }, "an uninstaller"},
      {"a file that is not its entry", [](SignOptions& o, CliSign& t) { o.package = t.Path("bad-entry.exe"); },
       "docs\\b.txt): decodes to CRC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignOptions o = Pem("old.exe");
    c.change(o, *this);
    SignResult r = SignPackage(o);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find('\n'), std::string::npos) << "not one line: " << r.message;
    EXPECT_EQ(HostFileBytes(Path("old.exe")), "keep me");
  }
}

}  // namespace
}  // namespace tessel
