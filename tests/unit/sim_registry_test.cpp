// The simulated registry: case-insensitive keys, Windows' refusals, the
// order of subkeys and the regedit text it dumps and loads.
#include "sim_fixture.h"

namespace tessel {
namespace {

// Checks the registry through open handles: Create, OpenRead and OpenWrite give a RegKey, where 0
// means failure, and the calls that read, set or delete take that key until Close. Names match in
// any case but keep the spelling they were created with. Load and Dump work on the whole tree as
// text and need no handle. The tests lean on what a fresh platform already holds, so the text
// round trip clears the registry first.
TEST_F(SimTest, RegistryKeysAreCaseInsensitiveAndOpenWriteNeverCreates) {
  EXPECT_EQ(reg().OpenWrite(RegRoot::kCurrentUser, "Software\\Acme\\Tool"), 0u);
  EXPECT_EQ(reg().OpenRead(RegRoot::kCurrentUser, "Software\\Acme"), 0u);
  RegKey k = reg().Create(RegRoot::kCurrentUser, "Software\\Acme\\Tool");
  ASSERT_NE(k, 0u);
  ASSERT_TRUE(reg().SetString(k, "", "default"));
  ASSERT_TRUE(reg().SetString(k, "Path", "C:\\Tool"));
  reg().Close(k);
  RegKey r = reg().OpenRead(RegRoot::kCurrentUser, "SOFTWARE\\acme\\TOOL\\");
  ASSERT_NE(r, 0u);
  std::string v;
  EXPECT_TRUE(reg().ReadString(r, "path", &v));
  EXPECT_EQ(v, "C:\\Tool");
  EXPECT_TRUE(reg().ReadString(r, "", &v));
  EXPECT_EQ(v, "default");
  EXPECT_FALSE(reg().ReadString(r, "missing", &v));
  EXPECT_FALSE(reg().SetString(r, "Path", "x"));  // opened for reading
  reg().Close(r);
  RegKey acme = reg().OpenRead(RegRoot::kCurrentUser, "software\\ACME");
  std::string name;
  ASSERT_TRUE(reg().SubkeyName(acme, 0, &name));
  EXPECT_EQ(name, "Tool");  // as created
  reg().Close(acme);
  // Other roots are other trees; an empty path opens the root.
  EXPECT_EQ(reg().OpenRead(RegRoot::kLocalMachine, "Software\\Acme"), 0u);
  RegKey root = reg().OpenRead(RegRoot::kCurrentUser, "");
  ASSERT_NE(root, 0u);
  EXPECT_TRUE(reg().HasSubkey(RegRoot::kCurrentUser, "", "software"));
  reg().Close(root);
  EXPECT_EQ(reg().OpenHandles(), 0u);
  for (const char* bad : {"\\Software", "Software\\\\Acme"})
    EXPECT_EQ(reg().OpenRead(RegRoot::kCurrentUser, bad), 0u) << bad;
}

// The key goes from the bottom up: "open" is refused while "command" is under it, and goes once
// that subkey is gone. A second delete of the same name fails, so a missing key is not reported as
// success.
TEST_F(SimTest, RegistryKeysWithSubkeysCannotBeDeleted) {
  RegKey k = reg().Create(RegRoot::kClassesRoot, "txtfile\\shell\\open\\command");
  ASSERT_NE(k, 0u);
  RegKey parent = reg().OpenWrite(RegRoot::kClassesRoot, "txtfile\\shell");
  EXPECT_FALSE(reg().DeleteSubkey(parent, "open"));
  // The subkey argument may be a path of several levels, and just its last level is deleted;
  // "open" is still there for the next delete.
  EXPECT_TRUE(reg().DeleteSubkey(parent, "OPEN\\Command"));
  // The handle to the deleted key is dead, not dangling.
  EXPECT_FALSE(reg().SetString(k, "", "x"));
  EXPECT_TRUE(reg().DeleteSubkey(parent, "open"));
  EXPECT_FALSE(reg().DeleteSubkey(parent, "open"));
  // Starts at 9 so that the 0 checked below must have been written by the call.
  uint32_t count = 9;
  EXPECT_TRUE(reg().SubkeyCount(parent, &count));
  EXPECT_EQ(count, 0u);
  reg().Close(k);
  reg().Close(parent);
}

// Creation order is deliberately mixed. Upper-cased, the three names in A compare as AB, ALPHA,
// A_B, because B (0x42) is below L (0x4C) and L is below the underscore.
TEST_F(SimTest, SubkeysEnumerateAlphabeticallyAsWindowsCompares) {
  RegKey k = reg().Create(RegRoot::kUsers, "Order");
  for (const char* n : {"beta", "Alpha", "_x", "Zed", "a_b", "ab"})
    reg().Close(reg().Create(RegRoot::kUsers, std::string("Order\\") + n));
  uint32_t count = 0;
  ASSERT_TRUE(reg().SubkeyCount(k, &count));
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0; i < count; ++i)
    if (reg().SubkeyName(k, i, &name)) names.push_back(name);
  // An index equal to the count fails, which is how a caller that enumerates without a count finds
  // the end.
  EXPECT_FALSE(reg().SubkeyName(k, count, &name));
  // Windows compares upper-cased names: "_" (0x5F) sorts after every letter.
  EXPECT_EQ(names, (std::vector<std::string>{"ab", "Alpha", "a_b", "beta", "Zed", "_x"}));
  reg().Close(k);
}

TEST_F(SimTest, RegistryDumpsAndLoadsRegeditText) {
  // Dump writes the whole registry, and a fresh one already has keys of its own, so without this
  // the comparison with the text would fail.
  reg().Clear();
  const std::string text =
      "REGEDIT4\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\.abc]\r\n"
      "@=\"abcfile\"\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\abcfile]\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\abcfile\\Shell]\r\n"
      "@=\"open\"\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\abcfile\\Shell\\open]\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\abcfile\\Shell\\open\\Command]\r\n"
      "@=\"\\\"C:\\\\Program Files\\\\Abc\\\\abc.exe\\\" \\\"%1\\\"\"\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\Software]\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Abc]\r\n"
      "\"Notes\"=hex(1):6c,69,6e,65,0d,0a,00\r\n"
      "\"Count\"=dword:00000002\r\n"
      "\"Home\"=hex(2):25,41,25,00\r\n"
      "\r\n";
  // The text is in the exact form Dump writes: parents before children, keys without values kept
  // as bare headers, and a string with a line break as hex(1) bytes.
  ASSERT_TRUE(reg().Load(text));
  EXPECT_EQ(reg().Dump(), text);
  RegKey cmd = reg().OpenRead(RegRoot::kClassesRoot, "ABCFILE\\shell\\OPEN\\command");
  std::string v;
  ASSERT_TRUE(reg().ReadString(cmd, "", &v));
  EXPECT_EQ(v, "\"C:\\Program Files\\Abc\\abc.exe\" \"%1\"");
  reg().Close(cmd);
  RegKey abc = reg().OpenRead(RegRoot::kLocalMachine, "software\\abc");
  ASSERT_TRUE(reg().ReadString(abc, "notes", &v));
  EXPECT_EQ(v, "line\r\n");
  EXPECT_FALSE(reg().ReadString(abc, "Count", &v));  // not a string
  ASSERT_TRUE(reg().ReadString(abc, "Home", &v));    // REG_EXPAND_SZ reads as one
  EXPECT_EQ(v, "%A%");
  reg().Close(abc);

  // Deletions, line continuations and the version 5 header.
  ASSERT_TRUE(
      reg().Load("Windows Registry Editor Version 5.00\n"
                 "[-HKEY_CLASSES_ROOT\\abcfile]\n"
                 "[HKEY_LOCAL_MACHINE\\Software\\Abc]\n"
                 "\"Notes\"=-\n"
                 "\"Bytes\"=hex:01,02,\\\n"
                 "  03\n"));
  // Load merges into what is there: Count and Home survive, Notes goes, and Bytes comes last
  // because values keep the order they were added in. Deleting abcfile takes its whole subtree,
  // unlike DeleteSubkey.
  EXPECT_EQ(
      reg().Dump(),
      "REGEDIT4\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\.abc]\r\n@=\"abcfile\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Abc]\r\n\"Count\"=dword:00000002\r\n\"Home\"=hex(2):25,41,25,00\r\n"
      "\"Bytes\"=hex:01,02,03\r\n\r\n");
  // In turn: no header, an unknown header, a value before a key, an unknown root and a string
  // without its closing quote.
  for (const char* bad :
       {"", "REGEDIT5\r\n", "REGEDIT4\r\n\"a\"=\"no key yet\"\r\n", "REGEDIT4\r\n[HKEY_NOWHERE\\x]\r\n",
        "REGEDIT4\r\n[HKEY_USERS\\x]\r\n\"a\"=\"open\r\n"})
    EXPECT_FALSE(reg().Load(bad)) << bad;
}

TEST_F(SimTest, AFreshRegistryHasTheProgramFilesFolder) {
  RegKey k = reg().OpenRead(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  std::string v;
  ASSERT_TRUE(reg().ReadString(k, "programfilesdir", &v));
  EXPECT_EQ(v, "C:\\Program Files");
  reg().Close(k);
  EXPECT_TRUE(files().FolderExists(v));
  // OpenWrite does not create keys, so a non-zero handle proves the uninstall key was there from
  // the start.
  EXPECT_NE(
      reg().OpenWrite(RegRoot::kLocalMachine, "software\\microsoft\\windows\\currentversion\\uninstall"), 0u);
}

}  // namespace
}  // namespace tessel
