// Texts between the manifest's UTF-8 and a package's ANSI code page.
//
// The runtime shows every text and makes every name through the system's
// ANSI code page, so `tessel build` stores each one in the manifest's
// `codepage` and the tools read them back through the code page the package
// records (src/package/layout.h: kCodePageRecordOffset).
#pragma once
#include <string>

namespace tessel {

bool IsAscii(const std::string& text);

// What encoding `utf8` into code page `codepage` gave.
struct Encoded {
  bool ok = false;
  std::string bytes;  // the text in the code page
  std::string bad;    // else the first character that has no form there, as UTF-8 ("" when
                      // the text is not UTF-8 or the code page is unknown)
};
Encoded EncodeCodePage(int codepage, const std::string& utf8);

// The reason to give when `utf8` cannot go into `codepage` (0: none set);
// `named` names the text, else it is quoted.
std::string EncodeFailure(int codepage, const std::string& utf8, const Encoded& e, const std::string& named = "");

// Code pages that hold every character of `utf8`, with their names, as a
// hint: "1252 (Western European)" or "936 (Simplified Chinese) or 950 ...".
// Empty when none of the common ones does.
std::string SuggestCodePages(const std::string& utf8);

// `bytes` in code page `codepage` as UTF-8; a byte that does not decode
// shows as "\xNN". Code page 0 (none recorded) decodes ASCII only.
std::string DecodeCodePage(int codepage, const std::string& bytes);

// The code page a package records, from its first bytes (at least up to
// kCodePageRecordOffset + 4); 0 when it records none.
int RecordedCodePage(const std::string& first_bytes);

// "U+00E9" for the first character of `utf8`.
std::string CodePointText(const std::string& utf8);

}  // namespace tessel
