// The Windows registry: string values and key trees.
#pragma once
#include <cstdint>
#include <string>

namespace tessel {

// kUserClasses is HKEY_CURRENT_USER\Software\Classes, the user's own half of
// HKEY_CLASSES_ROOT, which a per-user install writes instead.
enum class RegRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kUserClasses };
constexpr const char* kUserClassesKey = "Software\\Classes";
// Each root's full name ("HKEY_CLASSES_ROOT" ...), by RegRoot; kUserClasses
// is a key of HKEY_CURRENT_USER, not a root of its own.
extern const char* const kRegRootNames[4];

using RegKey = uintptr_t;  // 0 means "not open"

class Registry {
 public:
  virtual ~Registry() = default;
  // An empty path opens the root itself. Key names are case-insensitive.
  virtual RegKey OpenRead(RegRoot root, const std::string& path) = 0;
  // Read, set values and create subkeys; never creates the key.
  virtual RegKey OpenWrite(RegRoot root, const std::string& path) = 0;
  // Creates every missing level; an existing key is opened.
  virtual RegKey Create(RegRoot root, const std::string& path) = 0;
  virtual void Close(RegKey key) = 0;
  // REG_SZ values; the empty name is the key's default value.
  virtual bool ReadString(RegKey key, const std::string& name, std::string* value) = 0;
  virtual bool SetString(RegKey key, const std::string& name, const std::string& value) = 0;
  // A REG_DWORD value.
  virtual bool SetNumber(RegKey key, const std::string& name, uint32_t value) = 0;
  virtual bool DeleteValue(RegKey key, const std::string& name) = 0;
  // Fails while the subkey has subkeys of its own.
  virtual bool DeleteSubkey(RegKey key, const std::string& name) = 0;
  virtual bool SubkeyCount(RegKey key, uint32_t* count) = 0;
  virtual bool SubkeyName(RegKey key, uint32_t index, std::string* name) = 0;

  bool HasSubkey(RegRoot root, const std::string& parent, const std::string& name);
};

}  // namespace tessel
