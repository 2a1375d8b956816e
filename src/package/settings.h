// The settings block: items 1 to 18 from kPayloadOffset, in the order of
// kSettingsFields. The writer encodes it, `inspect` walks it and the
// manifest fills a SettingsBlock, all from the table; the stub reads it in
// line at start-up (src/app/load_package.cpp says why), and a unit test holds
// that reading to the table's reader (tests/support/settings_reader.h).
//
//   1-4    scrambled strings, untrimmed: text colour name, R, G, B numbers
//   5-11   bytes: unused, integrity check, stop on mismatch, unused, unused,
//          registry auto-import, application-name flag
//   12     application name (trimmed), when item 11 is 1
//   13     licence flag; 14 licence text (sized block) when it is 1
//   15-16  application title, copyright line (trimmed)
//   17     default-folder flag; 18 default folder (trimmed) when it is 1
//          -- settings end --
//   19     installer only: one unused byte; the file table follows
//
// The integrity check runs between items 8 and 9; reading goes on where it
// stood.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tessel {

enum class ItemEncoding : uint8_t {
  kString,      // scrambled string as stored
  kTrimmed,     // scrambled string, trimmed
  kByte,        // one byte
  kSizedBlock,  // u32 L, then L bytes of compressed block
};

// What a package's settings say. A fresh block is what `tessel build` writes
// when a manifest leaves everything out.
struct SettingsBlock {
  std::string colour_name = "clwhite";  // 1
  std::string r = "999";                // 2: 999 follows the gradient
  std::string g = "999";                // 3
  std::string b = "999";                // 4
  uint8_t unused5 = 0;
  uint8_t integrity_flag = 1;           // 6
  uint8_t stop_on_mismatch = 0;         // 7
  uint8_t unused8 = 0;
  uint8_t unused9 = 0;                  // packages carry 0
  uint8_t registry_import = 0;          // 10
  uint8_t app_name_flag = 0;            // 11
  std::string app_name;                 // 12
  uint8_t licence_flag = 0;             // 13
  std::string licence;                  // 14, the decoded text
  std::string title = "Tessel package"; // 15
  std::string copyright;                // 16
  uint8_t default_folder_flag = 0;      // 17
  std::string default_folder;           // 18
};

struct SettingsField {
  uint8_t item;
  ItemEncoding encoding;
  uint8_t SettingsBlock::*flag;  // present only when this byte is 1; null: always
  std::string SettingsBlock::*text;
  uint8_t SettingsBlock::*byte;
};

inline constexpr SettingsField kSettingsFields[] = {
    {1, ItemEncoding::kString, nullptr, &SettingsBlock::colour_name, nullptr},
    {2, ItemEncoding::kString, nullptr, &SettingsBlock::r, nullptr},
    {3, ItemEncoding::kString, nullptr, &SettingsBlock::g, nullptr},
    {4, ItemEncoding::kString, nullptr, &SettingsBlock::b, nullptr},
    {5, ItemEncoding::kByte, nullptr, nullptr, &SettingsBlock::unused5},
    {6, ItemEncoding::kByte, nullptr, nullptr, &SettingsBlock::integrity_flag},
    {7, ItemEncoding::kByte, nullptr, nullptr, &SettingsBlock::stop_on_mismatch},
    {8, ItemEncoding::kByte, nullptr, nullptr, &SettingsBlock::unused8},
    {9, ItemEncoding::kByte, nullptr, nullptr, &SettingsBlock::unused9},
    {10, ItemEncoding::kByte, nullptr, nullptr, &SettingsBlock::registry_import},
    {11, ItemEncoding::kByte, nullptr, nullptr, &SettingsBlock::app_name_flag},
    {12, ItemEncoding::kTrimmed, &SettingsBlock::app_name_flag, &SettingsBlock::app_name, nullptr},
    {13, ItemEncoding::kByte, nullptr, nullptr, &SettingsBlock::licence_flag},
    {14, ItemEncoding::kSizedBlock, &SettingsBlock::licence_flag, &SettingsBlock::licence, nullptr},
    {15, ItemEncoding::kTrimmed, nullptr, &SettingsBlock::title, nullptr},
    {16, ItemEncoding::kTrimmed, nullptr, &SettingsBlock::copyright, nullptr},
    {17, ItemEncoding::kByte, nullptr, nullptr, &SettingsBlock::default_folder_flag},
    {18, ItemEncoding::kTrimmed, &SettingsBlock::default_folder_flag, &SettingsBlock::default_folder, nullptr},
};
constexpr size_t kSettingsItems = sizeof kSettingsFields / sizeof kSettingsFields[0];

// Whether item `f` is stored in a block whose earlier items are `block`'s.
inline bool IsPresent(const SettingsField& f, const SettingsBlock& block) {
  return !f.flag || block.*f.flag == 1;
}

// The host's words for each item (`inspect`'s names, the writer's error
// texts) and, for flags, what 1 and any other value mean. Kept apart from
// kSettingsFields so the stub carries none of them.
struct SettingsItemName {
  const char* name;
  const char* on;   // null: not a flag
  const char* off;
};
inline constexpr SettingsItemName kSettingsNames[kSettingsItems + 1] = {
    {nullptr, nullptr, nullptr},
    {"text colour name", nullptr, nullptr},
    {"R number", nullptr, nullptr},
    {"G number", nullptr, nullptr},
    {"B number", nullptr, nullptr},
    {"unused", nullptr, nullptr},
    {"integrity-check flag", "check", "no check"},
    {"stop-on-mismatch flag", "stop", "go on"},
    {"unused", nullptr, nullptr},
    {"unused", nullptr, nullptr},
    {"registry auto-import flag", "import .reg files", "no import"},
    {"application-name flag", "item 12 follows", "no name"},
    {"application name", nullptr, nullptr},
    {"licence flag", "item 14 follows", "built-in text"},
    {"licence text", nullptr, nullptr},
    {"application title", nullptr, nullptr},
    {"copyright line", nullptr, nullptr},
    {"default-folder flag", "item 18 follows", "no default folder"},
    {"default folder", nullptr, nullptr},
};

}  // namespace tessel
