// The package writer: exact bytes, round trips through the runtime's readers,
// the overrides that make malformed fixtures, and the streamed file output.
#include "package/writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "package/crc32.h"
#include "package/install_tail.h"
#include "package/layout.h"
#include "package/package_view.h"
#include "package/scrambler.h"
#include "package/strings.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tessel {
namespace {

// A stand-in stub: layout tests must not depend on the cross build.
std::string FakeStub(size_t size = 1024) {
  std::string stub(size, '\0');
  stub[0] = 'M';
  stub[1] = 'Z';
  for (size_t i = 64; i < size; ++i) stub[i] = static_cast<char>(i * 7);
  return stub;
}

std::string Write(const PackageSpec& recipe, const std::string& stub = FakeStub()) {
  std::string package, error;
  EXPECT_TRUE(WritePackage(recipe, stub, &package, &error)) << error;
  return package;
}

uint32_t U32At(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}


// The first N bytes a compressed block inflates to, with zlib (not the
// encoder's library). *complete tells whether all N came out.
std::string Inflate(const std::string& block, bool* complete = nullptr) {
  if (block.size() < 4) return "";
  uint32_t n = U32At(block, 0);
  std::string out(n, '\0');
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data() + 4));
  z.avail_in = static_cast<uInt>(block.size() - 4);
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = n;
  while (z.avail_out && inflate(&z, Z_NO_FLUSH) == Z_OK) {
  }
  out.resize(n - z.avail_out);
  inflateEnd(&z);
  if (complete) *complete = out.size() == n;
  return out;
}

// An independent reader of the layout, trusting nothing but the bytes.
struct Cursor {
  const std::string& b;
  size_t pos;
  uint8_t U8() { return static_cast<uint8_t>(b.at(pos++)); }
  uint32_t U32() {
    uint32_t v = U32At(b, pos);
    pos += 4;
    return v;
  }
  std::string Str() {
    uint8_t n = U8();
    std::string s = b.substr(pos, n);
    EXPECT_EQ(s.size(), n) << "string cut at " << pos;
    pos += n;
    return Descramble(s);
  }
  std::string Raw(size_t n) {
    std::string s = b.substr(pos, n);
    pos += n;
    return s;
  }
  std::string Sized() { return Inflate(Raw(U32())); }
};

// The block length of a file table line: the decimal after the CRC text.
int64_t BlockLength(const std::string& line) {
  size_t p2 = line.find('|', line.find('|') + 1);
  return ParseSignedDecimal(line.substr(p2 + 1 + 8));
}

std::string StoredString(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + Scramble(text);
}

TEST(Writer, StoredStringsAndBlocks) {
  std::string out;
  ASSERT_TRUE(EncodeScrambledString("clwhite", &out));
  EXPECT_EQ(out, std::string("\x07\xc0\xd7\x9f\xb2\xea\xfc\x7a"));
  ASSERT_TRUE(EncodeScrambledString(std::string(255, 'x'), &out));
  EXPECT_EQ(out.size(), 256u);
  EXPECT_FALSE(EncodeScrambledString(std::string(256, 'x'), &out));

  // Big files are compressed in 2 MiB pieces joined into one stream: text and
  // incompressible bytes, ending inside a piece and exactly on a piece's end.
  std::mt19937 rng(5);
  std::string mixed;
  while (mixed.size() < (9u << 20) + 12345) {
    if (rng() % 3 == 0) {
      for (int i = 0; i < 70000; ++i) mixed.push_back(static_cast<char>(rng()));
    } else {
      for (int i = 0; i < 20000; ++i) mixed += "word" + std::to_string(rng() % 500) + (rng() % 9 ? " " : "\r\n");
    }
  }
  mixed.resize((9u << 20) + 12345);
  for (const std::string& data : {std::string(), std::string("a"), std::string(200000, 'z'), mixed,
                                  mixed.substr(0, 6u << 20)}) {
    std::string block = EncodeBlock(data);
    ASSERT_GE(block.size(), 6u);
    EXPECT_EQ(U32At(block, 0), data.size());
    // A zlib stream: CM 8, header check, and its Adler-32 trailer is checked by inflate.
    EXPECT_EQ(block[4] & 0x0F, 8);
    EXPECT_EQ((static_cast<uint8_t>(block[4]) * 256 + static_cast<uint8_t>(block[5])) % 31, 0);
    bool complete = false;
    EXPECT_EQ(Inflate(block, &complete), data);
    EXPECT_TRUE(complete);
  }
}

// No application name, licence or default folder and no files: every byte of
// the package is predictable.
TEST(Writer, TinyPackageByteForByte) {
  PackageSpec recipe;
  recipe.colour_name = "clred";
  recipe.r = "1";
  recipe.g = "22";
  recipe.b = "333";
  recipe.title = "  Tiny  ";
  recipe.copyright = "(c) us";
  recipe.integrity_flag = 1;
  recipe.stop_on_mismatch = 1;
  recipe.registry_import = 1;
  recipe.view_flag = 1;
  recipe.app_name = "ignored";  // flag 0: never written
  recipe.licence = "ignored";
  recipe.default_folder = "ignored";
  const std::string stub = FakeStub();
  std::string p = Write(recipe, stub);

  // Stub bytes up to 28 and from 42 on, the PE checksum and security entry
  // zero, then zeros to the payload offset.
  EXPECT_EQ(p.substr(0, 28), stub.substr(0, 28));
  std::string stub_part = stub.substr(42);
  ClearSigningFields(&stub_part[0], 42);
  EXPECT_EQ(p.substr(42, stub.size() - 42), stub_part);
  EXPECT_EQ(p.substr(stub.size(), kPayloadOffset - stub.size()),
            std::string(kPayloadOffset - stub.size(), '\0'));

  std::string settings = StoredString("clred") + StoredString("1") + StoredString("22") +
                         StoredString("333") + std::string("\x00\x01\x01\x00\x00\x01\x00\x00", 8) +
                         StoredString("  Tiny  ") + StoredString("(c) us") + std::string(1, '\0');
  const size_t settings_end = kPayloadOffset + (1 + 5) + (1 + 1) + (1 + 2) + (1 + 3) + (1 + 8) + (1 + 6) + 9;
  ASSERT_EQ(kPayloadOffset + settings.size(), settings_end);
  EXPECT_EQ(p.substr(kPayloadOffset, settings.size()), settings);

  Cursor c{p, settings_end};
  EXPECT_EQ(c.U8(), 0);  // item 19
  uint32_t table_length = c.U32();
  std::string table_block = c.Raw(table_length);
  EXPECT_EQ(U32At(table_block, 0), 0u);  // an empty file table
  EXPECT_EQ(Inflate(table_block), "");
  // Records a to k, all absent: one byte each (three for h and for k).
  EXPECT_EQ(p.substr(c.pos), std::string(15, '\0'));

  EXPECT_EQ(U32At(p, 28), 0u);  // no files
  EXPECT_EQ(p[32], 1);
  EXPECT_EQ(p[33], 0);
  EXPECT_EQ(p.substr(34, 8), CrcText(Crc32(p.substr(42))));
}

TEST(Writer, OptionalItemsOnlyWhenTheirFlagIsExactlyOne) {
  for (uint8_t flag : {0, 1, 2, 255}) {
    PackageSpec recipe;
    recipe.app_name_flag = recipe.licence_flag = recipe.default_folder_flag = flag;
    recipe.app_name = "App";
    recipe.licence = "Licence text\r\n";
    recipe.default_folder = "C:\\App\\";
    std::string p = Write(recipe);
    Cursor c{p, static_cast<size_t>(kPayloadOffset)};
    for (int i = 0; i < 4; ++i) c.Str();
    c.Raw(6);  // items 5 to 10
    EXPECT_EQ(c.U8(), flag);
    if (flag == 1) {
      EXPECT_EQ(c.Str(), "App");
    }
    EXPECT_EQ(c.U8(), flag);
    if (flag == 1) {
      EXPECT_EQ(c.Sized(), "Licence text\r\n");
    }
    EXPECT_EQ(c.Str(), "Tessel package");
    EXPECT_EQ(c.Str(), "");
    EXPECT_EQ(c.U8(), flag);
    if (flag == 1) {
      EXPECT_EQ(c.Str(), "C:\\App\\");
    }
    EXPECT_EQ(c.U8(), 0) << "item 19 after flag " << int(flag);
  }
}

using testing::File;

std::string Binary(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& ch : s) ch = static_cast<char>(rng() % 7);  // compressible, not trivial
  return s;
}

InstallTail FullTail() {
  InstallTail t;
  t.has_registration_list = true;
  t.registration_list = "bin\\a.dll\r\nbin\\b.exe";
  t.run_after = {true, "bin\\setup helper.exe", true, "/first run"};
  t.autorun = {true, "bin\\tray.exe", false, ""};
  t.exe_verb = {true, "Open with App", 1, true, "-x", "bin\\app.exe"};
  t.any_verb = {true, "Send to App", 0, false, "", "bin\\app.exe"};
  t.folder_verb = {true, "App here", 0, true, "--folder", "bin\\app.exe"};
  t.file_type = {true, ".ABC", "App document", "bin\\app.exe"};
  t.key_removals[0] = {true, 2, "software\\app"};
  t.key_removals[2] = {true, 9, "  spaced  "};
  t.desktop = {true, {"App", "bin\\app.exe"}};
  t.group.kind = 2;
  t.group.name = "App";
  t.group.shortcuts = {{"App", "bin\\app.exe"}, {"Readme", "readme.txt"}};
  t.file_removals[1] = {true, 3, "app.ini"};
  return t;
}

PackageSpec FullSpec() {
  PackageSpec recipe;
  recipe.app_name_flag = 1;
  recipe.app_name = "App";
  recipe.licence_flag = 1;
  recipe.licence = "Licence\r\nline two\r\n";
  recipe.default_folder_flag = 1;
  recipe.default_folder = "C:\\Program Files\\App\\";
  recipe.title = "App 1.0";
  recipe.files = {File("readme.txt", "Read me.\r\n"), File("empty.dat", ""),
                File("bin\\app.exe", Binary(300000, 1)), File("docs\\deep\\x.bin", Binary(777, 2))};
  recipe.tail = FullTail();
  return recipe;
}

// Settings, file table, data area and tail read back: the blocks with zlib,
// the tail with the runtime's own record readers.
TEST(Writer, RoundTripThroughTheReaders) {
  PackageSpec recipe = FullSpec();
  std::string p = Write(recipe);

  Cursor c{p, static_cast<size_t>(kPayloadOffset)};
  for (int i = 0; i < 4; ++i) c.Str();
  c.Raw(7);
  EXPECT_EQ(c.Str(), "App");
  c.U8();
  EXPECT_EQ(c.Sized(), recipe.licence);
  EXPECT_EQ(c.Str(), "App 1.0");
  c.Str();
  c.U8();
  EXPECT_EQ(c.Str(), "C:\\Program Files\\App\\");
  EXPECT_EQ(c.U8(), 0);
  std::string table = c.Sized();
  std::vector<std::string> lines = SplitLines(table);
  ASSERT_EQ(lines.size(), recipe.files.size());
  EXPECT_EQ(table.find("\r\n\r\n"), std::string::npos);
  EXPECT_NE(table.substr(table.size() - 2), "\r\n");  // joined, no CR LF after the last

  uint64_t total = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    const PackageFile& f = recipe.files[k];
    total += f.data.size();
    std::string expected_head = f.relative_path + "|" + DecimalText(f.data.size()) + "|" + CrcText(Crc32(f.data));
    ASSERT_EQ(lines[k].substr(0, expected_head.size()), expected_head);
    int64_t length = BlockLength(lines[k]);
    ASSERT_GT(length, 0);
    bool complete = false;
    EXPECT_EQ(Inflate(c.Raw(static_cast<size_t>(length)), &complete), f.data) << f.relative_path;
    EXPECT_TRUE(complete);
  }
  EXPECT_EQ(U32At(p, 28), total);

  // Record a by hand (its reader wants a platform), b to k by the readers.
  EXPECT_EQ(c.U8(), 1);
  EXPECT_EQ(c.Sized(), recipe.tail.registration_list);
  MemoryStream s(p);
  s.Seek(static_cast<int64_t>(c.pos));
  const InstallTail& t = recipe.tail;
  ProgramRecord run = ReadProgramRecord(s);
  EXPECT_TRUE(run.present && run.has_parameters);
  EXPECT_EQ(run.program, t.run_after.program);
  EXPECT_EQ(run.parameters, t.run_after.parameters);
  ProgramRecord autorun = ReadProgramRecord(s);
  EXPECT_TRUE(autorun.present && !autorun.has_parameters);
  EXPECT_EQ(autorun.program, t.autorun.program);
  VerbRecord exe = ReadVerbRecord(s, true);
  EXPECT_EQ(exe.verb, t.exe_verb.verb);
  EXPECT_EQ(exe.exe_only, 1);
  EXPECT_EQ(exe.argument, "-x");
  EXPECT_EQ(exe.program, t.exe_verb.program);
  VerbRecord any = ReadVerbRecord(s, false);
  EXPECT_TRUE(any.present && !any.has_argument);
  EXPECT_EQ(any.program, t.any_verb.program);
  VerbRecord folder = ReadVerbRecord(s, false);
  EXPECT_EQ(folder.argument, "--folder");
  FileTypeRecord type = ReadFileTypeRecord(s);
  EXPECT_EQ(type.extension, ".ABC");
  EXPECT_EQ(type.description, "App document");
  KeyRemovalRecord keys[3] = {ReadKeyRemovalRecord(s), ReadKeyRemovalRecord(s), ReadKeyRemovalRecord(s)};
  EXPECT_TRUE(keys[0].present && !keys[1].present && keys[2].present);
  EXPECT_EQ(keys[0].root, 2);
  EXPECT_EQ(keys[2].root, 9);
  EXPECT_EQ(keys[2].key_path, "  spaced  ");  // kept as stored
  DesktopRecord desktop = ReadDesktopRecord(s);
  EXPECT_EQ(desktop.shortcut.name, "App");
  GroupRecord group = ReadGroupRecord(s);
  EXPECT_EQ(group.kind, 2);
  ASSERT_EQ(group.shortcuts.size(), 2u);
  EXPECT_EQ(group.shortcuts[1].target, "readme.txt");
  FileRemovalRecord files[3] = {ReadFileRemovalRecord(s), ReadFileRemovalRecord(s), ReadFileRemovalRecord(s)};
  EXPECT_TRUE(!files[0].present && files[1].present && !files[2].present);
  EXPECT_EQ(files[1].base, 3);
  EXPECT_EQ(files[1].name, "app.ini");
  EXPECT_EQ(s.Position(), static_cast<int64_t>(p.size()));  // nothing after record k

  EXPECT_EQ(p.substr(34, 8), CrcText(Crc32(p.substr(42))));
}

TEST(Writer, GroupKindDecidesWhatFollows) {
  for (uint8_t kind : {0, 1, 2, 3}) {
    InstallTail t;
    t.group.kind = kind;
    t.group.name = "G";
    t.group.shortcuts = {{"a", "a.exe"}};
    bool ok = false;
    std::string bytes = EncodeTail(t, &ok);
    ASSERT_TRUE(ok);
    // 14 flag bytes besides j (a to i with three for h, three for k); j is the
    // kind byte, then name, count and one shortcut of two strings.
    size_t expected = 14 + ((kind == 1 || kind == 2) ? 1 + 2 + 1 + 2 + 6 : 1);
    EXPECT_EQ(bytes.size(), expected) << "kind " << int(kind);
  }
}

TEST(Writer, RefusesWhatAPackageCannotHold) {
  std::string package, error;
  PackageSpec recipe;
  EXPECT_FALSE(WritePackage(recipe, FakeStub(kPayloadOffset + 1), &package, &error));
  EXPECT_NE(error.find("stub"), std::string::npos) << error;
  EXPECT_TRUE(WritePackage(recipe, FakeStub(kPayloadOffset), &package, &error)) << error;

  struct Case {
    const char* field;
    void (*make)(PackageSpec&);
  } cases[] = {
      {"application title", [](PackageSpec& s) { s.title = std::string(256, 't'); }},
      {"colour name", [](PackageSpec& s) { s.colour_name = std::string(300, 'c'); }},
      {"default folder", [](PackageSpec& s) { s.default_folder_flag = 1; s.default_folder = std::string(256, 'f'); }},
      {"desktop shortcut target", [](PackageSpec& s) { s.tail.desktop = {true, {"d", std::string(256, 'x')}}; }},
      {"key removal path", [](PackageSpec& s) { s.tail.key_removals[1] = {true, 1, std::string(999, 'k')}; }},
      {"program group", [](PackageSpec& s) {
         s.tail.group.kind = 1;
         s.tail.group.name = "g";
         s.tail.group.shortcuts.assign(256, {"n", "t"});
       }},
  };
  for (const Case& c : cases) {
    PackageSpec bad;
    c.make(bad);
    error.clear();
    EXPECT_FALSE(WritePackage(bad, FakeStub(), &package, &error)) << c.field;
    EXPECT_NE(error.find(c.field), std::string::npos) << error;
  }
  // The limits themselves fit.
  PackageSpec edge;
  edge.title = std::string(255, 't');
  edge.tail.group.kind = 2;
  edge.tail.group.name = "g";
  edge.tail.group.shortcuts.assign(255, {"n", "t"});
  EXPECT_TRUE(WritePackage(edge, FakeStub(), &package, &error)) << error;
  bool ok = true;
  EncodeTail(edge.tail, &ok);
  EXPECT_TRUE(ok);
  edge.tail.group.shortcuts.push_back({"n", "t"});
  EncodeTail(edge.tail, &ok);
  EXPECT_FALSE(ok);
}

// The fixtures other tests build their faults from.
TEST(Writer, OverridesAreStoredAsGiven) {
  PackageSpec recipe;
  recipe.files = {File("a.txt", "hello"), File("b.txt", "world")};
  std::string short_block = EncodeBlock("abc");
  short_block[0] = 10;  // claims 10 bytes, inflates to 3
  recipe.files[0].block = short_block;
  recipe.files[1].entry_line = "b.txt|5|0000000012|extra";
  recipe.crc_text = "deadbeef";
  recipe.unpacked_size = 105906176;
  recipe.uninstaller_flag = 7;
  recipe.licence_flag = 1;
  recipe.licence_block = std::string("\x05\x00\x00\x00garbage", 11);
  recipe.raw_tail = std::string("\x01\x09" "ab", 4);  // a string that claims 9 bytes
  recipe.trailing = "TRAILER";
  std::string p = Write(recipe);

  EXPECT_EQ(p.substr(34, 8), "deadbeef");
  EXPECT_EQ(U32At(p, 28), 105906176u);
  EXPECT_EQ(p[33], 7);
  EXPECT_NE(p.find(std::string("\x0b\x00\x00\x00\x05\x00\x00\x00garbage", 15)), std::string::npos);

  Cursor c{p, static_cast<size_t>(kPayloadOffset)};
  for (int i = 0; i < 4; ++i) c.Str();
  c.Raw(7);
  ASSERT_EQ(c.U8(), 1);
  c.Raw(c.U32());
  c.Str();
  c.Str();
  c.U8();
  c.U8();
  std::vector<std::string> lines = SplitLines(c.Sized());
  ASSERT_EQ(lines.size(), 2u);
  // The real size and CRC, with the overriding block's length.
  EXPECT_EQ(lines[0], "a.txt|5|" + CrcText(Crc32("hello")) + DecimalText(short_block.size()));
  EXPECT_EQ(lines[1], "b.txt|5|0000000012|extra");
  EXPECT_EQ(c.Raw(short_block.size()), short_block);
  std::string second = EncodeBlock("world");
  EXPECT_EQ(c.Raw(second.size()), second);
  EXPECT_EQ(p.substr(c.pos), recipe.raw_tail.value() + "TRAILER");

  // FinishHeader brings a hand-edited image back to a valid CRC.
  PackageSpec plain;
  std::string q = Write(plain);
  q.back() = 'X';
  FinishHeader(&q, plain);
  EXPECT_EQ(q.substr(34, 8), CrcText(Crc32(q.substr(42))));
}

TEST(Writer, ManyFilesKeepTheirOrder) {
  PackageSpec recipe;
  for (int i = 0; i < 300; ++i)
    recipe.files.push_back(File("f" + std::to_string(i) + ".bin", Binary((i * 7919) % 20000, i)));
  std::string p = Write(recipe);
  Cursor c{p, static_cast<size_t>(kPayloadOffset)};
  for (int i = 0; i < 4; ++i) c.Str();
  c.Raw(8);  // items 5 to 11 and 13
  c.Str();
  c.Str();
  c.Raw(2);  // items 17 and 19
  std::vector<std::string> lines = SplitLines(c.Sized());
  ASSERT_EQ(lines.size(), 300u);
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string head = recipe.files[k].relative_path + "|";
    ASSERT_EQ(lines[k].substr(0, head.size()), head);
    int64_t length = BlockLength(lines[k]);
    ASSERT_EQ(Inflate(c.Raw(static_cast<size_t>(length))), recipe.files[k].data) << k;
  }
  EXPECT_EQ(p.substr(c.pos), std::string(15, '\0'));
}

using testing::HostFileBytes;
using testing::PutHostFile;
using testing::TempDir;

TEST(Writer, PackageFileMatchesTheImageAndLeavesNothingBehind) {
  TempDir dir;
  PackageSpec recipe = FullSpec();
  PackageSpec from_disk = recipe;
  for (size_t i = 0; i < recipe.files.size(); ++i) {
    fs::path src = dir / ("src" + std::to_string(i));
    PutHostFile(src, recipe.files[i].data);
    from_disk.files[i].data.clear();
    from_disk.files[i].source_path = src.string();
  }
  fs::path out = dir / "setup.exe";
  std::string error;
  ASSERT_TRUE(WritePackageFile(from_disk, FakeStub(), out.string(), &error)) << error;
  EXPECT_EQ(HostFileBytes(out), Write(recipe));
  std::string image;
  ASSERT_TRUE(WritePackage(from_disk, FakeStub(), &image, &error));
  EXPECT_EQ(image, HostFileBytes(out));
  std::vector<std::string> expected = {"setup.exe", "src0", "src1", "src2", "src3"};
  EXPECT_EQ(dir.Names(), expected);

  // A failure halfway (a source vanished) keeps the old package and no temporaries.
  PutHostFile(out, "old package");
  from_disk.files[3].source_path = (dir / "missing").string();
  EXPECT_FALSE(WritePackageFile(from_disk, FakeStub(), out.string(), &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_EQ(HostFileBytes(out), "old package");
  EXPECT_EQ(dir.Names(), expected);

  // An output folder that does not exist: a clear error, nothing created.
  EXPECT_FALSE(WritePackageFile(recipe, FakeStub(), (dir / "no" / "x.exe").string(), &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

// Host files big enough to be compressed in pieces are read a piece at a
// time; the package is the same as from the bytes in memory, at every piece
// boundary, and a source that is gone is named.
TEST(Writer, BigHostFilesStreamToTheSameBytes) {
  const size_t piece = size_t{1} << 20;
  const size_t sizes[] = {2 * piece, 2 * piece + 1, 3 * piece, 5 * piece + 7};
  TempDir dir;
  PackageSpec recipe, from_disk;
  for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    std::string name = "big" + std::to_string(i) + ".bin";
    std::string data = i % 2 ? Binary(sizes[i], static_cast<int>(i)) : std::string(sizes[i], static_cast<char>('a' + i));
    PutHostFile(dir / name, data);
    recipe.files.push_back(File(name, data));
    recipe.files.push_back(File("small" + std::to_string(i) + ".txt", "between\r\n"));
  }
  from_disk = recipe;
  for (size_t i = 0; i < from_disk.files.size(); i += 2) {
    from_disk.files[i].data.clear();
    from_disk.files[i].source_path = (dir / recipe.files[i].relative_path).string();
  }
  fs::path out = dir / "setup.exe";
  std::string error;
  ASSERT_TRUE(WritePackageFile(from_disk, FakeStub(), out.string(), &error)) << error;
  EXPECT_TRUE(HostFileBytes(out) == Write(recipe)) << "the streamed package differs";

  from_disk.files[6].source_path = (dir / "gone.bin").string();
  PutHostFile(out, "old package");
  EXPECT_FALSE(WritePackageFile(from_disk, FakeStub(), out.string(), &error));
  EXPECT_NE(error.find("gone.bin"), std::string::npos) << error;
  EXPECT_EQ(HostFileBytes(out), "old package");
}

TEST(Writer, UninstallerImageHasTheUninstallerLayout) {
  PackageSpec recipe = FullSpec();
  std::string package = Write(recipe);
  std::string image, error;
  ASSERT_TRUE(WriteUninstallerImage(recipe, FakeStub(), &image, &error)) << error;

  // Settings end: right after item 18 of the package.
  Cursor c{package, static_cast<size_t>(kPayloadOffset)};
  for (int i = 0; i < 4; ++i) c.Str();
  c.Raw(7);
  c.Str();
  c.U8();
  c.Raw(c.U32());
  c.Str();
  c.Str();
  c.U8();
  c.Str();
  const size_t s = c.pos;
  c.U8();
  std::string table = c.Sized();
  for (const std::string& line : SplitLines(table)) c.pos += static_cast<size_t>(BlockLength(line));
  c.U8();
  c.Sized();  // record a
  Cursor b{package, c.pos};
  b.U8();
  b.Str();
  b.U8();
  b.Str();  // record b
  const size_t a = b.pos;

  std::string expected = package.substr(0, s);
  expected.replace(28, 6, std::string(6, '\x01'));
  expected.replace(34, 8, "vorn2003");
  std::string list = table + "\r\n";
  std::string length;
  AppendU32(length, static_cast<uint32_t>(list.size()));
  expected += length + list + package.substr(a);
  EXPECT_EQ(image, expected);

  // No files: L is 0 and the tail follows at once.
  PackageSpec empty;
  empty.tail.autorun = {true, "x.exe", false, ""};
  std::string bare;
  ASSERT_TRUE(WriteUninstallerImage(empty, FakeStub(), &bare, &error));
  std::string settings_end_tail = std::string(4, '\0') + "\x01" + StoredString("x.exe") + std::string(1, '\0');
  EXPECT_NE(bare.find(settings_end_tail), std::string::npos);
}

TEST(Writer, WorksWithTheRealStubWhenBuilt) {
  std::ifstream in(TESSEL_STUB_PATH, std::ios::binary);
  if (!in) GTEST_SKIP() << "no stub at " << TESSEL_STUB_PATH;
  std::ostringstream s;
  s << in.rdbuf();
  std::string stub = s.str();
  // Its size has its own check (stub_size); here only the fit matters.
  if (stub.size() > static_cast<size_t>(kPayloadOffset)) {
    std::string package, error;
    EXPECT_FALSE(WritePackage(FullSpec(), stub, &package, &error));
    GTEST_SKIP() << "stub is " << stub.size() << " bytes, over the payload offset";
  }
  std::string p = Write(FullSpec(), stub);
  EXPECT_EQ(p.substr(0, 2), "MZ");
  // A 32-bit PE image whose header is where the runtime reads the fields a
  // signer changes; the package stores both as zero, the rest as linked.
  ASSERT_EQ(U32At(stub, kPeOffsetField), static_cast<uint32_t>(kPeHeaderOffset));
  EXPECT_EQ(stub.substr(kPeHeaderOffset, 4), std::string("PE\0\0", 4));
  EXPECT_EQ(U32At(stub, kPeHeaderOffset + 24) & 0xFFFF, 0x10Bu);
  std::string expected = stub.substr(42);
  ClearSigningFields(&expected[0], 42);
  EXPECT_EQ(p.substr(42, stub.size() - 42), expected);
}

}  // namespace
}  // namespace tessel
