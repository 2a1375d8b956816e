// Writes a seed corpus for every fuzz target, made with the package writer:
//   make-corpus OUT    ->  OUT/settings/seed-0 ... OUT/inspect/seed-N
// The seeds are valid inputs of each target's form, so the fuzzer starts from
// bytes that get past the zlib headers and through every record.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "package/crc32.h"
#include "package/file_table.h"
#include "package/strings.h"

using namespace tessel;
namespace fs = std::filesystem;

namespace {

// The words mix tags, entities and both kinds of line break, so files made from them give the
// viewer's conversion something to strip, replace and join.
std::string Text(size_t n, unsigned seed) {
  static const char* const kWords[] = {"tessel ", "<b>bold</b> ", "&amp; ", "&nbsp;", "\r\n", "line\n", "Acme ", "&lt;x&gt; "};
  return testing::WordText(kWords, n, seed);
}

// Switches on the optional settings: the integrity check, the registry import with its
// settings.reg, the licence block and a default folder. The blanks around the title are there for
// ReadTrimmed to remove.
PackageSpec Licensed() {
  PackageSpec s;
  s.integrity_flag = 1;
  s.registry_import = 1;
  s.licence_flag = 1;
  s.licence = Text(600, 1);
  s.title = "  Licensed  ";
  s.copyright = "(c) Acme";
  s.colour_name = "clred";
  s.r = " 999";
  s.default_folder_flag = 1;
  s.default_folder = "C:\\Program Files\\Licensed";
  s.files = {fuzz::File("a.txt", Text(200, 2)), fuzz::File("settings.reg", "REGEDIT4\r\n")};
  s.tail.desktop = {true, {"Licensed", "a.txt"}};
  return s;
}

// Changes only the files, so the settings fields and the tail stay those of UninstallSpec; main
// relies on this for the uninstall seeds. File 6, for example, becomes d2\f6.txt made with
// Text(11, 6).
PackageSpec ManyFiles(size_t count) {
  PackageSpec s = fuzz::UninstallSpec();
  s.files.clear();
  for (size_t i = 0; i < count; ++i)
    s.files.push_back(fuzz::File("d" + DecimalText(static_cast<int64_t>(i % 4)) + "\\f" +
                                     DecimalText(static_cast<int64_t>(i)) + ".txt",
                                 Text(5 + i % 40, static_cast<unsigned>(i))));
  return s;
}

// A view flag other than 1 keeps the View command, so these files can be shown: mixed-case
// entities, one text each in GB and Big5 bytes, and an empty file.
PackageSpec Viewer() {
  PackageSpec s;
  s.integrity_flag = 0;
  s.view_flag = 0;
  s.title = "Viewer";
  s.files = {fuzz::File("page.htm", "<html><title>x</title>&copy; 2026 &QUOT;q&quot;</html>"),
             fuzz::File("gb.txt", "\xc4\xe3\xba\xc3\r\n"), fuzz::File("big5.txt", "\xa7\x41\xa6\x6e\r\n"),
             fuzz::File("empty.txt", "")};
  return s;
}

// Adds two entries whose line and block are set by hand: one path climbs out of the install
// folder, and one block is four 0xff bytes and an "x" instead of EncodeBlock's output. The
// settings stay those of UninstallSpec.
PackageSpec Damaged() {
  PackageSpec s = fuzz::UninstallSpec();
  PackageFile odd;
  odd.entry_line = "..\\outside.txt|5|" + CrcText(Crc32("hello")) + "-3";
  odd.block = EncodeBlock("hello");
  s.files.push_back(odd);
  PackageFile huge;
  huge.entry_line = "huge.bin|9|00000000999999999999";
  huge.block = std::string("\xff\xff\xff\xff", 4) + "x";
  s.files.push_back(huge);
  return s;
}

std::vector<PackageSpec> Installers() {
  PackageSpec bare;
  bare.integrity_flag = 0;
  return {fuzz::UninstallSpec(), Licensed(), ManyFiles(30), Viewer(), Damaged(), bare};
}

// One target's seed folder, created on construction. Numbering restarts at 0 in each run, so a
// rerun overwrites seeds of the same number and leaves higher-numbered ones in place.
class Seeds {
 public:
  Seeds(const fs::path& root, const char* target) : dir_(root / target) { fs::create_directories(dir_); }
  void Add(const std::string& bytes) {
    // Binary mode keeps the bytes exact; text mode on Windows would turn each LF into CR LF.
    std::ofstream(dir_ / ("seed-" + std::to_string(n_++)), std::ios::binary) << bytes;
  }
  int count() const { return n_; }

 private:
  fs::path dir_;
  int n_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-corpus OUT\n");
    return 2;
  }
  fs::path out = argv[1];
  Seeds settings(out, "settings"), inspect(out, "inspect"), table(out, "file_table"), tail(out, "install_tail"),
      text(out, "text"), uninstall(out, "uninstall");

  for (const PackageSpec& recipe : Installers()) {
    std::string package, image, error;
    if (!WritePackage(recipe, fuzz::FakeStub(), &package, &error) ||
        !WriteUninstallerImage(recipe, fuzz::FakeStub(), &image, &error)) {
      std::fprintf(stderr, "make-corpus: %s\n", error.c_str());
      return 1;
    }
    // Drops the stub and keeps the header block and payload, the form PackageFromParts turns back
    // into a package.
    std::string parts = fuzz::PartsFromPackage(package), image_parts = fuzz::PartsFromPackage(image);
    // The settings target takes this first byte modulo 4 as its switch, so 0 to 3 reach each
    // choice once. Only "/u" gets the uninstaller image.
    settings.Add(std::string(1, '\0') + parts);
    settings.Add(std::string(1, '\1') + parts);  // "/c", then the install run
    settings.Add(std::string(1, '\2') + parts);  // "/v", then every file shown
    settings.Add(std::string(1, '\3') + image_parts);  // "/u"
    // The low bit set asks the inspect target for --verify.
    inspect.Add(std::string(1, '\1') + parts);
    inspect.Add(std::string(1, '\1') + image_parts);

    fuzz::Machine m;
    App& app = m.Start(package, {"/c"});
    // Start has read the settings, so the table's position is known. Loading the table moves the
    // package past the sized block, which makes the position afterwards minus this one the block's
    // length: from 500 to 740, 240 bytes are cut out.
    int64_t from = app.settings.file_table_position;
    FileTable loaded;
    LoadFileTable(app.platform, *app.package, app.settings.file_table_position, &loaded);
    table.Add(package.substr(static_cast<size_t>(from), static_cast<size_t>(app.package->Position() - from)));

    bool ok = false;
    tail.Add(EncodeTail(recipe.tail, &ok));
  }

  // Uninstallers sharing the uninstall target's settings block: what follows it.
  for (const PackageSpec& recipe : {fuzz::UninstallSpec(), ManyFiles(120), Damaged()}) {
    std::string image;
    WriteUninstallerImage(recipe, fuzz::FakeStub(), &image, nullptr);
    // The uninstall target puts its own settings block in front of each input, so the seed starts
    // where that block ends.
    uninstall.Add(image.substr(static_cast<size_t>(fuzz::SettingsEnd(image))));
  }
  InstallTail group = testing::EveryRecordTail();
  // Adds s0 to s19 to the shortcuts the group already has, for a longer group record than the
  // recipes' tails.
  for (int i = 0; i < 20; ++i) group.group.shortcuts.push_back({"s" + DecimalText(i), "a.exe"});
  group.group.kind = 2;
  bool ok = false;
  tail.Add(EncodeTail(group, &ok));

  for (const char* sample : {"<html><head><title>t</title></head><body>a &lt;b&gt; &amp; &copy; &quot;c&quot;&nbsp;d</body></html>\r\n",
                             "line one\r\nline two\nstill two\r\n\r\n<unclosed",
                             "&AMP;&Lt;&gT;&nbsp&nbsp;&copy&quot&", "\xc4\xe3\xba\xc3\xca\xc0\xbd\xe7\r\n",
                             "\xa7\x41\xa6\x6e\xa5\x40\xac\xc9\r\n"}) {
    // The text target takes the first byte modulo 3 as the language, so every sample is tried with
    // each. The std::string is needed: a char plus a const char* would only move the pointer.
    for (char language : {'\0', '\1', '\2'}) text.Add(std::string(1, language) + sample);
  }

  // A full run counts 24 settings, 12 inspect, 6 file_table, 7 install_tail, 15 text and 3
  // uninstall seeds.
  std::printf("make-corpus: %d settings, %d inspect, %d file_table, %d install_tail, %d text, %d uninstall seeds\n",
              settings.count(), inspect.count(), table.count(), tail.count(), text.count(), uninstall.count());
  return 0;
}
