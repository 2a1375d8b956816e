// The display step: line joining, tag stripping, entity replacement and the
// GB/Big5 conversion, as the log view ends up showing them.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "viewer/display.h"
#include "viewer/text_conversion.h"

namespace tessel {
namespace {

using testing::Machine;

// Turns pairs of hex digits into raw bytes, so "a4a4b0ea" gives the four bytes A4 A4 B0 EA. An odd
// last digit is dropped, and a pair that does not start with a hex digit makes std::stoi throw
// while the constants below are being initialised.
std::string Bytes(const char* hex) {
  std::string out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
  return out;
}

// One short phrase in its traditional form, 中國語言, and its simplified form,
// 中国语言, in both code pages (GBK holds both forms; Big5 lacks 国 and 语).
const std::string kTraditionalBig5 = Bytes("a4a4b0eabb79a8a5");
// Differs from the simplified form only in its middle two characters (87f8 d55a against b9fa
// d3ef). Those are the two that become "?" (3f) when the simplified form goes to Big5.
const std::string kTraditionalGbk = Bytes("d6d087f8d55ad1d4");
const std::string kSimplifiedGbk = Bytes("d6d0b9fad3efd1d4");
// 簡體中文 and 简体中文.
const std::string kTraditional2Big5 = Bytes("c2b2c5e9a4a4a4e5");
const std::string kSimplified2Gbk = Bytes("bcf2cce5d6d0cec4");

// One row of the table: `data` goes in under `method` and `language`, and `shown` is the whole log
// view expected afterwards. `what` serves as failure message and as the source of the test's name.
struct DisplayCase {
  const char* what;
  ConvertMethod method;
  LanguageSet language;
  std::string data;
  std::string shown;
};

// Keeps zero bytes inside a literal, where the plain const char* constructor would stop at the
// first one. The count is made by hand and leaves out the closing zero: "ab\0cd\r\nef" is 9.
std::string S(const char* text, size_t n) { return std::string(text, n); }

// The rows copy the phrase constants, so those must stay defined above: globals of one source file
// are initialised in order. The entity rows pin how far an unmatched "&" reaches. In "&cop;&lt;"
// the five characters after it, "cop;&", are copied as they are, which uses up the second "&" and
// leaves "lt;" as plain text.
const DisplayCase kDisplayCases[] = {
    // Method None: the bytes as they are, whatever the language set.
    {"none keeps markup and line breaks", ConvertMethod::kNone, LanguageSet::kNone, "a<b>\r\n&lt;\n", "a<b>\r\n&lt;\n"},
    {"none ignores GB", ConvertMethod::kNone, LanguageSet::kGb, kTraditionalBig5, kTraditionalBig5},
    // Joining the lines.
    {"CR LF and lone CR vanish", ConvertMethod::kOne, LanguageSet::kNone, "a\r\nb\rc\r\r\nd\r\n", "abcd"},
    {"lone LF stays", ConvertMethod::kOne, LanguageSet::kNone, "a\nb\n\r\nc", "a\nb\nc"},
    {"LF before CR stays", ConvertMethod::kOne, LanguageSet::kNone, "a\n\rb", "a\nb"},
    {"zero byte ends its line", ConvertMethod::kOne, LanguageSet::kNone, S("ab\0cd\r\nef", 9), "abef"},
    {"line starting with zero ends text", ConvertMethod::kOne, LanguageSet::kNone, S("ab\r\n\0cd\r\nef", 11), "ab"},
    {"empty line does not end text", ConvertMethod::kOne, LanguageSet::kNone, "ab\r\r\ncd", "abcd"},
    // Tag stripping.
    {"each tag one CR", ConvertMethod::kOne, LanguageSet::kNone, "a<b>c</b>\r\nd", "a\rc\rd"},
    {"unclosed tag ends text", ConvertMethod::kOne, LanguageSet::kNone, "ab<cd>e<fg", "ab\re\r"},
    {"tags do not nest", ConvertMethod::kOne, LanguageSet::kNone, "a<b<c>d>e", "a\rd>e"},
    {"empty tag", ConvertMethod::kOne, LanguageSet::kNone, "<>x", "\rx"},
    {"tag across lines", ConvertMethod::kOne, LanguageSet::kNone, "a<b\r\nc>d", "a\rd"},
    {"One leaves entities", ConvertMethod::kOne, LanguageSet::kNone, "&lt;b&gt;", "&lt;b&gt;"},
    // Entity replacement, after the tags are gone.
    {"entity brackets survive stripping", ConvertMethod::kSecond, LanguageSet::kNone, "&LT;b&GT;x<i>y", "<b>x\ry"},
    {"lt gt amp any case", ConvertMethod::kSecond, LanguageSet::kNone, "&lt;&Gt;&AMP;&aMp;", "<>&&"},
    {"quot copy nbsp", ConvertMethod::kSecond, LanguageSet::kNone, "&quot;&COPY;&Nbsp;.", "''@ ."},
    {"other first letters pass", ConvertMethod::kSecond, LanguageSet::kNone, "&T &1 & x&;", "&T &1 & x&;"},
    {"second ampersand never starts one", ConvertMethod::kSecond, LanguageSet::kNone, "&&lt;", "&&lt;"},
    {"entity inside the window", ConvertMethod::kSecond, LanguageSet::kNone, "&alt;x", "&alt;x"},
    {"window of five copied", ConvertMethod::kSecond, LanguageSet::kNone, "&cop;&lt;", "&cop;&lt;"},
    {"unknown entity", ConvertMethod::kSecond, LanguageSet::kNone, "&apos;&ampx;", "&apos;&ampx;"},
    {"semicolon not case folded", ConvertMethod::kSecond, LanguageSet::kNone, "&lt:xy&lt;", "&lt:xy<"},
    {"incomplete at the end", ConvertMethod::kSecond, LanguageSet::kNone, "x&gt", "x&gt"},
    {"incomplete five", ConvertMethod::kSecond, LanguageSet::kNone, "&copy", "&copy"},
    {"ampersand last", ConvertMethod::kSecond, LanguageSet::kNone, "a&", "a&"},
    {"letter last", ConvertMethod::kSecond, LanguageSet::kNone, "a&n", "a&n"},
    {"entity then rest", ConvertMethod::kSecond, LanguageSet::kNone, "&nbsp;;&amp;amp;", " ;&amp;"},
    // GB and Big5, code page first, then the script.
    {"GB on Big5 text", ConvertMethod::kOne, LanguageSet::kGb, kTraditionalBig5, kSimplifiedGbk},
    {"GB on a second phrase", ConvertMethod::kOne, LanguageSet::kGb, kTraditional2Big5, kSimplified2Gbk},
    {"GB keeps ASCII and strips tags", ConvertMethod::kSecond, LanguageSet::kGb,
     "<p>x" + kTraditionalBig5 + "&amp;</p>", "\rx" + kSimplifiedGbk + "&\r"},
    {"Big5 on traditional GBK", ConvertMethod::kOne, LanguageSet::kBig5, kTraditionalGbk, kTraditionalBig5},
    {"Big5 on simplified GBK loses what Big5 lacks", ConvertMethod::kOne, LanguageSet::kBig5, kSimplifiedGbk,
     Bytes("a4a43f3fa8a5")},
    // 简 has no Big5 code and stays "?"; 体 has one and is then mapped to 體.
    {"Big5 maps what the code page kept", ConvertMethod::kOne, LanguageSet::kBig5, kSimplified2Gbk,
     Bytes("3fc5e9a4a4a4e5")},
};

class Display : public ::testing::TestWithParam<DisplayCase> {};

// Sets the choices by hand on an App with no package loaded, so the result depends on the row
// alone.
TEST_P(Display, ShowsTheConvertedText) {
  const DisplayCase& c = GetParam();
  Machine m;
  App app(m.sim().platform());
  app.choices.method = c.method;
  app.choices.language = c.language;
  // Text left from before must be gone afterwards: the comparison below is with the whole view, so
  // appending instead of replacing would fail every row.
  m.ui().LogAppend("old text");
  DisplayFileData(app, c.data);
  EXPECT_EQ(m.ui().LogText(), c.shown) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Display, ::testing::ValuesIn(kDisplayCases),
                         [](const ::testing::TestParamInfo<DisplayCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs each name to be unique. "lone LF stays" becomes
                           // "lone_LF_stays"; two rows differing only in punctuation would
                           // collide.
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Both markup passes work on the text up to its first zero byte.
TEST(MarkupPasses, StopAtTheFirstZeroByte) {
  EXPECT_EQ(StripTags(std::string("a<b>c\0<d>e", 10)), "a\rc");
  EXPECT_EQ(ReplaceEntities(std::string("&lt;\0&gt;", 9)), "<");
  // The zero falls inside an entity: what came before it is kept as plain text, and the "t;"
  // behind it does not complete "&lt;".
  EXPECT_EQ(ReplaceEntities(std::string("&l\0t;", 5)), "&l");
}

// A platform that has no code pages: every conversion fails.
class NoCodePages final : public Text {
 public:
  // An empty result stands for failure, whatever the input.
  std::string ConvertCodePage(const std::string&, unsigned, unsigned) override { return std::string(); }
  // Passes the text through, so an empty view cannot come from this step.
  std::string MapScript(const std::string& text, bool) override { return text; }
  std::string LocalDateTime() override { return std::string(); }
  unsigned AnsiCodePage() override { return 936; }
  unsigned OemCodePage() override { return 936; }
};

TEST(LanguageConversion, FailedConversionShowsAnEmptyLogView) {
  Machine m;
  NoCodePages text;
  Platform& sim = m.sim().platform();
  // Only the text service is swapped; the window is still the simulated one, so m.ui() sees what
  // the App shows. `text` and `platform` are declared before `app` and so outlive it.
  Platform platform{sim.files, sim.registry, sim.shell, text, sim.ui, sim.process, {}};
  App app(platform);
  app.choices.method = ConvertMethod::kOne;
  for (LanguageSet set : {LanguageSet::kGb, LanguageSet::kBig5}) {
    app.choices.language = set;
    // Refilled on each round, since the first round leaves the view empty and the second would
    // otherwise prove nothing.
    m.ui().LogAppend("old text");
    DisplayFileData(app, "plain ascii");
    // Even plain ASCII is not shown unconverted when the conversion fails.
    EXPECT_EQ(m.ui().LogText(), "");
  }
  // The counter-check: with no language set, the same platform shows the same data, so the empty
  // views above come from the conversion.
  app.choices.language = LanguageSet::kNone;
  DisplayFileData(app, "plain ascii");
  EXPECT_EQ(m.ui().LogText(), "plain ascii");
}

}  // namespace
}  // namespace tessel
