// The simulated code pages and script mapping, through ICU.
#include "sim_fixture.h"

namespace tessel {
namespace {

TEST_F(SimTest, CodePagesAndScriptsConvertThroughIcu) {
  Text& t = sim_->text();
  struct Case {
    const char* what;
    std::string out;
    std::string expected;
  } cases[] = {
      {"GBK to Big5", t.ConvertCodePage("\xD6\xD0\xCE\xC4", 936, 950), "\xA4\xA4\xA4\xE5"},  // 中文
      {"Big5 to GBK", t.ConvertCodePage("\xA4\xA4\xA4\xE5", 950, 936), "\xD6\xD0\xCE\xC4"},
      // Big5 lacks the simplified 电脑: Windows' default character.
      {"simplified into Big5", t.ConvertCodePage("\xB5\xE7\xC4\xD4", 936, 950), "??"},
      {"ASCII passes", t.ConvertCodePage("abc 123", 950, 936), "abc 123"},
      {"a zero ends the text", t.ConvertCodePage(std::string("ab\0cd", 5), 936, 950), "ab"},
      {"unknown page", t.ConvertCodePage("abc", 1252, 936), ""},
      {"empty", t.ConvertCodePage("", 936, 950), ""},
      // 電腦 recoded to GBK, then simplified to 电脑.
      {"to simplified", t.MapScript(t.ConvertCodePage("\xB9\x71\xB8\xA3", 950, 936), true),
       "\xB5\xE7\xC4\xD4"},
      {"simplified stays", t.MapScript("\xD6\xD0\xCE\xC4", true), "\xD6\xD0\xCE\xC4"},
      // 后 becomes 後 on the way to traditional characters (Big5 text).
      {"to traditional", t.MapScript("\xA6\x5A", false), "\xAB\xE1"},
      {"mapping stops at a zero", t.MapScript(std::string("\xA6\x5A\0\xA6\x5A", 5), false), "\xAB\xE1"},
      {"empty mapping", t.MapScript("", true), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, c.expected) << c.what;
}

}  // namespace
}  // namespace tessel
