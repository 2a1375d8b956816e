// `tessel inspect`: reads installers and uninstallers, and on any damage says
// where and why it stopped instead of guessing or crashing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "commands.h"
#include "json.h"
#include "package/layout.h"
#include "package/writer.h"
#include "package_dump.h"
#include "test_support.h"

namespace tessel {
namespace {

using testing::FakeStub;
using testing::File;
using testing::MakePackage;

// Small enough that every prefix of the payload can be read back.
PackageSpec SmallFullSpec() {
  PackageSpec recipe;
  recipe.app_name_flag = 1;
  recipe.app_name = "App";
  recipe.licence_flag = 1;
  recipe.licence = "Licence\r\n";
  recipe.default_folder_flag = 1;
  recipe.default_folder = "C:\\App\\";
  // The tests address these by index: 0 is ordinary text, 1 has no content, 2 sits in a subfolder
  // and holds 3000 equal bytes, which deflate to very little, so the image stays short.
  recipe.files = {File("readme.txt", "Read me.\r\n"), File("empty.dat", ""), File("bin\\app.exe", std::string(3000, 'a'))};
  InstallTail& t = recipe.tail;
  t.has_registration_list = true;
  t.registration_list = "bin\\app.exe";
  t.run_after = {true, "bin\\app.exe", true, "/x"};
  t.autorun = {true, "bin\\app.exe", false, ""};
  t.exe_verb = {true, "Open", 0, true, "-a", "bin\\app.exe"};
  t.any_verb = {true, "Send", 0, false, "", "bin\\app.exe"};
  t.folder_verb = {true, "Here", 0, false, "", "bin\\app.exe"};
  t.file_type = {true, ".app", "App file", "bin\\app.exe"};
  t.key_removals[1] = {true, 3, "appfile"};
  t.desktop = {true, {"App", "bin\\app.exe"}};
  t.group.kind = 1;
  t.group.name = "App";
  t.group.shortcuts = {{"App", "bin\\app.exe"}};
  t.file_removals[0] = {true, 2, "app.ini"};
  return recipe;
}

// A failed write is recorded with EXPECT, which does not stop the test, so the caller goes on with
// whatever p holds.
std::string Uninstaller(const PackageSpec& recipe) {
  std::string p, error;
  EXPECT_TRUE(WriteUninstallerImage(recipe, FakeStub(), &p, &error)) << error;
  return p;
}

// With verify left false the dump reads the structure without inflating the files, which is why
// damage inside a block needs verify = true to show as a problem.
Value DumpBytes(const std::string& bytes, bool verify = false) {
  MemoryStream s(bytes);
  DumpOptions options;
  options.verify = verify;
  return DumpPackage(s, options);
}

// A missing key yields one shared null value instead of a null pointer, so nested lookups can be
// chained and a missing member shows up as a failed comparison. Otherwise the reference points
// into v, so v must outlive it: keep the dump in a variable before binding the result to a name.
const Value& At(const Value& v, const std::string& key) {
  static const Value kNull;
  const Value* found = v.Find(key);
  return found ? *found : kNull;
}

// All notes and problems as one text, for searching.
std::string Says(const Value& doc) {
  std::string all;
  for (const char* list : {"notes", "problems"}) {
    // An item has its text under "note" or under "reason". Both lookups are appended, so one loop
    // serves both lists, and a line reads like "problems @120: " and then the text.
    const Value& items = At(doc, list);
    for (size_t i = 0; i < items.Size(); ++i)
      all += std::string(list) + " @" + std::to_string(At(items[i], "offset").AsInt()) + ": " +
             At(items[i], "note").AsString() + At(items[i], "reason").AsString() + "\n";
  }
  return all;
}

// Reads every prefix from the settings block on: each must end in one clean,
// placed problem, or (cut between tail records) in the "counts as absent" note.
void ExpectEveryPrefixStopsCleanly(const std::string& full, const char* kind) {
  // The uncut image must read without notes or problems first, or a complaint about a prefix could
  // not be put down to the cut.
  Value whole = DumpBytes(full);
  ASSERT_EQ(At(whole, "kind").AsString(), kind);
  ASSERT_EQ(At(whole, "problems").Size(), 0u) << Says(whole);
  ASSERT_EQ(At(whole, "notes").Size(), 0u) << Says(whole);
  MemoryStream base(full);
  int absent_cuts = 0;
  // The first prefix ends one byte before the payload, so the cut just ahead of the settings block
  // is tried too. The full length is left out because it was checked above.
  for (size_t n = kPayloadOffset - 1; n < full.size(); ++n) {
    // Bounds the shared stream to its first n bytes, so the image is not copied for each cut.
    BoundedStream prefix(base, 0, static_cast<int64_t>(n));
    Value doc = DumpPackage(prefix, DumpOptions{});
    const Value& problems = At(doc, "problems");
    if (problems.Size() == 0) {
      ASSERT_NE(Says(doc).find("it and every later record count as absent"), std::string::npos)
          << kind << " cut at " << n << ":\n" << RenderText(doc);
      ++absent_cuts;
      continue;
    }
    ASSERT_EQ(problems.Size(), 1u);
    // The reported place must lie within what was readable: no earlier than the first cut, and at
    // most n, the end of the prefix, where a read finds nothing more.
    int64_t at = At(problems[0], "offset").AsInt();
    EXPECT_GE(at, kPayloadOffset - 1) << n;
    EXPECT_LE(at, static_cast<int64_t>(n)) << n;
    EXPECT_FALSE(At(problems[0], "reason").AsString().empty());
  }
  // Only cuts right at a record's flag byte leave no problem.
  EXPECT_GT(absent_cuts, 5);
  // An installer's tail has 15 records and an uninstaller's 13. With at most one such cut before
  // each record, the count stays under 16.
  EXPECT_LT(absent_cuts, 16);
}

TEST(CliInspect, EveryPrefixOfAnInstallerStopsCleanly) {
  ExpectEveryPrefixStopsCleanly(MakePackage(SmallFullSpec()), "installer");
}

TEST(CliInspect, EveryPrefixOfAnUninstallerStopsCleanly) {
  ExpectEveryPrefixStopsCleanly(Uninstaller(SmallFullSpec()), "uninstaller");
}

TEST(CliInspect, ReadsTheUninstallerLayout) {
  Value doc = DumpBytes(Uninstaller(SmallFullSpec()));
  EXPECT_EQ(At(At(doc, "header"), "marker").AsString(), "vorn2003");
  const Value& entries = At(At(doc, "file_list"), "entries");
  ASSERT_EQ(entries.Size(), 3u);
  EXPECT_EQ(At(entries[2], "path").AsString(), "bin\\app.exe");
  // Sizes are kept as the text the entry holds, so this compares with a string and not a number.
  EXPECT_EQ(At(entries[2], "size").AsString(), "3000");
  const Value& records = At(At(doc, "tail"), "records");
  ASSERT_GT(records.Size(), 0u);
  EXPECT_EQ(At(records[0], "record").AsString(), "c");  // the tail from autorun on
  // Two fewer than the 15 of an installer, since records a and b are not there.
  EXPECT_EQ(records.Size(), 13u);
  // An uninstaller lists its files under "file_list" and carries no data blocks, so the "files"
  // key must be missing, not merely empty.
  EXPECT_FALSE(doc.Find("files"));
}

// Overwrites four bytes in place, lowest byte first: 0xFFFFFFF0 becomes F0 FF FF FF. The string
// keeps its length, so the caller must pass a position with four bytes from it on.
void PutU32(std::string* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(v >> (8 * i));
}

// One damaged image and a fragment of the message it must cause. When stops is true the dump must
// hold exactly one problem; when false it must hold none, and the fragment is then found in a
// note.
struct MalformedCase {
  const char* name;
  std::string bytes;
  const char* says;  // in a note or a problem
  bool stops;        // a problem, not only a note
};

TEST(CliInspect, MalformedPackagesSayWhereAndWhy) {
  // Each case starts from a fresh recipe, so changes do not add up. The parameter is a plain
  // function pointer, which only lambdas without captures convert to; images that need outside
  // values are therefore built beforehand.
  auto with = [](void (*change)(PackageSpec&)) {
    PackageSpec recipe = SmallFullSpec();
    change(recipe);
    return MakePackage(recipe);
  };
  std::string short_block = std::string("\x0a\x00\x00\x00", 4) + EncodeBlock("abc").substr(4);
  std::string file_table_too_long = MakePackage(SmallFullSpec());
  {
    // The file table's byte count is the u32 right after item 19.
    Value doc = DumpBytes(file_table_too_long);
    // The position comes from a dump of the intact image, so it follows the layout if that moves.
    // The value is 4294967280, the number the case looks for; it is so near the top of 32 bits
    // that adding 16 to it in a u32 would wrap to 0.
    PutU32(&file_table_too_long, At(At(doc, "file_table"), "offset").AsInt(), 0xFFFFFFF0u);
  }
  std::string list_too_long = Uninstaller(SmallFullSpec());
  // The temporary dump lives until the end of this statement, which keeps the reference from At
  // valid while the offset is read. 1u << 30 is the 1073741824 named in the expected message.
  PutU32(&list_too_long, At(At(DumpBytes(list_too_long), "file_list"), "offset").AsInt(), 1u << 30);
  std::string stale = MakePackage(SmallFullSpec());
  stale[100] ^= 1;  // inside the stub, past the header

  // An entry line is path|size|, then eight characters and, with no separator, the block's length:
  // "00000000999999" means 999999 bytes and "00000000-5" means -5. In "cut string" the tail is
  // flag 0 for record a, flag 1 for record b, a length of 9 and only "ab". Its literal is split
  // because "\x09ab" would be read as one long hex escape. "licence short" states 0x50, or 80,
  // bytes over data that inflates to the 3 of "abc".
  const MalformedCase cases[] = {
      {"empty file", "", "too short for the header block", true},
      {"no payload", FakeStub(), "before the settings block at", true},
      {"lower-case CRC", with([](PackageSpec& s) { s.crc_text = "deadbeef"; }), "not 8 upper-case", false},
      {"stale CRC", stale, "differs from the package's", false},
      {"flag 2", with([](PackageSpec& s) { s.app_name_flag = 2; }), "item 11 is 2: only 1 counts as set", false},
      {"colour", with([](PackageSpec& s) { s.colour_name = "clRed"; }), "not a colour name the runtime knows", false},
      {"cut string", with([](PackageSpec& s) { s.raw_tail = std::string("\x00\x01\x09" "ab", 5); }),
       "string of 9 bytes, only 2 left", true},
      {"no tail", with([](PackageSpec& s) { s.raw_tail = ""; }), "ends before record a", false},
      {"block past the end", with([](PackageSpec& s) { s.files[0].entry_line = "readme.txt|10|00000000999999"; }),
       "runs past the end", true},
      {"negative block", with([](PackageSpec& s) { s.files[0].entry_line = "readme.txt|10|00000000-5"; }),
       "is negative", true},
      {"odd size text", with([](PackageSpec& s) {
         // The text is ten bytes long, so "010" has the right value and only its leading zero is
         // at fault. The block length is the true one, which keeps the later files in place.
         s.files[0].entry_line = "readme.txt|010|00000000" + std::to_string(EncodeBlock(s.files[0].data).size());
       }),
       "is not a plain decimal", false},
      {"no separator", with([](PackageSpec& s) {
         s.files[1].entry_line = "just a line";  // so its block length is 0
         // The block has to go as well: with a length of 0 read from the entry, leftover bytes
         // would be taken for the start of the next file's block.
         s.files[1].block = "";
       }), "no \"|\"", false},
      {"unsafe path", with([](PackageSpec& s) { s.files[0].relative_path = "..\\evil.exe"; }),
       "leaves the install folder", false},
      {"tiny file table", with([](PackageSpec& s) {
         // Without files there are no data blocks left behind a table that cannot list them. The
         // two bytes are too few for the four-byte length that starts an encoded block.
         s.files.clear();
         s.file_table_block = std::string("\x05\x00", 2);
       }), "file table: fewer than 4 bytes", false},
      {"file table too long", file_table_too_long, "sized block of 4294967280 bytes", true},
      {"licence header", with([](PackageSpec& s) { s.licence_block = std::string("\x05\x00\x00\x00\x12\x34", 6); }),
       "zlib header not accepted", false},
      {"licence short", with([](PackageSpec& s) { s.licence_block = std::string("\x50\x00\x00\x00", 4) + EncodeBlock("abc").substr(4); }),
       "short: 3 of 80 bytes", false},
      {"size differs", with([](PackageSpec& s) { s.files[2].block = EncodeBlock("xyz"); }),
       "the block decodes to 3 bytes, the entry says 3000", false},
      {"trailing", with([](PackageSpec& s) { s.trailing = "junk"; }), "4 bytes after the last record", false},
      {"flag 2 record", with([](PackageSpec& s) {
         // Record a is off, record b has flag 2, and the 13 zero bytes switch off the rest, which
         // makes 15 records in all. The explicit length of 2 is needed because a zero byte would
         // otherwise end the literal at once.
         s.raw_tail = std::string("\x00\x02", 2) + std::string(13, '\0');
       }), "record b flag is 2", false},
      {"list too long", list_too_long, "file list: 1073741824 bytes", true},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Value doc = DumpBytes(c.bytes);
    std::string says = Says(doc);
    EXPECT_NE(says.find(c.says), std::string::npos) << says;
    EXPECT_EQ(At(doc, "problems").Size(), c.stops ? 1u : 0u) << says;
    // The results are dropped: the point is that both renderers get through a dump of a damaged
    // package.
    RenderText(doc);
    RenderJson(doc);
  }
}

TEST(CliInspect, VerifyInflatesEveryFile) {
  PackageSpec recipe = SmallFullSpec();
  // The stated length, 10, is right for the text, but only eight bytes of the compressed data
  // follow, so inflating runs out early.
  recipe.files[0].block = std::string("\x0a\x00\x00\x00", 4) + EncodeBlock("Read me.\r\n").substr(4, 8);  // cut
  // Only the eight characters before the block length are wrong. The data inflates to 3000 bytes
  // as stated, so it is the comparison with these characters that must fail.
  recipe.files[2].entry_line = "bin\\app.exe|3000|12345678" + std::to_string(EncodeBlock(recipe.files[2].data).size());
  Value doc = DumpBytes(MakePackage(recipe), true);
  const Value& files = At(doc, "files");
  ASSERT_EQ(files.Size(), 3u);
  EXPECT_EQ(At(files[0], "verified").AsString().substr(0, 6), "short:");
  // A file without content gets its own wording instead of "ok" and counts as no problem, hence
  // two problems below and not three.
  EXPECT_EQ(At(files[1], "verified").AsString(), "N is 0: decodes to nothing");
  EXPECT_NE(At(files[2], "verified").AsString().find("the entry says 12345678"), std::string::npos);
  // Each damaged file is a problem of its own; the structure is intact, so
  // the walk goes on to the last record.
  const Value& problems = At(doc, "problems");
  ASSERT_EQ(problems.Size(), 2u) << Says(doc);
  EXPECT_EQ(At(problems[0], "offset").AsInt(), At(files[0], "offset").AsInt());
  EXPECT_EQ(At(problems[1], "offset").AsInt(), At(files[2], "offset").AsInt());
  EXPECT_EQ(At(At(doc, "tail"), "records").Size(), 15u);
  // Without --verify the same package reads to its end.
  EXPECT_EQ(At(DumpBytes(MakePackage(recipe)), "problems").Size(), 0u);
}

// CI runs inspect --verify on what it ships: any changed byte fails it, and
// every fault is named.
TEST(CliInspect, VerifyFailsOnAnyDamageAndNamesEachFault) {
  testing::TempDir dir;
  PackageSpec recipe = SmallFullSpec();
  const std::string good = MakePackage(recipe);
  const std::string block = EncodeBlock(recipe.files[2].data);
  // Finds the file's block by encoding the same data again, so the encoder must give the same
  // bytes each time. The assertion keeps a failed search from being used as an index.
  const size_t at = good.find(block);
  ASSERT_NE(at, std::string::npos);
  std::string changed = good;
  // The middle of the block lies past its four-byte length, so the stated length stays intact. XOR
  // with a value other than zero is certain to change the byte.
  changed[at + block.size() / 2] ^= 0x55;  // a byte of one file's block, as a bad download leaves it
  PackageSpec malformed = recipe;
  // Only the size text is malformed, and the block length is right. Plain inspect gives a note for
  // such a size, while with verify it must make the exit code 1.
  malformed.files[1].entry_line = "empty.dat|zero|00000000" + std::to_string(EncodeBlock("").size());
  testing::PutHostFile(dir / "good.exe", good);
  testing::PutHostFile(dir / "changed.exe", changed);
  testing::PutHostFile(dir / "malformed.exe", MakePackage(malformed));

  std::string out;
  // The two flags are json and then verify. The result is 0 for no problems and 1 for at least
  // one.
  EXPECT_EQ(InspectPackage((dir / "good.exe").string(), false, true, &out), 0) << out;
  EXPECT_NE(out.find("problems: (none)"), std::string::npos) << out;
  EXPECT_EQ(InspectPackage((dir / "changed.exe").string(), false, true, &out), 1) << out;
  EXPECT_NE(out.find("the stored CRC text differs from the package's"), std::string::npos) << out;
  // The text output escapes backslashes, so the path's single one is printed as two and takes four
  // in this literal.
  EXPECT_NE(out.find("entry 2 (bin\\\\app.exe): "), std::string::npos) << out;
  // The good package's run left this very text in out, so the check also needs each call to
  // replace the earlier output.
  EXPECT_EQ(out.find("problems: (none)"), std::string::npos) << out;
  EXPECT_EQ(InspectPackage((dir / "malformed.exe").string(), true, true, &out), 1) << out;
  EXPECT_NE(out.find("size \\\"zero\\\" is not a plain decimal"), std::string::npos) << out;
  // Without --verify a changed byte inside a block is a note: the package still reads.
  EXPECT_EQ(InspectPackage((dir / "changed.exe").string(), false, false, &out), 0) << out;
}

TEST(CliInspect, GroupKindOtherThanOneOrTwoIsOneByte) {
  PackageSpec recipe = SmallFullSpec();
  // The recipe still has a group name and a shortcut, but with kind 3 neither may be written or
  // read. Were they expected, the reader would lose step, and record 12 would not come out as
  // app.ini.
  recipe.tail.group.kind = 3;
  Value doc = DumpBytes(MakePackage(recipe));
  EXPECT_EQ(At(doc, "problems").Size(), 0u) << Says(doc);
  const Value& records = At(At(doc, "tail"), "records");
  ASSERT_EQ(records.Size(), 15u);
  EXPECT_EQ(At(records[11], "menu").AsString(), "none");
  EXPECT_EQ(At(records[12], "file_name").AsString(), "app.ini");
}

// Random damage anywhere in the payload: the dump always ends, and always in
// either a clean read or placed reasons.
TEST(CliInspect, RandomDamageNeverCrashes) {
  const std::string good = MakePackage(SmallFullSpec());
  // The seed is fixed and the standard defines this generator's sequence. Taking remainders
  // directly, without a library distribution, keeps the damage the same on every run, so a failing
  // round can be repeated.
  std::mt19937 rng(20240601);
  for (int round = 0; round < 400; ++round) {
    std::string bad = good;
    int hits = 1 + rng() % 4;
    for (int i = 0; i < hits; ++i) {
      // Only bytes from the payload on are hit, so the stub stays whole and the reader gets past
      // it to the damaged part.
      size_t at = kPayloadOffset + rng() % (bad.size() - kPayloadOffset);
      bad[at] = static_cast<char>(rng());
    }
    // About a third of the rounds also lose their end, at a length from kPayloadOffset up to one
    // byte less than the whole.
    if (rng() % 3 == 0) bad.resize(kPayloadOffset + rng() % (bad.size() - kPayloadOffset));
    Value doc = DumpBytes(bad, true);
    // The list must be there even when it is empty; whether the damage was noticed is left open,
    // as some changes may do no harm to the structure.
    ASSERT_TRUE(doc.Find("problems")) << round;
    RenderText(doc);
  }
  for (int round = 0; round < 50; ++round) {
    // Here the header is noise as well, and the length runs from kPayloadOffset to 4095 bytes
    // more. Nothing is asserted: coming back at all is the test.
    std::string noise(kPayloadOffset + rng() % 4096, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    Value doc = DumpBytes(noise, true);
    RenderJson(doc);
  }
}

TEST(CliInspect, ExitCodesAndOutputs) {
  testing::TempDir dir;
  std::string package = MakePackage(SmallFullSpec());
  testing::PutHostFile(dir / "ok.exe", package);
  // The cut has to fall inside a record. Right before a flag byte it would only make the remaining
  // records absent, which is a note, and the exit code would be 0.
  testing::PutHostFile(dir / "cut.exe", package.substr(0, package.size() - 3));

  std::string out;
  EXPECT_EQ(InspectPackage((dir / "ok.exe").string(), false, false, &out), 0);
  EXPECT_NE(out.find("kind: \"installer\""), std::string::npos) << out;
  EXPECT_NE(out.find("problems: (none)"), std::string::npos) << out;
  EXPECT_EQ(InspectPackage((dir / "ok.exe").string(), true, true, &out), 0);
  EXPECT_NE(out.find("\"kind\": \"installer\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"verified\": \"ok\""), std::string::npos) << out;
  EXPECT_EQ(InspectPackage((dir / "cut.exe").string(), false, false, &out), 1);
  EXPECT_NE(out.find("reason: "), std::string::npos) << out;
  EXPECT_EQ(InspectPackage((dir / "missing.exe").string(), false, false, &out), 2);
  EXPECT_NE(out.find("cannot open"), std::string::npos) << out;
  // A folder exists but cannot be read as a package, so it gets the same code as a missing file,
  // apart from the 1 that means damage.
  EXPECT_EQ(InspectPackage(dir.path().string(), false, false, &out), 2);
}

// What a dump hands on, and in what shape.
class Recording final : public DumpSink {
 public:
  void Members(const Value& members) override {
    for (const auto& m : members.Members()) keys.push_back(m.first);
  }
  void BeginList(const std::string& key) override {
    // The suffix tells a list handed on piece by piece from one passed whole through Members,
    // which would be recorded under its bare key.
    keys.push_back(key + "[]");
    // Makes an entry even for a list that gets no elements.
    lists[key] = 0;
    open_ = key;
  }
  void Element(const Value&) override { ++lists[open_]; }
  void EndList() override { open_.clear(); }
  std::vector<std::string> keys;
  std::map<std::string, size_t> lists;  // elements each list had

 private:
  // The list that Element counts into, set from BeginList until EndList.
  std::string open_;
};

// inspect prints the dump as it is made (a package of a million files has a
// dump of hundreds of MB): the files, notes and problems come one by one,
// and the bytes printed are those of the whole dump rendered at once.
TEST(CliInspect, TheDumpIsPrintedAsItIsMadeAndReadsAsTheWhole) {
  PackageSpec many;
  // Each entry's size is no decimal: two notes an entry, far more than
  // are kept in memory.
  for (int i = 0; i < 3000; ++i) {
    PackageFile f = File("d" + std::to_string(i / 100) + "\\f" + std::to_string(i) + ".txt", "");
    // With "zero" as the size and a true block length, each entry gives its two notes and the walk
    // still finds the next block: 3000 entries, 6000 notes.
    f.entry_line = f.relative_path + "|zero|00000000" + std::to_string(EncodeBlock("").size());
    many.files.push_back(f);
  }
  PackageSpec western = SmallFullSpec();
  western.codepage = 1252;
  western.app_name = "Caf\xE9";
  western.files[0].relative_path = "L\xE9ame.txt";
  const std::string full = MakePackage(SmallFullSpec());
  const struct {
    const char* name;
    std::string bytes;
    size_t files;  // the "files" list's length
    size_t notes;
  } cases[] = {
      {"installer", full, 3, 0},
      {"uninstaller", Uninstaller(SmallFullSpec()), 0, 0},
      {"cut in the data area", full.substr(0, full.size() - 200), 3, 1},
      {"code page 1252", MakePackage(western), 3, 0},
      {"3,000 malformed entries", MakePackage(many), 3000, 6000},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / "p.exe").string();
    testing::PutHostFile(path, c.bytes);
    Recording recording;
    MemoryStream stream(c.bytes);
    DumpPackage(stream, DumpOptions{}, recording);
    EXPECT_EQ(std::count(recording.keys.begin(), recording.keys.end(), "files"), 0);
    // Indexing the map gives 0 for a list that never began, which is what the uninstaller case
    // relies on.
    EXPECT_EQ(recording.lists["files"], c.files);
    EXPECT_EQ(recording.lists["notes"], c.notes);
    for (bool verify : {false, true}) {
      for (bool json : {false, true}) {
        MemoryStream s(c.bytes);
        DumpOptions options;
        options.verify = verify;
        Value doc = Value::Object();
        // The expected text is compared byte for byte, so the path must come first and the dump's
        // members after it in their own order.
        doc.Set("package", path);
        Value dump = DumpPackage(s, options);
        for (const auto& m : dump.Members()) doc.Set(m.first, m.second);
        std::string whole = json ? RenderJson(doc, doc.Find("codepage") != nullptr) : RenderText(doc);
        std::string printed;
        size_t pieces = 0;
        // Both callbacks add to the same text, but only the first counts its calls.
        int code = InspectPackage(path, json, verify, [&](const std::string& text) { printed += text, ++pieces; },
                                  [&](const std::string& text) { printed += text; });
        EXPECT_EQ(code, At(doc, "problems").Size() ? 1 : 0);
        EXPECT_TRUE(printed == whole) << "verify " << verify << " json " << json << "\n" << printed << "\n----\n"
                                      << whole;
        // More pieces than files and notes together means the output was not handed over in one
        // string: the largest case needs over 9000.
        EXPECT_GT(pieces, c.files + c.notes);
      }
    }
  }
}

TEST(CliInspect, JsonCarriesEightBitTextByteForByte) {
  Value v = Value::Object();
  // The length counts a, the quote, the backslash, CR, LF, 01 and C4.
  v.Set("t", std::string("a\"\\\r\n\x01\xC4", 7));
  EXPECT_EQ(RenderJson(v), "{\n  \"t\": \"a\\\"\\\\\\r\\n\\u0001\xC3\x84\"\n}\n");
  EXPECT_EQ(RenderText(v), "t: \"a\\\"\\\\\\r\\n\\x01\xC4\"\n");
}

}  // namespace
}  // namespace tessel
