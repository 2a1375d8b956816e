// The text colour names of settings item 1, as the runtime knows them: exact,
// case-sensitive names, values in the platform's 0x00BBGGRR layout. The stub
// looks names up here; `tessel build` and `inspect` check names against it.
#pragma once
#include <cstdint>
#include <string>

namespace tessel {

struct NamedColour {
  const char* name;
  uint32_t value;
};

// Not in the table: the desktop's tooltip background, asked of the system
// when the name is used. (An entry of its own would cost the stub 8 bytes.)
constexpr const char* kInfoBackgroundName = "clinfobk";

inline constexpr NamedColour kColours[] = {
    {"clwhite", 0x00FFFFFF},      {"clgreen", 0x00008000},   {"clred", 0x000000FF},
    {"clblue", 0x00FF0000},       {"cllime", 0x0000FF00},    {"clyellow", 0x0000FFFF},
    {"clcream", 0x00F0FBFF},      {"clskyblue", 0x00F0CAA6}, {"claqua", 0x00FFFF00},
    {"clmoneygreen", 0x00C0DCC0}, {"clfuchsia", 0x00FF00FF}, {"clsilver", 0x00C0C0C0},
    {"clblack", 0x00000000},
};

// Whether the runtime knows `name` (the host's check).
inline bool IsColourName(const std::string& name) {
  if (name == kInfoBackgroundName) return true;
  for (const NamedColour& c : kColours)
    if (name == c.name) return true;
  return false;
}

}  // namespace tessel
