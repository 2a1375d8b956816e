// The selector bytes of the install tail and what each value picks. The runs
// act on the constants; `tessel build` and `inspect` take their words from
// the tables, so a value is named in one place.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tessel {

// Root selector: the registry root of a key-removal record (h), and the root
// the uninstall run names for its own removals. Any other value picks
// HKEY_CURRENT_USER; the builder writes 1 for it.
constexpr uint8_t kRootCurrentUser = 1;
constexpr uint8_t kRootLocalMachine = 2;
constexpr uint8_t kRootClassesRoot = 3;
constexpr uint8_t kRootUsers = 4;

// Base selector: the folder a file-removal record's name (k) is relative to.
// Any other value picks the own folder; the builder writes 1 for it.
constexpr uint8_t kBaseOwnFolder = 1;
constexpr uint8_t kBaseWindows = 2;
constexpr uint8_t kBaseSystem = 3;

// Program group kind (j): which menu holds the group. Any other value means
// no group, and the record is that byte alone.
constexpr uint8_t kGroupPrograms = 1;
constexpr uint8_t kGroupStartMenu = 2;

constexpr bool IsGroupKind(uint8_t kind) { return kind == kGroupPrograms || kind == kGroupStartMenu; }

// One value's words: what `inspect` shows for it and what a manifest may write.
struct SelectorName {
  uint8_t value;
  const char* shown;     // `inspect`
  const char* manifest;  // `tessel build`, besides the byte itself
  const char* alias;     // a second manifest word, or null
};

// The first entry also stands for every value the table does not list.
inline constexpr SelectorName kRootNames[] = {
    {kRootCurrentUser, "HKEY_CURRENT_USER", "HKCU", "HKEY_CURRENT_USER"},
    {kRootLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM", "HKEY_LOCAL_MACHINE"},
    {kRootClassesRoot, "HKEY_CLASSES_ROOT", "HKCR", "HKEY_CLASSES_ROOT"},
    {kRootUsers, "HKEY_USERS", "HKU", "HKEY_USERS"},
};
inline constexpr SelectorName kBaseNames[] = {
    {kBaseOwnFolder, "own folder", "install", nullptr},
    {kBaseWindows, "Windows", "windows", nullptr},
    {kBaseSystem, "System", "system", nullptr},
};
// No group is not a kind a manifest writes by name.
inline constexpr SelectorName kGroupNames[] = {
    {0, "none", nullptr, nullptr},
    {kGroupPrograms, "Programs", "programs", nullptr},
    {kGroupStartMenu, "Start menu", "startmenu", nullptr},
};

// The entry of `value`: the first entry for a value the table does not list.
template <size_t N>
constexpr const SelectorName& SelectorOf(const SelectorName (&table)[N], uint8_t value) {
  for (const SelectorName& s : table)
    if (s.value == value) return s;
  return table[0];
}

}  // namespace tessel
