// The file table: how a line splits into its fields, how the decoded table
// splits into lines, and where loading it leaves the package.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/blocks.h"
#include "package/crc32.h"
#include "package/file_table.h"
#include "platform/name_chars.h"
#include "support/table_lines.h"
#include "package/layout.h"
#include "package/strings.h"
#include "hostile_names.h"
#include "test_support.h"

namespace tessel {
namespace {

using testing::MakePackage;
using testing::Machine;
using Strings = std::vector<std::string>;

TEST(ParseFileEntry, SplitsAtTheFirstTwoSeparatorsOnly) {
  struct Case {
    std::string line, path, size, crc;
    int64_t length;
  } cases[] = {
      {"readme.txt|12|0123ABCD345", "readme.txt", "12", "0123ABCD", 345},
      {"sub\\dir\\a.txt|5|ABCDEF01", "sub\\dir\\a.txt", "5", "ABCDEF01", 0},  // exactly 8: no block
      {"a.txt|1|ABCDEF0112|34", "a.txt", "1", "ABCDEF01", 12},                // a third "|" ends the number
      {"a|b|c|12345678901", "a", "b", "c|123456", 78901},                     // and may sit in the CRC text
      {"a|1|ABCDEF01-5", "a", "1", "ABCDEF01", -5},
      {"a|1|ABCDEF01+7x", "a", "1", "ABCDEF01", 7},
      {"a|1|ABCDEF01 7", "a", "1", "ABCDEF01", 0},  // no blanks skipped
      {"a|1|ABCDEF01x7", "a", "1", "ABCDEF01", 0},
      {"a|1|ABC", "a", "1", "ABC", 0},              // a short CRC text stays short
      {"a||ABCDEF0100", "a", "", "ABCDEF01", 0},
      {"|||", "", "", "|", 0},
      {"dir with blanks\\x y.txt|007|abcdef0199", "dir with blanks\\x y.txt", "007", "abcdef01", 99},
  };
  for (const Case& c : cases) {
    FileEntry e = ParseFileEntry(c.line);
    EXPECT_EQ(e.relative_path, c.path) << c.line;
    EXPECT_EQ(e.size_text, c.size) << c.line;
    EXPECT_EQ(e.crc_text, c.crc) << c.line;
    EXPECT_EQ(e.block_length, c.length) << c.line;
  }
}

PackageSpec TableSpec(const std::string& table_text) {
  PackageSpec recipe;
  recipe.integrity_flag = 0;
  recipe.file_table_block = EncodeBlock(table_text);
  return recipe;
}

TEST(LoadFileTable, SplitsTheDecodedTextIntoLinesAndStopsAtTheDataArea) {
  struct Case {
    std::string text;
    Strings lines;
  } cases[] = {
      {"a|1|ABCDEF0110\r\nb|2|ABCDEF0120\r\n", {"a|1|ABCDEF0110", "b|2|ABCDEF0120"}},  // no empty last entry
      {"a|1|ABCDEF0110\r\nb|2|ABCDEF0120", {"a|1|ABCDEF0110", "b|2|ABCDEF0120"}},
      {"a|1|ABCDEF0110\nb|2|ABCDEF0120", {"a|1|ABCDEF0110\nb|2|ABCDEF0120"}},        // LF alone: one entry
      {"a\rb\r\n\r\nc", {"a", "b", "", "c"}},
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},                                  // ends at a zero byte
      {"", {}},
  };
  for (const Case& c : cases) {
    Machine m;
    App& app = m.Start(MakePackage(TableSpec(c.text)));
    ASSERT_EQ(app.settings.file_table_position, app.settings.settings_end + 1);
    app.package->Seek(0);  // wherever it was, loading goes to the table first
    EXPECT_EQ(LoadTableLines(app.platform, *app.package, app.settings.file_table_position), c.lines) << c.text;
    int64_t stored = static_cast<int64_t>(EncodeBlock(c.text).size());
    EXPECT_EQ(app.package->Position(), app.settings.file_table_position + 4 + stored) << c.text;
  }
}

// Every cut of a package inside or before its file table: no crash, only whole
// lines of the table or a last line cut short, and the position never past the
// end.
TEST(LoadFileTable, EveryPrefixOfTheTableYieldsAPrefixOfItsLines) {
  Strings lines;
  std::string text;
  for (int i = 0; i < 400; ++i) {
    lines.push_back("folder" + DecimalText(i % 7) + "\\file" + DecimalText(i * 7919 % 1000) + ".dat|" +
                    DecimalText(i * 31) + "|" + CrcText(static_cast<uint32_t>(i) * 2654435761u) + DecimalText(i));
    text += lines.back() + "\r\n";
  }
  std::string package = MakePackage(TableSpec(text));
  Machine m;
  App& app = m.Start(package, {"/c"});
  const int64_t table_at = app.settings.file_table_position;
  const int64_t data_at = table_at + 4 + static_cast<int64_t>(EncodeBlock(text).size());
  ASSERT_LE(data_at, static_cast<int64_t>(package.size()));

  int short_outputs = 0;
  for (int64_t cut = table_at; cut <= data_at; ++cut) {
    app.package.reset(new MemoryStream(package.substr(0, static_cast<size_t>(cut))));
    m.ui().SetText(Control::kMainWindow, "title");
    Strings got = LoadTableLines(app.platform, *app.package, app.settings.file_table_position);
    ASSERT_LE(got.size(), lines.size()) << cut;
    for (size_t i = 0; i + 1 < got.size(); ++i) ASSERT_EQ(got[i], lines[i]) << "cut " << cut;
    if (!got.empty()) {
      ASSERT_EQ(lines[got.size() - 1].rfind(got.back(), 0), 0u) << "cut " << cut;
    }
    EXPECT_EQ(app.package->Position(), cut) << "everything there was taken";
    if (cut == data_at) {
      EXPECT_EQ(got, lines);
    }
    if (got == lines) {
      // Only the stream's last bytes (its end code, the Adler-32 trailer) were
      // missing: every announced byte came out, so nothing is reported.
      EXPECT_EQ(m.ui().GetText(Control::kMainWindow), "title");
    } else if (cut >= table_at + 10) {
      // The length field, N and the zlib header are there, some data is not.
      EXPECT_EQ(m.ui().GetText(Control::kMainWindow), "zlib decompress error") << cut;
      ++short_outputs;
    }
  }
  EXPECT_GT(short_outputs, 0);
}

// The table is not held decoded: each walk decodes it again out of the
// package, in a place of its own, and tells when the package gave less,
// without the line the failed read cut.
TEST(LoadFileTable, EachWalkReadsThePackageAgainAndTellsWhenItGaveLess) {
  Strings lines;
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    lines.push_back("dir" + DecimalText(i % 13) + "\\f" + DecimalText(i * 7919 % 100000) + ".bin|" +
                    DecimalText(i * 17) + "|" + CrcText(static_cast<uint32_t>(i) * 2654435761u) + "9");
    text += lines.back() + "\r\n";
  }
  Machine m;
  App& app = m.Start(MakePackage(TableSpec(text)), {"/c"});
  FileTable table;
  LoadFileTable(app.platform, *app.package, app.settings.file_table_position, &table);
  ASSERT_EQ(table.count, 3000);
  const int64_t data_at = app.package->Position();

  // The package read and moved elsewhere between two lines.
  Strings got;
  char byte;
  table.StartWalk();
  for (std::string line; table.NextLine(&line);) {
    got.push_back(line);
    app.package->Seek(static_cast<int64_t>(got.size() * 37 % 4096));
    ASSERT_EQ(app.package->Read(&byte, 1), 1);
  }
  EXPECT_EQ(got, lines);
  EXPECT_TRUE(table.Whole());

  struct Case {
    const char* what;
    int nth;  // the failing read of the walk
  } cases[] = {{"the first read", 1}, {"a read past the first", 2}};
  for (const Case& c : cases) {
    m.ui().SetText(Control::kMainWindow, "title");
    app.platform.process.outcome = kExitOk;
    SimFault fault;
    fault.op = SimOp::kRead;
    fault.nth = c.nth;
    fault.persistent = true;
    m.sim().faults().Inject(fault);
    size_t n = 0;
    table.StartWalk();
    for (std::string line; table.NextLine(&line); ++n) ASSERT_EQ(line, lines[n]) << c.what;
    m.sim().faults().ClearAll();
    EXPECT_LT(n, lines.size()) << c.what;
    EXPECT_FALSE(table.Whole()) << c.what;
    EXPECT_EQ(m.ui().GetText(Control::kMainWindow), "zlib decompress error") << c.what;
    EXPECT_EQ(app.platform.process.outcome, kExitStepFailed) << c.what;
  }
  // Readable again, the next walk is whole; loading left the package where
  // the data area starts.
  EXPECT_EQ(TableLines(table), lines);
  EXPECT_TRUE(table.Whole());
  app.package->Seek(0);
  LoadFileTable(app.platform, *app.package, app.settings.file_table_position, &table);
  EXPECT_EQ(app.package->Position(), data_at);
}

TEST(UnsafeRelativePath, EveryWayOutAndEveryDeviceButNoLookAlike) {
  // One byte a character, as on a Western system: "com\xB9" is "com¹".
  SetNameCodePage(1252);
  for (const std::string& path : testing::ClimbingNames("Windows\\victim.txt")) EXPECT_TRUE(IsUnsafeRelativePath(path)) << path;
  for (const std::string& path : testing::DeviceNames()) {
    EXPECT_TRUE(IsUnsafeRelativePath(path)) << path;
    EXPECT_TRUE(IsUnsafeRelativePath("docs\\" + path + "\\x")) << path;  // in any folder
  }
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "COM1", "COM5", "COM9", "LPT1", "LPT9", "com\xB2", "lpt\xB3",
                             "nul..", "nul. .txt", "aux   "})
    EXPECT_TRUE(IsUnsafeRelativePath(device)) << device;
  for (const std::string& path : testing::SafeLookAlikes()) EXPECT_FALSE(IsUnsafeRelativePath(path)) << path;
  for (const char* safe : {"", "a.txt", "sub\\deep\\a.txt", "COM", "LPT", "nu", "conx", "com1x", "CON1", "nul_",
                           "xnul", ". ", "sub\\\\double.txt"})
    EXPECT_FALSE(IsUnsafeRelativePath(safe)) << safe;
  SetNameCodePage(0);
}

// Sizes a block announces: deflate yields at most 1032 bytes per stored byte,
// and a sized block (licence, file table) at most kSizedBlockLimit bytes;
// beyond either the block is a decompress error before anything of that size
// is made. Up to them nothing real is refused.
TEST(AnnouncedSizes, BeyondWhatTheBlockCanProduceAreRefusedBeforeInflating) {
  const uint32_t mib = 1 << 20;
  std::string lie = EncodeBlock(std::string(100, 'x'));
  const uint32_t beyond = static_cast<uint32_t>(lie.size()) * 1032 + 1032;
  for (int i = 0; i < 4; ++i) lie[i] = static_cast<char>(beyond >> (8 * i));
  struct Case {
    const char* what;
    std::string block;
    bool sized;       // read as a sized block, else decoded as a file's block
    int64_t decoded;  // -1: refused
  } cases[] = {
      {"2^31-1 announced, 1.5 GiB of zeros stored", testing::ZerosBlock(0x7FFFFFFF, 1536), true, -1},
      {"above the limit, and stored", testing::ZerosBlock(kSizedBlockLimit + 1, 65), true, -1},
      {"at the limit", testing::ZerosBlock(kSizedBlockLimit, 64), true, kSizedBlockLimit},
      {"more than 1032 times its bytes, sized", lie, true, -1},
      {"more than 1032 times its bytes, a file", lie, false, -1},
      {"a file above the limit", testing::ZerosBlock(65 * mib, 65), false, 65 * int64_t{mib}},
      {"zeros at deflate's best ratio", testing::ZerosBlock(16 * mib, 16), false, 16 * int64_t{mib}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.ui().SetText(Control::kMainWindow, "title");
    int64_t size = 0;
    if (c.sized) {
      std::string stored(4, '\0');
      for (int i = 0; i < 4; ++i) stored[i] = static_cast<char>(c.block.size() >> (8 * i));
      MemoryStream package(stored + c.block + "after");
      size = ReadSizedBlock(m.sim().platform(), package)->Size();
      EXPECT_EQ(package.Position(), static_cast<int64_t>(4 + c.block.size()));
    } else {
      MemoryStream block(c.block), out;
      DecodeBlock(m.sim().platform(), block, out);
      size = out.Size();
    }
    EXPECT_EQ(size, c.decoded < 0 ? 0 : c.decoded);
    EXPECT_EQ(m.ui().GetText(Control::kMainWindow), c.decoded < 0 ? "zlib decompress error" : "title");
  }
}

}  // namespace
}  // namespace tessel
