// `tessel build`: the manifest schema, the folder walk, and the errors that
// must name their field and leave no package behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "commands.h"
#include "manifest.h"
#include "package/crc32.h"
#include "package/layout.h"
#include "package/writer.h"
#include "package/writer/resources.h"
#include "package_dump.h"
#include "progress.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tessel {
namespace {

using testing::HostFileBytes;
using testing::PutHostFile;
using testing::SourceRoot;
using testing::TempDir;

// A stand-in stub so the tests do not wait for the cross build.
fs::path FakeStub(const TempDir& dir) {
  // 2048 bytes is enough for the builds here because they put their data at a fixed payload
  // offset, and a stub has to end at or before it. StubProblemsAreReportedAndNothingIsWritten has
  // the opposite case, one byte past that offset. This stub has no resources, so a test whose
  // build rewrites the manifest resource needs the real one.
  std::string stub(2048, '\0');
  stub[0] = 'M';
  stub[1] = 'Z';
  PutHostFile(dir / "stub.exe", stub);
  return dir / "stub.exe";
}

// Opens the package through the same stream layer as the tools and decodes it to a document. If
// the open fails, the failure is recorded and a null Value comes back, so the lookups that follow
// report missing keys as well. Keep the result in a named variable, since the helpers below return
// references into it.
Value Dump(const fs::path& package) {
  std::string error;
  StreamPtr s = OpenHostFileForReading(package.string(), &error);
  EXPECT_TRUE(s) << error;
  return s ? DumpPackage(*s, DumpOptions{true}) : Value();
}

// Looks a key up without ending the test: a missing key records a failure and yields one shared
// null Value, so nested calls such as At(At(doc, "header"), "crc_matches") still have something to
// refer to. The result points into `v`, which must outlive it.
const Value& At(const Value& v, const std::string& key) {
  static const Value kNull;
  const Value* found = v.Find(key);
  EXPECT_TRUE(found) << "no " << key;
  return found ? *found : kNull;
}

// Settings item `item` of a dump.
const Value& Item(const Value& doc, int item) {
  // Settings are found by their "item" number and not by position, so a test does not depend on
  // where an item stands in the list. The first match wins. An absent number is a recorded failure
  // and yields the null Value, as in At.
  static const Value kNull;
  const Value& items = At(At(doc, "settings"), "items");
  for (size_t i = 0; i < items.Size(); ++i)
    if (At(items[i], "item").AsInt() == item) return items[i];
  ADD_FAILURE() << "no item " << item;
  return kNull;
}

// Finds a tail record by its display name. Repeated records are numbered from 1 in these names,
// while the recipe's arrays count from 0: key_removals[1] of the recipe is "key removal 2" here.
const Value& Record(const Value& doc, const std::string& name) {
  static const Value kNull;
  const Value& records = At(At(doc, "tail"), "records");
  for (size_t i = 0; i < records.Size(); ++i)
    if (At(records[i], "name").AsString() == name) return records[i];
  ADD_FAILURE() << "no record " << name;
  return kNull;
}

// Builds the demo that ships in the source tree, so a change to its manifest or its files has to
// be matched by the values below. The package is judged only through its dump, which covers the
// writer and the reader together.
TEST(CliBuild, DemoBuildsAndReadsBack) {
  TempDir dir;
  fs::path out = dir / "demo-setup.exe";
  BuildResult r = BuildPackage((SourceRoot() / "examples/demo/tessel.toml").string(), out.string(),
                               FakeStub(dir).string());
  ASSERT_TRUE(r.ok) << r.message;
  Value doc = Dump(out);
  EXPECT_EQ(At(doc, "problems").Size(), 0u) << RenderText(doc);
  EXPECT_EQ(At(doc, "notes").Size(), 0u) << RenderText(doc);
  EXPECT_TRUE(At(At(doc, "header"), "crc_matches").AsBool());
  EXPECT_EQ(At(Item(doc, 12), "value").AsString(), "TesselDemo");
  // The licence is expected with CRLF line ends. Searching for its first line leaves the rest of
  // the text free to change.
  EXPECT_NE(At(Item(doc, 14), "value").AsString().find("Tessel Demo licence\r\n"), std::string::npos);
  const Value& files = At(doc, "files");
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.Size(); ++i) {
    paths.push_back(At(files[i], "path").AsString());
    EXPECT_EQ(At(files[i], "verified").AsString(), "ok");
  }
  // The order is part of the check. Folder files are sorted by path, so docs\guide.txt comes
  // before docs\notes\changes.txt ('g' before 'n').
  std::vector<std::string> expected = {"bin\\hello.bat", "docs\\guide.txt", "docs\\notes\\changes.txt",
                                       "licence.txt", "readme.txt"};
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(At(Record(doc, "autorun"), "program").AsString(), "bin\\hello.bat");
  EXPECT_EQ(At(Record(doc, "desktop shortcut"), "flag").AsInt(), 1);
  const Value& group = Record(doc, "program group");
  EXPECT_EQ(At(group, "flag").AsInt(), 2);
  EXPECT_EQ(At(group, "shortcuts").Size(), 2u);
}

// Every record and item a manifest can say, checked on the recipe it becomes.
// The complete example of docs/manifest.md builds as printed and holds what
// the page says it does.
TEST(CliBuild, ReferenceExampleBuilds) {
  // Takes the example straight from the documentation page, so page and builder cannot drift apart
  // unnoticed. Only the first toml block is read, which means the complete example has to stay
  // ahead of any other toml block on the page.
  std::string page = HostFileBytes(SourceRoot() / "docs/manifest.md");
  size_t start = page.find("```toml\n");
  ASSERT_NE(start, std::string::npos);
  // Skips the opening fence: three backticks, "toml" and the newline are 3 + 4 + 1 = 8 characters.
  start += 8;
  TempDir dir;
  // The example ends at the next three backticks. If there were none, find would give npos and the
  // huge count would make substr take the rest of the page, which would then fail as TOML.
  PutHostFile(dir / "tessel.toml", page.substr(start, page.find("```", start) - start));
  // The host files the example refers to, laid out beside the manifest because relative paths are
  // resolved from the manifest's folder. Renaming one on the page means renaming it here.
  PutHostFile(dir / "licence.txt", "Acme licence\r\n");
  PutHostFile(dir / "payload/tool.exe", "MZ");
  PutHostFile(dir / "payload/help/index.html", "<p>help</p>");
  BuildResult r = BuildPackage((dir / "tessel.toml").string(), (dir / "acme-setup.exe").string(),
                               FakeStub(dir).string());
  ASSERT_TRUE(r.ok) << r.message;
  Value doc = Dump(dir / "acme-setup.exe");
  EXPECT_EQ(At(doc, "problems").Size(), 0u) << RenderText(doc);
  EXPECT_EQ(At(doc, "files").Size(), 3u);
  EXPECT_EQ(At(Item(doc, 18), "value").AsString(), "Acme\\Tool");
  EXPECT_EQ(At(Record(doc, "desktop shortcut"), "target").AsString(), "tool.exe");
  EXPECT_EQ(At(Record(doc, "program group"), "shortcuts").Size(), 3u);
  EXPECT_EQ(At(Record(doc, "file type"), "extension").AsString(), ".acme");
  EXPECT_EQ(At(Record(doc, "key removal 1"), "key_path").AsString(), "Software\\Acme\\Tool");
}

// Two stages share one manifest. LoadManifest alone shows how each key lands in the recipe, then a
// full build and dump show that chosen values survive being written and read. A new manifest key
// belongs in the text below and in the checks on the recipe.
TEST(CliBuild, ManifestSaysEveryItemAndRecord) {
  TempDir dir;
  PutHostFile(dir / "lic.txt", "L1\r\nL2\r\n");
  // The length is passed because the data starts with a NUL. Built from the bare literal, the
  // string would end at once and the file would be empty.
  PutHostFile(dir / "host/extra.bin", std::string("\0\1\2", 3));
  // In the raw string backslashes reach the TOML parser untouched, and TOML's single-quoted
  // strings keep them too, so 'D:\Apps\X\' needs no doubling. `output` has to stand before the
  // first table header, or TOML would make it a key of that table.
  PutHostFile(dir / "m.toml", R"toml(
output = "out/x.exe"
[header]
hide_view = true
unpacked_size = 105906176
[window]
title = "  App  "
copyright = "(c)"
text_colour = "clinfobk"
red = 0
green = " 999"
blue = 255
[install]
folder = 'D:\Apps\X\'
app_name = "X"
licence = "lic.txt"
import_registry = true
check_crc = 2
stop_on_bad_crc = true
[raw]
byte5 = 5
byte8 = 8
byte9 = 9
byte19 = 19
[[file]]
path = "docs/inline.txt"
text = "inline"
[[file]]
path = 'bin\extra.bin'
source = "host/extra.bin"
[register]
files = ['bin\a.dll', "bin/b.exe"]
external = true
[run_after]
program = 'bin\x.exe'
external = true
parameters = "/first"
[autorun]
program = 'bin\tray.exe'
external = true
[exe_verb]
verb = "Open with X"
program = 'bin\x.exe'
external = true
argument = "-x"
exe_only = true
[file_verb]
verb = "Send to X"
program = 'bin\x.exe'
external = true
[folder_verb]
verb = "X here"
program = 'bin\x.exe'
external = true
argument = "--dir"
[file_type]
extension = ".XDOC"
description = "X document"
program = 'bin\x.exe'
external = true
[[remove_key]]
root = "HKLM"
key = 'software\x'
[[remove_key]]
root = 7
key = "  "
[desktop]
name = "X"
target = 'bin\x.exe'
external = true
[group]
menu = "programs"
name = "X"
[[group.shortcut]]
name = "X"
target = 'bin\x.exe'
external = true
[[remove_file]]
base = "windows"
name = "x.ini"
[[remove_file]]
base = 0
name = 'logs\x.log'
)toml");
  Manifest m = LoadManifest((dir / "m.toml").string());
  const PackageSpec& s = m.recipe;
  // With no output argument the manifest's own `output` applies, resolved against the folder of
  // the manifest and not the current folder.
  EXPECT_EQ(m.output, (dir / "out/x.exe").string());
  EXPECT_EQ(s.view_flag, 1);
  // unpacked_size is optional in the recipe. The fallback of 0 makes a missing value fail this
  // comparison instead of reading an empty optional.
  EXPECT_EQ(s.unpacked_size.value_or(0), 105906176u);
  EXPECT_EQ(s.title, "  App  ");
  EXPECT_EQ(s.colour_name, "clinfobk");
  // The gradient values are kept as text. An integer such as 0 becomes "0", while a string goes in
  // with its leading blank, as the next line shows.
  EXPECT_EQ(s.r, "0");
  EXPECT_EQ(s.g, " 999");  // strings are stored as written
  EXPECT_EQ(s.b, "255");
  EXPECT_EQ(s.default_folder_flag, 1);
  EXPECT_EQ(s.default_folder, "D:\\Apps\\X\\");
  EXPECT_EQ(s.app_name_flag, 1);
  EXPECT_EQ(s.licence_flag, 1);
  EXPECT_EQ(s.licence, "L1\r\nL2\r\n");
  EXPECT_EQ(s.registry_import, 1);
  // check_crc takes a boolean or a byte. A number has to pass through as it is, so 2 must not be
  // reduced to 1 the way `true` is stored.
  EXPECT_EQ(s.integrity_flag, 2);
  EXPECT_EQ(s.stop_on_mismatch, 1);
  EXPECT_EQ(s.unused5 + s.unused8 + s.unused9 + s.unused19, 5 + 8 + 9 + 19);
  ASSERT_EQ(s.files.size(), 2u);
  // The manifest wrote docs/inline.txt with a slash. Package paths use backslashes, so the loader
  // converts the separator.
  EXPECT_EQ(s.files[0].relative_path, "docs\\inline.txt");
  // An inline text is carried in `data`. A file named by `source` is carried as a host path
  // instead, and its contents are read while the package is written.
  EXPECT_EQ(s.files[0].data, "inline");
  EXPECT_EQ(s.files[1].source_path, (dir / "host/extra.bin").string());

  const InstallTail& t = s.tail;
  EXPECT_TRUE(t.has_registration_list);
  // The list is one string with CRLF between entries and none after the last. The slash in
  // "bin/b.exe" is converted as in file paths.
  EXPECT_EQ(t.registration_list, "bin\\a.dll\r\nbin\\b.exe");
  // has_parameters tells whether the key was given at all. run_after gives it and autorun leaves
  // it out, so both states are covered; has_argument does the same for the verbs.
  EXPECT_TRUE(t.run_after.present && t.run_after.has_parameters);
  EXPECT_EQ(t.run_after.parameters, "/first");
  EXPECT_TRUE(t.autorun.present && !t.autorun.has_parameters);
  EXPECT_EQ(t.exe_verb.exe_only, 1);
  EXPECT_EQ(t.exe_verb.argument, "-x");
  EXPECT_TRUE(t.any_verb.present && !t.any_verb.has_argument);
  EXPECT_EQ(t.folder_verb.argument, "--dir");
  EXPECT_EQ(t.file_type.extension, ".XDOC");
  // Key removals have three fixed slots, filled from the front in manifest order. Two entries
  // leave the third slot not present.
  EXPECT_TRUE(t.key_removals[0].present && t.key_removals[1].present && !t.key_removals[2].present);
  // Root names are turned into numbers, so "HKLM" becomes 2. A number is taken as given, which is
  // how 7 gets through although the manifest uses no name for it.
  EXPECT_EQ(t.key_removals[0].root, 2);
  EXPECT_EQ(t.key_removals[1].root, 7);
  // A key of two blanks is stored untrimmed. The dump is checked for the same two blanks further
  // down, so neither the writer nor the reader may trim it.
  EXPECT_EQ(t.key_removals[1].key_path, "  ");
  EXPECT_EQ(t.desktop.shortcut.target, "bin\\x.exe");
  EXPECT_EQ(t.group.kind, 1);
  ASSERT_EQ(t.group.shortcuts.size(), 1u);
  // The base folder works like the key root: the name "windows" becomes 2 and a plain 0 stays 0.
  EXPECT_EQ(t.file_removals[0].base, 2);
  EXPECT_EQ(t.file_removals[1].base, 0);
  EXPECT_EQ(t.file_removals[1].name, "logs\\x.log");
  EXPECT_FALSE(t.file_removals[2].present);

  // And the package it makes reads back with the same values.
  BuildResult r = BuildPackage((dir / "m.toml").string(), "", FakeStub(dir).string());
  ASSERT_TRUE(r.ok) << r.message;
  // The build was given an empty output argument, so the package lands where the manifest says.
  // Nothing in this test creates the out folder, so the build has to.
  Value doc = Dump(dir / "out/x.exe");
  EXPECT_EQ(At(doc, "problems").Size(), 0u) << RenderText(doc);
  // Item 6 is where check_crc is stored, still 2 after the round trip.
  EXPECT_EQ(At(Item(doc, 6), "value").AsInt(), 2);
  EXPECT_EQ(At(Record(doc, "key removal 2"), "key_path").AsString(), "  ");
  EXPECT_EQ(At(Record(doc, "file removal 2"), "file_name").AsString(), "logs\\x.log");
  EXPECT_EQ(At(At(doc, "header"), "unpacked_size").AsInt(), 105906176);
}

// Checks each route by which text enters a recipe: a manifest string, a licence text, a file name
// from the source folder and a list entry. Each is UTF-8 on the host and code page bytes in the
// recipe. The second half covers the length limit and the refusals.
TEST(CliBuild, CodePageTurnsTextsIntoTheRuntimesBytes) {
  TempDir dir;
  PutHostFile(dir / "p/\xe8\xaf\xb4\xe6\x98\x8e.txt", "x");  // "说明.txt"
  PutHostFile(dir / "m.toml", "codepage = 936\n[window]\ntitle = \"\xe4\xb8\xad\xe6\x96\x87\"\n"
                      "[install]\nfolder = 'App'\nlicence_text = \"\xe8\xae\xb8\"\n[files]\nsource = \"p\"\n"
                      "[register]\nfiles = [\"\xe4\xb8\xad.dll\"]\nexternal = true\n");
  Manifest m = LoadManifest((dir / "m.toml").string());
  // The two characters take six bytes as UTF-8 and four in code page 936, D6 D0 and CE C4.
  EXPECT_EQ(m.recipe.title, "\xd6\xd0\xce\xc4");
  EXPECT_EQ(m.recipe.licence, "\xd0\xed");
  ASSERT_EQ(m.recipe.files.size(), 1u);
  // The name comes from the folder walk and not from the manifest text, yet it is converted the
  // same way. The ASCII ".txt" keeps its bytes.
  EXPECT_EQ(m.recipe.files[0].relative_path, "\xcb\xb5\xc3\xf7.txt");
  EXPECT_EQ(m.recipe.files[0].data, "");  // contents are read from the file as they are
  EXPECT_EQ(m.recipe.tail.registration_list, "\xd6\xd0.dll");

  // Stored strings hold at most 255 bytes, counted after conversion. This title is over the limit
  // as UTF-8 (86 x 3 = 258) but fits in code page 936 (86 x 2 = 172), so it shows which count is
  // used.
  std::string cjk;  // 86 three-byte characters: 258 bytes as UTF-8, 172 in code page 936
  for (int i = 0; i < 86; ++i) cjk += "\xe4\xb8\xad";
  // One byte past the limit after conversion: 128 x 2 = 256.
  std::string cjk_long;  // 128 characters: 256 bytes in code page 936
  for (int i = 0; i < 128; ++i) cjk_long += "\xe4\xb8\xad";
  const struct {
    std::string manifest;
    std::string says;
  } bad[] = {
      {"codepage = 936\n[window]\ntitle = \"\xf0\x9f\x98\x80\"\n",
       "window.title: \"\xf0\x9f\x98\x80\": the character \"\xf0\x9f\x98\x80\" (U+1F600) has no form in code page 936"},
      {"codepage = 1\n", "codepage: 1 is not a code page"},
      {"codepage = 70000\n", "codepage: 70000 is out of range"},
      {"codepage = 936\n[window]\ntitle = \"" + cjk_long + "\"\n", "window.title: 256 bytes"},
      // Without a code page nothing but ASCII is stored: UTF-8 bytes would show as other characters.
      {"[window]\ntitle = \"" + cjk + "\"\n", "is not plain ASCII"},
  };
  // The same bad.toml is overwritten for each case. ADD_FAILURE is reached only when LoadManifest
  // returns, and an exception other than ManifestError is not caught here, so gtest reports that
  // as a failure too.
  for (const auto& c : bad) {
    PutHostFile(dir / "bad.toml", c.manifest);
    try {
      LoadManifest((dir / "bad.toml").string());
      ADD_FAILURE() << "accepted: " << c.manifest;
    } catch (const ManifestError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // The title that was refused without a code page loads with one: 172 bytes are within the 255.
  PutHostFile(dir / "ok.toml", "codepage = 936\n[window]\ntitle = \"" + cjk + "\"\n[install]\nfolder = 'App'\n");
  EXPECT_EQ(LoadManifest((dir / "ok.toml").string()).recipe.title.size(), 172u);
}

// Names and texts beyond ASCII: stored in the manifest's code page, refused
// without one (with the code page to set) and when a character has no form
// in it (naming the item and the character).
TEST(CliBuild, NonAsciiNamesGoIntoTheCodePageOrAreRefused) {
  // Each case fills either `stored` or `refused`. `refused` holds several fragments of one error
  // separated by "|", which lets a case skip the parts of the message that vary, such as the
  // temporary folder's path.
  const struct {
    const char* name;
    std::string top;       // the manifest's first lines
    std::string file;      // a file name in the source folder, UTF-8
    std::string stored;    // its stored bytes, or
    std::string refused;   // the parts of the error
  } cases[] = {
      {"western", "codepage = 1252\n", "Caf\xc3\xa9 \xc3\x9cn\xc3\xaf" "code.txt", "Caf\xe9 \xdcn\xef" "code.txt", ""},
      {"traditional chinese", "codepage = 950\n", "\xe8\xaa\xaa\xe6\x98\x8e.txt", "\xbb\xa1\xa9\xfa.txt", ""},
      {"unrepresentable", "codepage = 1252\n", "\xe4\xb8\xad.txt", "",
       "files.source: " "|/\xe4\xb8\xad.txt: \"\xe4\xb8\xad.txt\": the character \"\xe4\xb8\xad\" (U+4E2D) has no form in code page 1252"},
      {"western without code page", "", "Caf\xc3\xa9.txt", "",
       "files.source: |Caf\xc3\xa9.txt\" is not plain ASCII|codepage = 1252 for Western European"},
      {"chinese without code page", "", "\xe8\xaa\xaa\xe6\x98\x8e.txt", "",
       "is not plain ASCII|codepage = 936 for Simplified Chinese or 950 for Traditional Chinese"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PutHostFile(dir / "p" / c.file, "x");
    PutHostFile(dir / "m.toml", c.top + "[install]\nfolder = 'C:\\X\\'\n[files]\nsource = \"p\"\n");
    // Both outcomes are checked against the case: a load that succeeds must not have had a refusal
    // listed, and a load that throws must have had one. Neither can pass for the other.
    try {
      Manifest m = LoadManifest((dir / "m.toml").string());
      ASSERT_EQ(m.recipe.files.size(), 1u);
      EXPECT_EQ(m.recipe.files[0].relative_path, c.stored);
      EXPECT_TRUE(c.refused.empty());
    } catch (const ManifestError& e) {
      ASSERT_FALSE(c.refused.empty()) << e.what();
      std::stringstream parts(c.refused);
      // Each fragment is looked for on its own, so their order in the message does not matter.
      for (std::string part; std::getline(parts, part, '|');)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << part << "\n" << e.what();
    }
  }
}

// The code page goes into the package where the runtime never reads, and
// `inspect` shows each text decoded with its stored bytes beside it.
TEST(CliBuild, PackageRecordsItsCodePageForTheTools) {
  TempDir dir;
  PutHostFile(dir / "p/Caf\xc3\xa9.txt", "x");
  // The title's literal is split after \x9c because "b" and "e" are hex digits too. Written in one
  // piece, the escape would swallow them and no longer be a single byte.
  PutHostFile(dir / "m.toml", "codepage = 1252\n[window]\ntitle = \"\xc3\x9c" "ber 1.0\"\n[install]\nfolder = 'C:\\X\\'\n"
              "[files]\nsource = \"p\"\n");
  fs::path out = dir / "cp.exe";
  BuildResult r = BuildPackage((dir / "m.toml").string(), out.string(), FakeStub(dir).string());
  ASSERT_TRUE(r.ok) << r.message;
  std::string bytes = HostFileBytes(out);
  // The record is the code page as a 16-bit little-endian number followed by the letters "cp":
  // 1252 is 0x04E4, so the bytes are E4 04.
  EXPECT_EQ(bytes.substr(kCodePageRecordOffset, 4), std::string("\xe4\x04" "cp", 4));  // 1252
  Value doc = Dump(out);
  EXPECT_EQ(At(doc, "codepage").AsInt(), 1252);
  EXPECT_EQ(At(Item(doc, 15), "value").AsString(), "\xc3\x9c" "ber 1.0");
  // Eight stored bytes for eight characters: the first letter is the single byte DC in code page
  // 1252, where UTF-8 needs C3 9C.
  EXPECT_EQ(At(Item(doc, 15), "value_bytes").AsString(), "DC 62 65 72 20 31 2E 30");
  EXPECT_EQ(At(At(doc, "files")[0], "path").AsString(), "Caf\xc3\xa9.txt");
  EXPECT_EQ(At(At(doc, "files")[0], "path_bytes").AsString(), "43 61 66 E9 2E 74 78 74");
  std::string json;
  EXPECT_EQ(InspectPackage(out.string(), true, false, &json), 0);
  EXPECT_NE(json.find("\"path\": \"Caf\xc3\xa9.txt\""), std::string::npos) << json;
}

// File table paths live in a block, not in a stored string: no 255-byte limit.
TEST(CliBuild, LongPackagePathsAreNotCut) {
  TempDir dir;
  // The four backslashes are two in the manifest, and a TOML double-quoted string reads those two
  // as one separator.
  std::string path = std::string(150, 'a') + "\\\\" + std::string(150, 'b') + ".txt";
  PutHostFile(dir / "m.toml", "[install]\nfolder = 'Long'\n[[file]]\npath = \"" + path + "\"\ntext = \"x\"\n");
  Manifest m = LoadManifest((dir / "m.toml").string());
  ASSERT_EQ(m.recipe.files.size(), 1u);
  // 150 + 1 + 150 + 4 = 305 characters, with the separator counted once. That is well past the 255
  // bytes allowed for a stored string.
  EXPECT_EQ(m.recipe.files[0].relative_path.size(), 305u);
}

// A path longer than Windows takes under the default folder builds, with a
// warning that names the longest; paths that fit say nothing. Counted in
// characters of the code page, and under Program Files (x86).
TEST(CliBuild, PathsLongerThanWindowsTakesAreWarnedOf) {
  TempDir dir;
  const std::string base = "C:\\Program Files (x86)\\Acme\\Tool\\";  // 33 characters
  const std::string folder = std::string(100, 'd');
  // Path lengths add up from the base (33), the folder of 100 letters with its separator (101) and
  // the name: 33 + 101 + 125 = 259 is the last that fits. In the third case the folder alone has
  // 33 + 120 + 1 + 124 = 278 characters. Its file is past 259 as well, yet only the folder is
  // warned of. "D:\A\" counts 5 in place of 33.
  const struct {
    const char* name;
    std::string codepage, folder, path;
    const char* warning;  // null: none
  } cases[] = {
      {"fits", "", "Acme\\Tool", folder + "\\" + std::string(259 - 33 - 101, 'f'), nullptr},
      {"one past", "", "Acme\\Tool", folder + "\\" + std::string(260 - 33 - 101, 'f'),
       "1 file path passes 259 characters, which Windows does not open (that file's step fails); the longest is 260"},
      {"in a folder too long", "", "Acme\\Tool", std::string(120, 'a') + "\\" + std::string(124, 'b') + "\\c.txt",
       "1 file lies in a folder past 247 characters, which Windows does not make (the install stops there)"},
      {"characters, not bytes", "codepage = 1252\n", "Acme\\Tool",
       folder + "\\" + std::string(259 - 33 - 101 - 4, 'f') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", nullptr},
      {"a folder with its drive", "", "D:\\A", folder + "\\" + std::string(259 - 5 - 101, 'f'), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // short.txt fits in each case, so a warning that counts "1 file" shows that only the long path
    // was counted.
    PutHostFile(dir / "m.toml", c.codepage + "[install]\nfolder = '" + c.folder + "'\n[[file]]\npath = '" + c.path +
                                    "'\ntext = \"x\"\n[[file]]\npath = 'short.txt'\ntext = \"y\"\n");
    BuildResult r = BuildPackage((dir / "m.toml").string(), (dir / "out.exe").string(), FakeStub(dir).string());
    ASSERT_TRUE(r.ok) << r.message;
    if (!c.warning) {
      // The streamed operand is evaluated only when the check fails, which means there is a
      // warning to print. With an empty list warnings[0] is not touched.
      EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
      continue;
    }
    ASSERT_EQ(r.warnings.size(), 1u);
    // A relative folder is measured under Program Files (x86), the longer of the usual places, and
    // the warning has to say so.
    EXPECT_NE(r.warnings[0].find("under " + base), std::string::npos) << r.warnings[0];
    EXPECT_NE(r.warnings[0].find(c.warning), std::string::npos) << r.warnings[0];
  }
}

// Registration and .reg imports in a per-user package build, with a warning
// that names them; a per-machine package with both says nothing.
TEST(CliBuild, PerUserPackagesAreWarnedOfStepsThatNeedAdministratorRights) {
  // A per-user package rewrites the stub's manifest resource.
  if (!fs::is_regular_file(TESSEL_STUB_PATH)) GTEST_SKIP() << "no stub at " << TESSEL_STUB_PATH;
  TempDir dir;
  // The two steps are switched separately, `reg_file` adding a [register] table and the install
  // text adding import_registry. So the warning is seen naming both, naming each alone, and
  // missing when there is nothing to name or the scope is per-machine.
  const struct {
    const char* install;
    bool reg_file;
    const char* warning;  // null: none
  } cases[] = {
      {"scope = 'user'\nimport_registry = true\n", true, "scope = \"user\": [register] and import_registry mostly write"},
      {"scope = 'user'\n", true, "scope = \"user\": [register] mostly write"},
      {"scope = 'user'\nimport_registry = true\n", false, "scope = \"user\": import_registry mostly write"},
      {"scope = 'user'\n", false, nullptr},
      {"import_registry = true\n", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.install);
    // The case's text has to follow directly after the folder line. Its keys belong to [install],
    // and the next table header would claim them otherwise.
    PutHostFile(dir / "m.toml", std::string("[install]\nfolder = 'Acme'\n") + c.install +
                                    "[[file]]\npath = 'a.dll'\ntext = \"x\"\n" +
                                    (c.reg_file ? "[register]\nfiles = ['a.dll']\n" : ""));
    BuildResult r = BuildPackage((dir / "m.toml").string(), (dir / "out.exe").string(), TESSEL_STUB_PATH);
    ASSERT_TRUE(r.ok) << r.message;
    if (!c.warning) {
      EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
      continue;
    }
    ASSERT_EQ(r.warnings.size(), 1u);
    // Position 0 means the warning begins with this text, so a step named in front of the expected
    // ones would fail the check.
    EXPECT_EQ(r.warnings[0].find(c.warning), 0u) << r.warnings[0];
  }
}

TEST(CliBuild, FolderFilesAreSortedAndComeFirst) {
  TempDir dir;
  // Each file's content is its own name, which lets the last check tell that a recipe entry points
  // at the right host file.
  for (const char* name : {"b.txt", "a/c.txt", "a/B/d.txt", "A.txt", "empty/.keep"})
    PutHostFile(dir / "payload" / name, name);
  fs::create_directories(dir / "payload/nothing/here");  // empty folders carry nothing
  PutHostFile(dir / "m.toml", "[install]\nfolder = 'Sorted'\n[files]\nsource = \"payload\"\n[[file]]\npath = \"0first.txt\"\ntext = \"\"\n");
  Manifest m = LoadManifest((dir / "m.toml").string(), (dir / "out.exe").string());
  std::vector<std::string> paths;
  for (const PackageFile& f : m.recipe.files) paths.push_back(f.relative_path);
  // Upper case sorts before lower case, so "A.txt" precedes "a\..." and "a\B" precedes "a\c.txt".
  // By name 0first.txt would lead, but [[file]] entries follow the folder's files.
  std::vector<std::string> expected = {"A.txt", "a\\B\\d.txt", "a\\c.txt", "b.txt", "empty\\.keep", "0first.txt"};
  EXPECT_EQ(paths, expected);
  // Entry 1 is a\B\d.txt in the package. Its source path still leads to the host file, whose
  // content is the name written with slashes.
  EXPECT_EQ(HostFileBytes(m.recipe.files[1].source_path), "a/B/d.txt");
}

// The package being built is never packed, even in its own source folder.
TEST(CliBuild, OutputInTheSourceFolderIsNotPacked) {
  TempDir dir;
  PutHostFile(dir / "app/readme.txt", "hi");
  PutHostFile(dir / "app/tessel.toml", "output = \"setup.exe\"\n[install]\nfolder = 'App'\n[files]\nsource = \".\"\n");
  // The stub is written beside app and not in it, otherwise it would be packed as one more file.
  fs::path stub = FakeStub(dir);
  // The second round is the real test. The first leaves setup.exe in the source folder, and the
  // walk must now leave it out; packing it would give three files and a package that grows with
  // each build.
  for (int round = 0; round < 2; ++round) {
    BuildResult r = BuildPackage((dir / "app/tessel.toml").string(), "", stub.string());
    ASSERT_TRUE(r.ok) << r.message;
  }
  Value doc = Dump(dir / "app/setup.exe");
  const Value& files = At(doc, "files");
  // The manifest is an ordinary file of the source folder and is packed, so two files are expected
  // with readme.txt.
  ASSERT_EQ(files.Size(), 2u);
  EXPECT_EQ(At(files[0], "path").AsString(), "readme.txt");
  EXPECT_EQ(At(files[1], "path").AsString(), "tessel.toml");
}

// One manifest that has to be refused. `field` and `reason` are plain pointers, so the strings
// behind them must live until ExpectRefused returns.
struct BadCase {
  const char* name;
  std::string manifest;
  const char* field;   // must appear in the message
  const char* reason;  // and so must this
};

// Builds `c` in a folder holding p/readme.txt and p/docs/x.txt: the build
// fails naming the field and the reason, and leaves the folder as it was.
void ExpectRefused(const BadCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  PutHostFile(dir / "p/readme.txt", "read me");
  PutHostFile(dir / "p/docs/x.txt", "x");
  PutHostFile(dir / "m.toml", c.manifest);
  fs::path stub = FakeStub(dir);
  // Taken after the manifest and the stub are in place, so a difference after the build can only
  // come from the build itself.
  std::vector<std::string> before = dir.Names();
  BuildResult r = BuildPackage((dir / "m.toml").string(), (dir / "out.exe").string(), stub.string());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find(c.field), std::string::npos) << r.message;
  EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
  EXPECT_EQ(dir.Names(), before);  // no package and no temporary left
}

// Makes a group with `n` shortcuts. Their target is not a file of the package, so the test that
// uses this also relies on the count being refused before the targets are looked up.
std::string ManyShortcuts(int n) {
  std::string s = "[group]\nmenu = \"startmenu\"\nname = \"G\"\n";
  for (int i = 0; i < n; ++i) s += "[[group.shortcut]]\nname = \"s" + std::to_string(i) + "\"\ntarget = \"a.txt\"\n";
  return s;
}

// Most of these manifests have no install.folder, which is an error too, so they also fix the
// order: the named field has to be reported ahead of the missing folder. The unreadable file case
// does set a folder, because it must get past the manifest and fail while the package is written.
TEST(CliBuild, BadManifestsNameTheFieldAndWriteNothing) {
  // One byte more than the 255 a stored string can hold.
  const std::string long_text(256, 'x');
  const BadCase cases[] = {
      {"unknown key", "[window]\ntitel = \"x\"\n", "window.titel", "unknown key"},
      {"unknown table", "[windw]\ntitle = \"x\"\n", "windw", "unknown key"},
      {"unknown top key", "colour = 1\n", "colour", "unknown key"},
      {"unknown record key", "[desktop]\nname = \"a\"\ntarget = \"a.txt\"\nicon = 1\n", "desktop.icon", "unknown key"},
      {"wrong type", "[window]\ntitle = 5\n", "window.title", "expected a string, found an integer"},
      {"wrong table type", "window = \"x\"\n", "window", "expected a table"},
      {"wrong flag type", "[install]\ncheck_crc = \"yes\"\n", "install.check_crc", "expected a boolean or a byte"},
      {"toml syntax", "[window\n", "m.toml:1", ""},
      {"missing folder", "[files]\nsource = \"nope\"\n", "files.source", "folder not found"},
      {"missing file", "[[file]]\npath = \"a.txt\"\nsource = \"missing.txt\"\n", "file[0].source", "file not found"},
      {"missing licence", "[install]\nlicence = \"nolicence.txt\"\n", "install.licence", "file not found"},
      {"folder as file", "[[file]]\npath = \"d\"\nsource = \"p/docs\"\n", "file[0].source", "not a regular file"},
      // Found and opened, then a read fails half-way through the build.
      {"unreadable file", "[install]\nfolder = 'Acme'\n[[file]]\npath = \"m.bin\"\nsource = \"/proc/self/mem\"\n", "/proc/self/mem", "cannot read"},
      {"both licences", "[install]\nlicence = \"p/readme.txt\"\nlicence_text = \"x\"\n", "install.licence_text", "not both"},
      {"long title", "[window]\ntitle = \"" + long_text + "\"\n", "window.title", "256 bytes"},
      {"long tail string", "[desktop]\nname = \"" + long_text + "\"\ntarget = \"a.txt\"\n", "desktop.name", "256 bytes"},
      {"long key path", "[[remove_key]]\nroot = \"HKCU\"\nkey = \"" + long_text + "\"\n", "remove_key[0].key", "more than the 255"},
      {"colour case", "[window]\ntext_colour = \"clRed\"\n", "window.text_colour", "unknown colour \"clRed\""},
      {"colour blank", "[window]\ntext_colour = \"clred \"\n", "window.text_colour", "unknown colour"},
      {"duplicate path", "[files]\nsource = \"p\"\n[[file]]\npath = \"README.TXT\"\ntext = \"\"\n", "file", "duplicate path \"README.TXT\""},
      {"file and folder", "[files]\nsource = \"p\"\n[[file]]\npath = \"docs\"\ntext = \"\"\n", "file", "is a file and also the folder"},
      {"dot dot", "[[file]]\npath = 'a\\..\\..\\x.txt'\ntext = \"\"\n", "file[0].path", "\"..\" part"},
      {"dot dot slash", "[[file]]\npath = \"../x.txt\"\ntext = \"\"\n", "file[0].path", "\"..\" part"},
      {"drive", "[[file]]\npath = 'C:\\x.txt'\ntext = \"\"\n", "file[0].path", "names a drive"},
      {"leading backslash", "[[file]]\npath = '\\x.txt'\ntext = \"\"\n", "file[0].path", "starts with"},
      {"separator in path", "[[file]]\npath = \"a|b.txt\"\ntext = \"\"\n", "file[0].path", "field separator"},
      {"dot dot target", "[desktop]\nname = \"d\"\ntarget = '..\\evil.exe'\n", "desktop.target", "\"..\" part"},
      {"drive program", "[autorun]\nprogram = 'C:\\x.exe'\n", "autorun.program", "names a drive"},
      {"bad register entry", "[register]\nfiles = [\"a.dll\", '\\b.dll']\n", "register.files[1]", "starts with"},
      {"too many shortcuts", ManyShortcuts(256), "group.shortcut", "256 entries, at most 255"},
      {"bad shortcut name", "[desktop]\nname = \"a/b\"\ntarget = \"a.txt\"\n", "desktop.name", "cannot have"},
      {"flag too big", "[install]\ncheck_crc = 256\n", "install.check_crc", "out of range"},
      {"flag negative", "[header]\nhide_view = -1\n", "header.hide_view", "out of range"},
      {"exe_only too big", "[exe_verb]\nverb = \"v\"\nprogram = \"a.exe\"\nexe_only = 300\n", "exe_verb.exe_only", "out of range"},
      {"raw byte too big", "[raw]\nbyte5 = 256\n", "raw.byte5", "out of range"},
      {"gradient out of range", "[window]\nred = 300\n", "window.red", "out of range"},
      {"unpacked size too big", "[header]\nunpacked_size = 4294967296\n", "header.unpacked_size", "out of range"},
      {"root name", "[[remove_key]]\nroot = \"HKEY_NOWHERE\"\nkey = \"x\"\n", "remove_key[0].root", "unknown name"},
      {"root out of range", "[[remove_key]]\nroot = 256\nkey = \"x\"\n", "remove_key[0].root", "out of range"},
      {"four key removals",
           "[[remove_key]]\nroot = 1\nkey = \"a\"\n[[remove_key]]\nroot = 1\nkey = \"b\"\n"
           "[[remove_key]]\nroot = 1\nkey = \"c\"\n[[remove_key]]\nroot = 1\nkey = \"d\"\n",
       "remove_key", "4 entries, at most 3"},
      {"group menu none with shortcuts", "[group]\nmenu = 0\nname = \"G\"\n", "group.menu", "writes no group"},
      {"group menu name", "[group]\nmenu = \"desktop\"\nname = \"G\"\n", "group.menu", "unknown name"},
      {"missing required", "[autorun]\nparameters = \"x\"\n", "autorun.program", "missing"},
      {"source and text", "[[file]]\npath = \"a.txt\"\ntext = \"\"\nsource = \"p/readme.txt\"\n", "file[0]", "exactly one"},
      {"extension", "[file_type]\nextension = \"txt\"\nprogram = \"a.exe\"\n", "file_type.extension", "not an extension"},
  };
  for (const BadCase& c : cases) ExpectRefused(c);
}

// In a double-byte code page a character's second byte may be 5C ("\") or
// 7C ("|"): the name rules walk characters, and a refusal quotes the text as
// the manifest wrote it, in UTF-8.
TEST(CliBuild, NameRulesGoByCharacterAndQuoteTheManifestsText) {
  // ソフト 83 5C 83 74 83 67, 表 95 5C, 能 94 5C in 932; 功 A5 5C, 許 B3 5C in 950.
  const std::string soft = "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88", hyo = "\xe8\xa1\xa8", no = "\xe8\x83\xbd";
  const std::string kou = "\xe5\x8a\x9f", kyo = "\xe8\xa8\xb1";
  // `stored_a` and `stored_b` are the code page bytes expected for `a` and `b`. Both names contain
  // a 5C byte that is half of a character, so a check that walks bytes would take it for a path
  // separator.
  const struct {
    const char* name;
    std::string top;
    std::string a, b;  // two names, each ending in a character whose second byte is 5C
    std::string stored_a, stored_b;
  } accepted[] = {
      {"932", "codepage = 932\n", soft, no, "\x83\x5c\x83\x74\x83\x67", "\x94\x5c"},
      {"950", "codepage = 950\n", kou, kyo, "\xa5\x5c", "\xb3\x5c"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Puts the two names wherever a backslash has a meaning: as path parts, where it separates,
    // and as an app name, where it is refused. Both names also stand at the end of the folder,
    // where a byte check would see a trailing separator.
    PutHostFile(dir / "m.toml", c.top + "[install]\nfolder = '" + c.a + "\\" + c.b + "'\napp_name = \"" + c.a +
                                    "\"\n[[file]]\npath = '" + c.b + "\\" + c.a + ".txt'\ntext = \"x\"\n"
                                    "[desktop]\nname = \"" + c.b + "\"\ntarget = '" + c.b + "\\" + c.a + ".txt'\n"
                                    "[exe_verb]\nverb = \"" + c.a + "\"\nprogram = '" + c.b + "\\" + c.a + ".txt'\n"
                                    "[[remove_key]]\nroot = \"HKCU\"\nkey = 'Software\\" + c.a + "'\n");
    Manifest m = LoadManifest((dir / "m.toml").string());
    EXPECT_EQ(m.recipe.app_name, c.stored_a);
    // Only the middle backslash is a separator. The stored folder still ends in byte 5C, as the
    // second half of the last character.
    EXPECT_EQ(m.recipe.default_folder, c.stored_a + "\\" + c.stored_b);
    ASSERT_EQ(m.recipe.files.size(), 1u);
    EXPECT_EQ(m.recipe.files[0].relative_path, c.stored_b + "\\" + c.stored_a + ".txt");
    EXPECT_EQ(m.recipe.tail.desktop.shortcut.name, c.stored_b);
    EXPECT_EQ(m.recipe.tail.exe_verb.verb, c.stored_a);
  }

  const std::string folder = "codepage = 932\n[install]\nfolder = 'Acme'\n";
  // The mirror image of the cases above: a real "\" or "|" right after a character ending in 5C
  // must still be found. The reasons are spelled in UTF-8 because the message quotes the manifest,
  // not the converted bytes. The last case shows that duplicates are compared without regard to
  // ASCII case.
  const struct {
    const char* name;
    std::string manifest;
    const char* field;
    std::string reason;
  } refused[] = {
      {"app name with a backslash", folder + "app_name = '" + soft + "\\x'\n", "install.app_name",
       "\"" + soft + "\\x\" holds a \"\\\""},
      {"file table separator", folder + "[[file]]\npath = '" + hyo + "|x.txt'\ntext = \"\"\n", "file[0].path",
       "\"" + hyo + "|x.txt\" holds a \"|\""},
      {"shortcut name with a backslash", folder + "[[file]]\npath = 'a.txt'\ntext = \"\"\n[desktop]\nname = '" + no +
                                            "\\x'\ntarget = 'a.txt'\n", "desktop.name",
       "\"" + no + "\\x\" holds a character"},
      {"duplicate path", folder + "[[file]]\npath = '" + soft + ".txt'\ntext = \"\"\n[[file]]\npath = '" + soft +
                             ".TXT'\ntext = \"\"\n", "file",
       "duplicate path \"" + soft + ".TXT\" (same as \"" + soft + ".txt\""},
  };
  // The c_str() pointer stays valid through the call because `refused` owns the string and
  // outlives it.
  for (const auto& c : refused) ExpectRefused({c.name, c.manifest, c.field, c.reason.c_str()});
}

// An install folder of the program's own, and records that point at what the
// package installs: what a package could do to other programs otherwise.
TEST(CliBuild, RefusesWhatWouldHarmTheUsersMachine) {
  const std::string folder = "[install]\nfolder = 'Acme\\Tool'\n[files]\nsource = \"p\"\n";
  const BadCase cases[] = {
      {"empty manifest", "# nothing\n\n", "m.toml", "the manifest is empty"},
      {"no folder", "[files]\nsource = \"p\"\n", "install.folder", "missing: without it"},
      {"no folder, no install table", "[window]\ntitle = \"x\"\n[files]\nsource = \"p\"\n", "m.toml: install.folder", "missing"},
      {"blank folder", "[install]\nfolder = '  '\n", "install.folder", "must name a folder"},
      {"drive root", "[install]\nfolder = 'C:\\'\n", "install.folder", "the root of drive C:"},
      {"bare drive", "[install]\nfolder = 'd:'\n", "install.folder", "the root of drive d:"},
      {"drive root with dots", "[install]\nfolder = 'C:\\.\\\\'\n", "install.folder", "the root of drive C:"},
      {"drive-relative", "[install]\nfolder = 'C:Tool'\n", "install.folder", "relative to the current folder of drive C:"},
      {"program files", "[install]\nfolder = 'C:\\Program Files'\n", "install.folder", "other programs share"},
      {"program files, slash", "[install]\nfolder = 'c:/PROGRAM FILES/'\n", "install.folder", "other programs share"},
      {"program files x86", "[install]\nfolder = 'E:\\Program Files (x86)\\'\n", "install.folder", "other programs share"},
      {"program files, short", "[install]\nfolder = 'C:\\PROGRA~1'\n", "install.folder", "other programs share"},
      {"windows", "[install]\nfolder = 'C:\\Windows\\System32\\'\n", "install.folder", "other programs share"},
      {"a profile", "[install]\nfolder = 'C:\\Users\\Ann'\n", "install.folder", "other programs share"},
      {"a Desktop", "[install]\nfolder = 'C:\\Documents and Settings\\Ann\\Desktop\\'\n", "install.folder",
       "other programs share"},
      {"no sub-folder", "[install]\nfolder = '.\\\\'\n", "install.folder", "names no sub-folder"},
      {"two characters", "[install]\nfolder = 'ab'\n", "install.folder", "relative to the folder the installer starts in"},
      {"dot dot", "[install]\nfolder = 'Acme\\..\\..\\Windows'\n", "install.folder", "\"..\" part"},
      {"wildcard", "[install]\nfolder = 'Acme\\T*'\n", "install.folder", "cannot have"},
      {"desktop target", folder + "[desktop]\nname = \"d\"\ntarget = 'bin\\tool.exe'\n", "m.toml:7:10: desktop.target",
       "\"bin\\tool.exe\" is not a file of this package"},
      {"group target", folder + "[group]\nmenu = \"programs\"\nname = \"G\"\n[[group.shortcut]]\nname = \"a\"\ntarget = \"readme.txt\"\n"
                                "[[group.shortcut]]\nname = \"b\"\ntarget = \"missing.txt\"\n",
       "group.shortcut[1].target", "not a file of this package"},
      {"autorun", folder + "[autorun]\nprogram = \"tray.exe\"\n", "autorun.program", "not a file"},
      {"run after", folder + "[run_after]\nprogram = \"setup2.exe\"\n", "run_after.program", "not a file"},
      {"run after uninstall.exe", folder + "[run_after]\nprogram = \"uninstall.exe\"\n", "run_after.program", "not a file"},
      {"register", folder + "[register]\nfiles = ['readme.txt', 'x.dll']\n", "register.files[1]", "not a file"},
      {"register trims nothing", folder + "[register]\nfiles = [' readme.txt']\n", "register.files[0]", "not a file"},
      {"exe verb", folder + "[exe_verb]\nverb = \"v\"\nprogram = \"a.exe\"\n", "exe_verb.program", "not a file"},
      {"file verb", folder + "[file_verb]\nverb = \"v\"\nprogram = \"a.exe\"\n", "file_verb.program", "not a file"},
      {"folder verb", folder + "[folder_verb]\nverb = \"v\"\nprogram = 'docs'\n", "folder_verb.program", "not a file"},
      {"file type", folder + "[file_type]\nextension = \".acm\"\nprogram = \"a.exe\"\n", "file_type.program", "not a file"},
      {"external type", folder + "[autorun]\nprogram = \"a.exe\"\nexternal = 1\n", "autorun.external", "expected true or false"},
      // What the uninstall deletes with everything below it.
      {"system verb", folder + "[exe_verb]\nverb = \" Open \"\nprogram = \"readme.txt\"\n", "exe_verb.verb", "verb of the system's own"},
      {"system folder verb", folder + "[folder_verb]\nverb = \"explore\"\nprogram = \"readme.txt\"\n", "folder_verb.verb", "system's own"},
      {"system file type", folder + "[file_type]\nextension = \".TXT\"\nprogram = \"readme.txt\"\n", "file_type.extension", "a file type Windows keeps"},
      {"top key", folder + "[[remove_key]]\nroot = \"HKCU\"\nkey = 'Software'\n", "remove_key[0].key", "top key"},
      {"shared key", folder + "[[remove_key]]\nroot = \"HKLM\"\nkey = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\'\n", "remove_key[0].key", "other programs share"},
      {"user hive", folder + "[[remove_key]]\nroot = \"HKU\"\nkey = '.DEFAULT\\Software'\n", "remove_key[0].key", "whole hive"},
      {"system class", folder + "[[remove_key]]\nroot = \"HKCR\"\nkey = 'exefile\\shell'\n", "remove_key[0].key", "Windows keeps"},
      {"system class verb", folder + "[[remove_key]]\nroot = 3\nkey = 'txtfile\\shell\\open'\n", "remove_key[0].key", "Windows keeps"},
      {"system extension", folder + "[[remove_key]]\nroot = 3\nkey = '.exe\\ShellNew'\n", "remove_key[0].key", "Windows keeps"},
  };
  for (const BadCase& c : cases) ExpectRefused(c);

  // What stays allowed: folders of the program's own, files of the package in
  // any case, uninstall.exe and the package's folders as shortcut targets,
  // and what the manifest says is on the machine already.
  const std::string good[] = {
      "[install]\nfolder = 'D:\\Tools\\Acme'\n[files]\nsource = \"p\"\n",
      "[install]\nfolder = 'C:\\Program Files\\Acme\\'\n[files]\nsource = \"p\"\n",
      "[install]\nfolder = '\\Acme'\n[files]\nsource = \"p\"\n",
      folder + "[desktop]\nname = \"d\"\ntarget = 'DOCS\\X.TXT'\n[group]\nmenu = 2\nname = \"G\"\n"
               "[[group.shortcut]]\nname = \"u\"\ntarget = \"uninstall.exe\"\n[[group.shortcut]]\nname = \"docs\"\ntarget = 'docs'\n",
      folder + "[run_after]\nprogram = \"notepad.exe\"\nexternal = true\n[register]\nfiles = ['sys.dll']\nexternal = true\n"
               "[group]\nmenu = 1\nname = \"G\"\n[[group.shortcut]]\nname = \"n\"\ntarget = 'notepad.exe'\nexternal = true\n",
      folder + "[autorun]\nprogram = \" readme.txt \"\nexternal = false\n",
      folder + "[exe_verb]\nverb = \"Open with Acme\"\nprogram = \"readme.txt\"\n[file_type]\nextension = \".acme\"\n"
               "program = \"readme.txt\"\n[[remove_key]]\nroot = \"HKCU\"\nkey = 'Software\\Acme'\n[[remove_key]]\nroot = 3\n"
               "key = 'CLSID\\{0BA3A3B8-4B4C-4C0B-9D63-8A5A3C1E0001}'\n[[remove_key]]\nroot = 3\nkey = 'exefile\\shell\\Open with Acme'\n",
      folder + "[[remove_key]]\nroot = 7\nkey = '  '\n[[remove_key]]\nroot = \"HKU\"\nkey = '.DEFAULT\\Software\\Acme'\n",
  };
  for (const std::string& manifest : good) {
    SCOPED_TRACE(manifest);
    TempDir dir;
    // The same two files ExpectRefused provides. The accepted manifests refer to them as
    // DOCS\X.TXT and docs, so a match without regard to case and a folder as shortcut target both
    // depend on them.
    PutHostFile(dir / "p/readme.txt", "read me");
    PutHostFile(dir / "p/docs/x.txt", "x");
    PutHostFile(dir / "m.toml", manifest);
    BuildResult r = BuildPackage((dir / "m.toml").string(), (dir / "out.exe").string(), FakeStub(dir).string());
    // Only success is required here. Warnings are not looked at.
    EXPECT_TRUE(r.ok) << r.message;
  }
}

// [identity] and the per-user scope: what each key becomes in the recipe,
// what is refused, and what a per-user manifest may not ask for.
TEST(CliBuild, IdentityAndScope) {
  const std::string folder = "[install]\nfolder = 'Acme\\Tool'\n[files]\nsource = \"p\"\n";
  // Spelled out in full and not built from `folder`, because TOML does not allow a second
  // [install] table to add the scope.
  const std::string user = "[install]\nscope = \"user\"\nfolder = 'Acme\\Tool'\n[files]\nsource = \"p\"\n";
  const BadCase cases[] = {
      {"version letters", folder + "[identity]\nversion = \"2.x\"\n", "identity.version", "not one to four numbers"},
      {"version five", folder + "[identity]\nversion = \"1.2.3.4.5\"\n", "identity.version", "not one to four"},
      {"version too big", folder + "[identity]\nversion = \"65536\"\n", "identity.version", "0 to 65535"},
      {"version trailing dot", folder + "[identity]\nversion = \"2.1.\"\n", "identity.version", "not one to four"},
      {"version empty", folder + "[identity]\nversion = \"\"\n", "identity.version", "not one to four"},
      {"icon missing", folder + "[identity]\nicon = \"none.ico\"\n", "identity.icon", "file not found"},
      {"icon malformed", folder + "[identity]\nicon = \"p/readme.txt\"\n", "identity.icon", "not an icon"},
      {"unknown identity key", folder + "[identity]\nvendor = \"x\"\n", "identity.vendor", "unknown key"},
      {"long product", folder + "[identity]\nproduct = \"" + std::string(256, 'x') + "\"\n", "identity.product", "256 bytes"},
      {"scope word", "[install]\nscope = \"everyone\"\nfolder = 'Acme'\n", "install.scope", "\"machine\" or \"user\""},
      {"scope type", "[install]\nscope = 1\nfolder = 'Acme'\n", "install.scope", "\"machine\" or \"user\""},
      {"user in program files", "[install]\nscope = \"user\"\nfolder = 'C:\\Program Files\\Acme'\n", "install.folder",
       "machine-wide folder"},
      {"user in windows", "[install]\nscope = \"user\"\nfolder = 'd:/WINDOWS/Acme'\n", "install.folder", "machine-wide"},
      {"user HKLM key", user + "[[remove_key]]\nroot = \"HKLM\"\nkey = 'Software\\Acme'\n", "remove_key[0].root",
       "HKEY_LOCAL_MACHINE needs administrator rights"},
      {"user HKCR key", user + "[[remove_key]]\nroot = 3\nkey = 'AcmeFile\\shell'\n", "remove_key[0].root",
       "HKEY_CLASSES_ROOT needs administrator rights"},
      {"user windows file", user + "[[remove_file]]\nbase = \"windows\"\nname = 'acme.ini'\n", "remove_file[0].base",
       "Windows folder needs administrator rights"},
      {"user system file", user + "[[remove_file]]\nbase = 3\nname = 'acme.dll'\n", "remove_file[0].base",
       "System folder needs"},
  };
  for (const BadCase& c : cases) ExpectRefused(c);

  TempDir dir;
  PutHostFile(dir / "p/readme.txt", "read me");
  // An uncompressed image of 40 header bytes and 256 bytes of pixel data, marked as not PNG by the
  // last member.
  writer::IconImage image{16, 16, 16, 1, 4, std::string(40, '\0') + std::string(256, 'i'), false};
  // The first byte of the header states the header's own length, 40. The other header bytes stay
  // zero.
  image.data[0] = 40;
  // A PNG image is recognised by its 8-byte signature, here followed by filler. The ICO format
  // writes a side of 256 pixels as 0.
  writer::IconImage png{0, 0, 0, 1, 32, std::string("\x89PNG\r\n\x1a\n", 8) + "data", true};
  PutHostFile(dir / "app.ico", writer::IcoFile({image, png}));
  PutHostFile(dir / "m.toml", "[window]\ntitle = \"Acme Tool\"\ncopyright = \"(c) Acme\"\n" + user +
                                  "[identity]\nicon = \"app.ico\"\nversion = \"2.1\"\ncompany = \"Acme Ltd\"\n"
                                  "product = \"Acme \u00c9dition\"\n");
  // Only the manifest is loaded, so the output path need not exist. It is passed because its file
  // name becomes original_filename.
  Manifest m = LoadManifest((dir / "m.toml").string(), (dir / "out" / "acme-setup.exe").string());
  EXPECT_EQ(m.recipe.scope, kScopeUser);
  ASSERT_TRUE(m.recipe.identity);
  const PackageIdentity& id = *m.recipe.identity;
  EXPECT_TRUE(id.full_entry);
  // The icon file is carried whole, with both images, and not as a path to be read later.
  EXPECT_EQ(id.icon, HostFileBytes(dir / "app.ico"));
  // The numeric version has four parts and missing ones become 0, so "2.1" gives 2, 1, 0, 0. The
  // texts checked next keep the form the manifest used.
  EXPECT_EQ(std::vector<uint16_t>(id.version, id.version + 4), (std::vector<uint16_t>{2, 1, 0, 0}));
  EXPECT_EQ(id.version_text, "2.1");
  EXPECT_EQ(id.display_version, "2.1");
  EXPECT_EQ(id.company, "Acme Ltd");
  // One `company` key feeds both the company and the publisher.
  EXPECT_EQ(id.publisher, "Acme Ltd");
  EXPECT_EQ(id.product, "Acme \xC3\x89" "dition");  // UTF-8: the version resource holds any character
  EXPECT_EQ(id.description, "Acme Tool");          // the window title
  EXPECT_EQ(id.copyright, "(c) Acme");             // the window's copyright
  EXPECT_EQ(id.original_filename, "acme-setup.exe");

  // Without [identity]: a version resource from the title, no entry texts,
  // the machine scope, and a folder in Program Files stays allowed.
  PutHostFile(dir / "m.toml", "[window]\ntitle = \"Plain\"\n[install]\nfolder = 'C:\\Program Files\\Acme\\'\n");
  m = LoadManifest((dir / "m.toml").string(), (dir / "plain.exe").string());
  EXPECT_EQ(m.recipe.scope, 0);
  ASSERT_TRUE(m.recipe.identity);
  // An identity exists even without the table, since the version resource is made from the title.
  // full_entry is what tells the two situations apart.
  EXPECT_FALSE(m.recipe.identity->full_entry);
  EXPECT_TRUE(m.recipe.identity->icon.empty());
  EXPECT_EQ(m.recipe.identity->description, "Plain");
  EXPECT_EQ(m.recipe.identity->product, "Plain");
  EXPECT_EQ(m.recipe.identity->version_text, "");
}

// Links in the source folder: one to a file of the folder is packed under its
// own name with that file's bytes; one leading out, or nowhere, is refused by name.
TEST(CliBuild, LinksInTheSourceFolder) {
  TempDir dir;
  // Seven bytes, a number used below to tell the file's contents from the text of a link.
  PutHostFile(dir / "p/bin/tool.exe", "MZ tool");
  PutHostFile(dir / "outside/secret.txt", "not for the package");
  fs::create_symlink("bin/tool.exe", dir / "p/current.exe");
  fs::create_directories(dir / "p/docs");
  // A link's target is read from the folder the link stands in, so this one needs the leading ".."
  // to reach bin.
  fs::create_symlink("../bin/tool.exe", dir / "p/docs/copy.exe");
  PutHostFile(dir / "m.toml", "[install]\nfolder = 'Acme'\n[files]\nsource = \"p\"\n[desktop]\nname = \"t\"\ntarget = \"current.exe\"\n");
  BuildResult r = BuildPackage((dir / "m.toml").string(), (dir / "out.exe").string(), FakeStub(dir).string());
  ASSERT_TRUE(r.ok) << r.message;
  Value doc = Dump(dir / "out.exe");
  const Value& files = At(doc, "files");
  ASSERT_EQ(files.Size(), 3u) << RenderText(doc);
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.Size(); ++i) {
    paths.push_back(At(files[i], "path").AsString());
    // Seven bytes for each of the three shows that the links were followed. Packing the link texts
    // would give 12 for "bin/tool.exe" and 15 for "../bin/tool.exe".
    EXPECT_EQ(At(files[i], "size").AsString(), "7");
  }
  std::vector<std::string> expected = {"bin\\tool.exe", "current.exe", "docs\\copy.exe"};
  EXPECT_EQ(paths, expected);

  // The first two lead to the same outside file, once by an absolute path and once relative to p,
  // so neither spelling may get around the check. The third leads nowhere.
  const std::pair<std::string, std::string> refused[] = {
      {dir.path().string() + "/outside/secret.txt", "outside the source folder"},
      {"../outside/secret.txt", "outside the source folder"},
      {"missing.txt", "which does not exist"},
  };
  for (const auto& [target, reason] : refused) {
    SCOPED_TRACE(target);
    // Creating a link fails if the name is taken, so the last round's link goes first. On the
    // first round there is nothing to remove, which is not an error. Only the link is removed, not
    // what it points to.
    fs::remove(dir / "p/leak.txt");
    fs::create_symlink(target, dir / "p/leak.txt");
    // A second output name is needed because out.exe is left from the build that succeeded, and
    // the check below is that no package exists.
    r = BuildPackage((dir / "m.toml").string(), (dir / "out2.exe").string(), FakeStub(dir).string());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("files.source"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("leak.txt"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(reason), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(dir / "out2.exe"));
  }
}

TEST(CliBuild, ErrorsOnHostFilesAWindowsPackageCannotName) {
  // Legal names on a POSIX host that the package cannot carry: the file table's separator, a
  // wildcard, a trailing dot, a reserved device name and a backslash, which Windows would read as
  // a folder.
  const char* const names[] = {"a|b.txt", "what?.txt", "trailing.", "con.txt", "x\\y.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // A fresh folder for each name, so the error can only be about that one.
    TempDir dir;
    PutHostFile(dir / "p" / name, "x");
    PutHostFile(dir / "m.toml", "[files]\nsource = \"p\"\n");
    BuildResult r = BuildPackage((dir / "m.toml").string(), (dir / "out.exe").string(), FakeStub(dir).string());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("files.source"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(name), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(dir / "out.exe"));
  }
}

TEST(CliBuild, StubProblemsAreReportedAndNothingIsWritten) {
  TempDir dir;
  PutHostFile(dir / "m.toml", "[install]\nfolder = 'Stub Test'\n");
  // The smallest stub that is too big, one byte past the offset where the payload starts.
  PutHostFile(dir / "big.exe", std::string(kPayloadOffset + 1, 'M'));
  // An earlier package under the output name. Both builds fail, and its bytes must be intact after
  // them, so the output may not be opened for writing before the stub is accepted.
  PutHostFile(dir / "out.exe", "previous");
  BuildResult r = BuildPackage((dir / "m.toml").string(), (dir / "out.exe").string(), (dir / "big.exe").string());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("more than the payload offset"), std::string::npos) << r.message;
  r = BuildPackage((dir / "m.toml").string(), (dir / "out.exe").string(), (dir / "none.exe").string());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("stub not found"), std::string::npos) << r.message;
  EXPECT_EQ(HostFileBytes(dir / "out.exe"), "previous");
}

TEST(CliBuild, ProgressCountsEveryFileAndByteInOrder) {
  TempDir dir;
  PutHostFile(dir / "p/a.txt", "alpha");
  // Five full pieces of 1 MiB and a last one of 3 bytes.
  PutHostFile(dir / "p/big.bin", std::string((size_t{5} << 20) + 3, 'b'));  // streamed in six pieces
  PutHostFile(dir / "m.toml", "[install]\nfolder = 'Progress'\n[files]\nsource = \"p\"\n[[file]]\npath = \"c.txt\"\ntext = \"c\"\n");
  std::vector<WriteProgress> seen;
  // Names are copied during the callback because `current` only points at a string of the build.
  // The WriteProgress copies in `seen` keep that pointer, which must not be followed once the
  // build has returned.
  std::vector<std::string> names;
  BuildResult r = BuildPackage((dir / "m.toml").string(), (dir / "out.exe").string(), FakeStub(dir).string(),
                               [&](const WriteProgress& p) {
                                 seen.push_back(p);
                                 names.push_back(p.current ? *p.current : "");
                               });
  ASSERT_TRUE(r.ok) << r.message;
  // The sizes of a.txt, big.bin and c.txt: 5 + 5242880 + 3 + 1 = 5242889 bytes.
  const uint64_t total = 5 + (uint64_t{5} << 20) + 3 + 1;
  // One report for each small file and one for each of the six pieces, with no extra call at the
  // start or the end.
  ASSERT_EQ(seen.size(), 1u + 6u + 1u);
  // Strictly greater: a report that brings no new bytes would fail.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].bytes_done, seen[i - 1].bytes_done);
  EXPECT_EQ(seen.back().files_done, 3u);
  EXPECT_EQ(seen.back().bytes_done, total);
  EXPECT_EQ(seen.front().bytes_total, total);
  // Reports 1 to 6 belong to big.bin, so number 3 is its third piece. Only a.txt is complete by
  // then, and a file counts once its last piece is done.
  EXPECT_EQ(seen[3].files_done, 1u);  // in the middle of big.bin
  std::vector<std::string> expected = {"a.txt", "big.bin", "big.bin", "big.bin", "big.bin", "big.bin", "big.bin", "c.txt"};
  EXPECT_EQ(names, expected);

  // What a person sees: a line redrawn in place on a terminal, one summary line elsewhere;
  // a quick build only its result.
  {
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    // The third argument is left at its default, under which a build this quick prints nothing.
    // The loop below passes 0 to get the output at once.
    BuildProgress quick(f, false);
    quick.Update(seen.back());
    quick.Finish(true);
    // The position counts buffered output as well, so 0 means nothing was written, not merely
    // nothing flushed.
    EXPECT_EQ(std::ftell(f), 0L);
    std::fclose(f);
  }
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    BuildProgress shown(f, terminal, 0);
    for (size_t i = 0; i < seen.size(); ++i) {
      WriteProgress p = seen[i];
      p.current = &names[i];  // the build's own strings are gone
      shown.Update(p);
    }
    shown.Finish(true);
    // A stream that was written has to be repositioned before it is read. This also brings the
    // position back to the start.
    std::rewind(f);
    std::string text;
    // `c` is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    // 5242889 bytes are just over 5 MiB and are shown with one decimal as 5.0.
    size_t summary = text.find("packed 3 files, 5.0 MiB in ");
    ASSERT_NE(summary, std::string::npos) << text;
    // The only newline is the last character, so progress lines are redrawn in place and do not
    // pile up. The assertion above has already made sure that `text` is not empty.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    // Compares two booleans: the progress line must be there on a terminal and must be absent
    // elsewhere.
    EXPECT_EQ(text.find("3/3 files, 5.0 MiB of 5.0 MiB, ") != std::string::npos, terminal) << text;
    // The four characters before the summary return the cursor to the line's start (\r) and erase
    // to its end (ESC [ K). Without the erase, the tail of a longer progress line would stay
    // visible behind the summary.
    if (terminal) EXPECT_EQ(text.substr(summary - 4, 4), "\r\033[K") << text;
    // Away from a terminal the summary is the very first output, so a log file gets no control
    // characters ahead of it.
    if (!terminal) EXPECT_EQ(summary, 0u) << text;
  }
}

}  // namespace
}  // namespace tessel
