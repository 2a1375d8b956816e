// Turning a packaged file's bytes into display text: line joining, tag
// stripping, entity replacement and the GB/Big5 conversion.
#pragma once
#include <string>

#include "run/app.h"

namespace tessel {

// Drops every CR and the LF right after it (a lone LF stays). A zero byte
// ends its line early, and a line that starts with one ends the text.
std::string JoinLines(const std::string& data);
// Each "<...>" becomes one CR; an unclosed "<" and all after it become one CR.
std::string StripTags(const std::string& text);
// The six entities lt gt amp copy quot nbsp, any letter case; nothing else.
std::string ReplaceEntities(const std::string& text);
// GB: Big5 recoded to GBK, then simplified characters; Big5: the reverse,
// code page first in both directions. Empty when the platform cannot convert.
std::string ConvertLanguage(Text& text, const std::string& input, LanguageSet language);

}  // namespace tessel
