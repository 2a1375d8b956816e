#include "platform/win32/win32_platform.h"

namespace tessel {

namespace {

// The user's classes key is opened once and used as a root: the process
// ends without closing it.
HKEY RootKey(RegRoot root) {
  static const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
  static HKEY user_classes;
  if (root != RegRoot::kUserClasses) return kRoots[static_cast<int>(root)];
  if (!user_classes)
    RegCreateKeyExA(HKEY_CURRENT_USER, kUserClassesKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &user_classes,
                    nullptr);
  return user_classes;
}
// The call must be sequenced before `key` is read: as two arguments of one
// call their order is unspecified, and i686 GCC reads `key` first.
RegKey Opened(LONG result, HKEY key) { return result == ERROR_SUCCESS ? reinterpret_cast<RegKey>(key) : 0; }

HKEY Key(RegKey key) { return reinterpret_cast<HKEY>(key); }

}  // namespace

RegKey Win32Registry::OpenRead(RegRoot root, const std::string& path) {
  HKEY k = nullptr;
  LONG result = RegOpenKeyExA(RootKey(root), path.c_str(), 0, KEY_READ, &k);
  return Opened(result, k);
}

RegKey Win32Registry::OpenWrite(RegRoot root, const std::string& path) {
  HKEY k = nullptr;
  LONG result = RegOpenKeyExA(RootKey(root), path.c_str(), 0, KEY_READ | KEY_WRITE, &k);
  return Opened(result, k);
}

// Opens the key if it exists already, otherwise creates it along with any missing parents.
RegKey Win32Registry::Create(RegRoot root, const std::string& path) {
  HKEY k = nullptr;
  LONG result = RegCreateKeyExA(RootKey(root), path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &k,
                                nullptr);
  return Opened(result, k);
}

void Win32Registry::Close(RegKey key) { RegCloseKey(Key(key)); }

// Asks for the type and size first, then for the data. Other types than the two string ones are
// refused, and an expandable string comes back with its %variables% as stored.
bool Win32Registry::ReadString(RegKey key, const std::string& name, std::string* value) {
  DWORD type, size = 0;
  if (RegQueryValueExA(Key(key), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  std::string text(size, '\0');
  if (RegQueryValueExA(Key(key), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&text[0]), &size) !=
      ERROR_SUCCESS)
    return false;
  // The stored size counts the terminating zero, when the writer put one.
  text.resize(size);
  // Cuts at the first zero, wherever it is: "abc" stored with its terminator has size 4, the zero
  // is found at 3, and 3 characters remain.
  size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  *value = text;
  return true;
}

bool Win32Registry::SetNumber(RegKey key, const std::string& name, uint32_t value) {
  return RegSetValueExA(Key(key), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) ==
         ERROR_SUCCESS;
}

// The size passed includes the terminating zero, as REG_SZ data should: "abc" is stored as 4
// bytes.
bool Win32Registry::SetString(RegKey key, const std::string& name, const std::string& value) {
  return RegSetValueExA(Key(key), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool Win32Registry::DeleteValue(RegKey key, const std::string& name) {
  return RegDeleteValueA(Key(key), name.c_str()) == ERROR_SUCCESS;
}

// Windows refuses to delete a key that still has subkeys, so a tree must be removed from the
// deepest level up.
bool Win32Registry::DeleteSubkey(RegKey key, const std::string& name) {
  return RegDeleteKeyA(Key(key), name.c_str()) == ERROR_SUCCESS;
}

bool Win32Registry::SubkeyCount(RegKey key, uint32_t* count) {
  DWORD n;
  if (RegQueryInfoKeyA(Key(key), nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  *count = n;
  return true;
}

// False once index passes the last subkey, which ends an enumeration. Deleting subkeys while
// counting up shifts the later ones down and skips some.
bool Win32Registry::SubkeyName(RegKey key, uint32_t index, std::string* name) {
  char buffer[256];
  // In: the room including the terminator; out: the length without it. Key names have at most 255
  // characters, so 256 is enough.
  DWORD size = sizeof buffer;
  if (RegEnumKeyExA(Key(key), index, buffer, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  name->assign(buffer, size);
  return true;
}

}  // namespace tessel
