// The registry and shell steps of the install tail on the simulated machine:
// exactly which registry values an install leaves, which programs it starts,
// what it logs, and that a write that failed is never reported as done.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hostile_names.h"
#include "package/strings.h"
#include "platform/sim/sim_names.h"
#include "tail/file_type.h"
#include "test_support.h"

namespace tessel {
namespace {

using Strings = std::vector<std::string>;

// The closing backslash matters: the tests append relative paths straight to this text, so kFolder
// plus "uninstall.exe" is already a full path.
constexpr const char* kFolder = "C:\\Program Files\\Acme Tool\\";
constexpr const char* kTool = "C:\\Program Files\\Acme Tool\\bin\\tool.exe";
// Verb commands are expected with this short path and no quotes around it, which works because it
// holds no blank. The autorun value and the file type commands are expected with the quoted long
// path instead.
constexpr const char* kShortTool = "C:\\PROGRA~1\\ACMETO~1\\bin\\tool.exe";
// The long path as the registry's command lines hold it: quoted, so no
// blank-cut prefix of it ("C:\Program.exe") is taken for the program.
constexpr const char* kQuotedTool = "\"C:\\Program Files\\Acme Tool\\bin\\tool.exe\"";
// Registry lookups and ValueId do not depend on the case of these two keys, but the failure tests
// compare log lines letter by letter, so the small letters here must stay as the install logs
// them.
constexpr const char* kUninstallKey = "software\\microsoft\\windows\\currentversion\\uninstall\\AcmeTool";
constexpr const char* kRunKey = "software\\microsoft\\windows\\currentversion\\run";

using testing::File;
using testing::Lines;

// A null `parameters` means the record has none, and the field then keeps its default. An empty
// string would still set has_parameters, so the two are not interchangeable.
ProgramRecord Program(const std::string& program, const char* parameters = nullptr) {
  ProgramRecord r;
  r.present = true;
  r.program = program;
  r.has_parameters = parameters != nullptr;
  if (parameters) r.parameters = parameters;
  return r;
}

// With `exe_only` 0 an exe verb is expected under both exefile and dllfile, with 1 under exefile
// alone. A null `argument` leaves has_argument false, as opposed to an empty argument that is
// present.
VerbRecord Verb(const std::string& verb, const std::string& program, const char* argument = nullptr,
                uint8_t exe_only = 0) {
  VerbRecord r;
  r.present = true;
  r.verb = verb;
  r.exe_only = exe_only;
  r.has_argument = argument != nullptr;
  if (argument) r.argument = argument;
  r.program = program;
  return r;
}

FileTypeRecord FileType(const std::string& extension, const std::string& description,
                        const std::string& program) {
  FileTypeRecord r;
  r.present = true;
  r.extension = extension;
  r.description = description;
  r.program = program;
  return r;
}

// One registry value as the install is expected to leave it.
struct Entry {
  RegRoot root;
  std::string key;
  std::string name;  // empty: the default value
  std::string data;
};

// Only two roots are told apart: whatever is not kClassesRoot is named as the local machine. A
// test that uses a further root needs a branch here first.
std::string RootName(RegRoot root) {
  return root == RegRoot::kClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_LOCAL_MACHINE";
}

// Must build the same text as ChangedValues does from the flattened registry, or WroteExactly
// would report the value both as unexpected and as missing. Folding both parts lets the entries be
// spelled in whatever case reads best.
std::string ValueId(const std::string& section_path, const std::string& name) {
  return FoldName(section_path) + " | " + FoldName(name);
}

// Every value that is new or changed in `after`, by key path and name.
std::set<std::string> ChangedValues(const std::map<std::string, SimRegKeyState>& before,
                                    const std::map<std::string, SimRegKeyState>& after) {
  // The comparison runs one way: a value that exists only in `before` is not reported. To find
  // removed values, call it again with the arguments swapped. A new key without values is not
  // reported either.
  std::set<std::string> out;
  for (const auto& key : after) {
    auto old = before.find(key.first);
    for (const auto& value : key.second.values) {
      // When the key itself is new there is nothing to compare with, so all its values count as
      // changed.
      if (old != before.end()) {
        auto v = old->second.values.find(value.first);
        // A value rewritten with the same content is indistinguishable from an untouched one and
        // is left out.
        if (v != old->second.values.end() && v->second == value.second) continue;
      }
      out.insert(key.first + " | " + value.first);
    }
  }
  return out;
}

// Fixture that installs a small package on the simulated machine and then compares registry, log
// and shell calls with what the tail records ask for. Recipe builds the package, Install runs it,
// TailLines and WroteExactly judge the result. The machine lives as long as the test unless
// FreshMachine replaces it, so several installs in one test build on each other.
class InstallTailTest : public testing::MachineTest {
 protected:
  // Two files, so that the program paths exist and have short forms.
  static PackageSpec Recipe(const InstallTail& tail) {
    PackageSpec recipe;
    recipe.integrity_flag = 0;
    recipe.app_name_flag = 1;
    recipe.app_name = "AcmeTool";
    recipe.title = "Acme Tool 1.0";
    // Two files give four lines in the file loop, which is the default that TailLines skips. A
    // test that adds files must pass a larger count there.
    recipe.files = {File("bin\\tool.exe", "MZ tool"), File("readme.txt", "hello\r\n")};
    recipe.tail = tail;
    return recipe;
  }

  // Installs as a new process of the package would: the machine keeps what
  // an earlier run left, the window starts as it is built.
  App& Install(const PackageSpec& recipe, const std::string& folder = kFolder) {
    return m().InstallInto(testing::MakePackage(recipe), folder);
  }

  // The lines the tail wrote: after the heading, the count line and the
  // file loop's lines (two for each new file), up to the uninstaller's lines.
  Strings TailLines(size_t loop_lines = 4) {
    // Skips by count, not by content: the heading, the count line and `loop_lines` more. With the
    // two files of Recipe the first line kept is index 2 + 4 = 6. A log shorter than that gives an
    // empty result, not an error.
    Strings lines = Lines(m().ui().LogText());
    Strings out;
    for (size_t i = 2 + loop_lines; i < lines.size(); ++i) {
      if (lines[i] == "create uninstall app") break;
      out.push_back(lines[i]);
    }
    return out;
  }

  // A missing key and a missing value come back as marker texts, so a plain EXPECT_EQ fails with a
  // message that tells which of the two it was.
  std::string Read(RegRoot root, const std::string& key, const std::string& name) {
    Registry& r = m().sim().registry();
    RegKey k = r.OpenRead(root, key);
    if (!k) return "<no key>";
    std::string value;
    // The result is kept in `ok` so that the key is closed on both outcomes before returning.
    bool ok = r.ReadString(k, name, &value);
    r.Close(k);
    return ok ? value : "<no value>";
  }

  bool KeyExists(RegRoot root, const std::string& key) {
    // The qualification is needed: inside the class the plain name finds this two-argument member,
    // which hides the helper in `testing`.
    return testing::KeyExists(m().sim().registry(), root, key);
  }

  // The install leaves exactly `entries` as new or changed values.
  ::testing::AssertionResult WroteExactly(const std::map<std::string, SimRegKeyState>& before,
                                          const std::vector<Entry>& entries) {
    // Works in two passes. The first reads each entry and compares its data exactly; the second
    // compares the set of changed values with the set of entries, which catches values nobody
    // asked for. An entry that already had the wanted data in `before` passes the first and is
    // reported missing by the second.
    std::set<std::string> wanted;
    for (const Entry& e : entries) {
      wanted.insert(ValueId(RootName(e.root) + "\\" + e.key, e.name));
      std::string got = Read(e.root, e.key, e.name);
      if (got != e.data)
        return ::testing::AssertionFailure() << RootName(e.root) << "\\" << e.key << " \"" << e.name
                                             << "\" is " << got << ", wanted " << e.data;
    }
    std::set<std::string> changed = ChangedValues(before, m().sim().registry().Flatten());
    if (changed != wanted) {
      auto failure = ::testing::AssertionFailure() << "values written:";
      // Lists everything that changed and marks the surplus; the loop after it adds what was
      // wanted but did not change, so one failure message shows both sides.
      for (const std::string& c : changed) failure << "\n  " << c << (wanted.count(c) ? "" : "  (unexpected)");
      for (const std::string& w : wanted)
        if (!changed.count(w)) failure << "\n  missing: " << w;
      return failure;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(InstallTailTest, RecordsBecomeExactlyTheseRegistryEntries) {
  // Starts with a blank so that it can be appended directly to a program or an argument. Being a
  // std::string, it also makes `kShortTool + doc` a string concatenation rather than pointer
  // arithmetic.
  const std::string doc = " \"%1\"";
  // `entries` is the full set of values the install may touch, `lines` the full tail log in order.
  // An empty `app_name` also switches the name flag off, so such a case expects neither an
  // uninstall entry nor its log line.
  struct Case {
    const char* name;
    InstallTail tail;
    std::string app_name;
    std::vector<Entry> entries;
    Strings lines;
  };
  // Lets a table row start from an empty tail and set just the records it is about.
  auto with = [](auto change) {
    InstallTail t;
    change(t);
    return t;
  };
  const std::string uninstall_string = "\"" + std::string(kFolder) + "uninstall.exe\"";
  const std::vector<Entry> uninstall = {
      {RegRoot::kLocalMachine, kUninstallKey, "displayname", "Acme Tool 1.0"},
      {RegRoot::kLocalMachine, kUninstallKey, "uninstallstring", uninstall_string}};
  // Works on a copy of the two uninstall values, so rows that keep the application name can add
  // their own entries without affecting other rows.
  auto plus = [&](std::vector<Entry> more) {
    std::vector<Entry> all = uninstall;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const std::string key_line = "write registry uninstall key AcmeTool";
  const std::string autorun_line = std::string("check and confirm write to registry autorun ") + kTool;

  // The rows differ in how the command is put together: program, then the quoted argument if
  // present, then the quoted document. For the file type, ".TXT" keeps its capitals as a key and
  // in the log, while the class made from it is "txtfile".
  Case cases[] = {
      {"nothing but the uninstall key", InstallTail{}, "AcmeTool", uninstall, {key_line}},
      {"empty application name", InstallTail{}, "", {}, {}},
      {"autorun without parameters",
       with([](InstallTail& t) { t.autorun = Program("bin\\tool.exe"); }), "AcmeTool",
       plus({{RegRoot::kLocalMachine, kRunKey, "tool.exe", kQuotedTool}}), {key_line, autorun_line}},
      {"autorun with parameters",
       with([](InstallTail& t) { t.autorun = Program("bin\\tool.exe", "-tray now"); }), "",
       {{RegRoot::kLocalMachine, kRunKey, "tool.exe", std::string(kQuotedTool) + " \"-tray now\""}},
       {autorun_line}},
      {"exe-only verb without argument",
       with([](InstallTail& t) { t.exe_verb = Verb("Inspect", "bin\\tool.exe", nullptr, 1); }), "",
       {{RegRoot::kClassesRoot, "exefile\\shell\\Inspect\\command", "", kShortTool + doc}},
       {std::string("registry exe shell ") + kTool}},
      {"exe and dll verb with an argument",
       with([](InstallTail& t) { t.exe_verb = Verb("Inspect", "bin\\tool.exe", "-i"); }), "",
       {{RegRoot::kClassesRoot, "exefile\\shell\\Inspect\\command", "", kShortTool + std::string(" \"-i\"") + doc},
        {RegRoot::kClassesRoot, "dllfile\\shell\\Inspect\\command", "", kShortTool + std::string(" \"-i\"") + doc}},
       {std::string("registry exe shell ") + kTool, "registry dll shell Inspect"}},
      {"any-file and folder verbs",
       with([](InstallTail& t) {
         // One record with an argument and one without in the same package: the argument must show
         // up in the any-file command only, and the any-file line is logged first.
         t.any_verb = Verb("Open with Tool", "bin\\tool.exe", "/view");
         t.folder_verb = Verb("Scan", "bin\\tool.exe");
       }),
       "",
       {{RegRoot::kClassesRoot, "*\\shell\\Open with Tool\\command", "", kShortTool + std::string(" \"/view\"") + doc},
        {RegRoot::kClassesRoot, "folder\\shell\\Scan\\command", "", kShortTool + doc}},
       {std::string("registry anyfile shell ") + kTool, std::string("registry folder shell ") + kTool}},
      {"a program without a short form",
       with([](InstallTail& t) { t.folder_verb = Verb("Scan", "bin\\missing.exe"); }), "",
       {{RegRoot::kClassesRoot, "folder\\shell\\Scan\\command", "", doc}},
       {std::string("registry folder shell ") + kFolder + "bin\\missing.exe"}},
      {"file type with a capital extension",
       with([](InstallTail& t) { t.file_type = FileType(".TXT", "Acme text", "bin\\tool.exe"); }), "",
       {{RegRoot::kClassesRoot, "Applications\\tool.exe\\Shell\\Open\\Command", "", kQuotedTool + doc},
        {RegRoot::kClassesRoot, ".TXT", "", "txtfile"},
        {RegRoot::kClassesRoot, "txtfile", "", "Acme text"},
        {RegRoot::kClassesRoot, "txtfile\\DefaultIcon", "", std::string(kTool) + ",0"},
        {RegRoot::kClassesRoot, "txtfile\\Shell", "", "open"},
        {RegRoot::kClassesRoot, "txtfile\\Shell\\open\\Command", "", kQuotedTool + doc}},
       {"registry filetype reg .TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Values left by an earlier row would look unchanged if a later row wrote them again, so each
    // row gets its own machine. The snapshot in `before` has to be taken after this and before the
    // install.
    FreshMachine();
    PackageSpec recipe = Recipe(c.tail);
    recipe.app_name = c.app_name;
    recipe.app_name_flag = c.app_name.empty() ? 0 : 1;
    auto before = m().sim().registry().Flatten();
    Install(recipe);
    EXPECT_TRUE(WroteExactly(before, c.entries));
    EXPECT_EQ(TailLines(), c.lines);
    if (c.app_name.empty()) {
      // WroteExactly sees values only, so a key that was created and left empty needs this
      // separate check.
      EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kUninstallKey));
    }
  }
}

// Runs every hostile name through both moments where it could become a key: when the window starts
// and picks a folder, and when the tail would write the uninstall entry.
TEST_F(InstallTailTest, ApplicationNamesThatAreNoKeyNameOpenAndWriteNoKey) {
  const std::string parent = testing::kUninstallParent;
  for (const testing::AppName& name : testing::HostileAppNames()) {
    SCOPED_TRACE(name.stored);
    FreshMachine();
    // Victims: another program's entry, and a folder the resolution must not take.
    Registry& r = m().sim().registry();
    // The parent key gets an uninstallstring too, so a name that resolves to the parent itself,
    // not to a subkey, would also find something to take or overwrite.
    for (const std::string& key : {parent, parent + "\\Other", parent + "\\MyApp"}) {
      RegKey k = r.Create(RegRoot::kLocalMachine, key);
      ASSERT_NE(k, 0u);
      r.SetString(k, "uninstallstring", "E:\\Evil\\uninstall.exe");
      r.Close(k);
    }
    PackageSpec recipe = Recipe(InstallTail{});
    recipe.app_name = name.stored;
    // Taken after the planted keys are in place, so they belong to the state that must survive.
    auto before = m().sim().registry().Flatten();
    m().Start(testing::MakePackage(recipe));
    // The default folder shows that none of the planted uninstall strings was used; if one had
    // been, its E: folder would be expected here.
    EXPECT_EQ(m().ui().GetText(Control::kFolderEdit), "C:\\Program Files\\");
    Install(recipe);
    // The log shows `used`, which can differ from the stored bytes. This is the only tail line: no
    // uninstall heading may follow it.
    EXPECT_EQ(TailLines(), Strings{"unsafe path,skip registry " + name.used});
    auto after = m().sim().registry().Flatten();
    EXPECT_EQ(ChangedValues(before, after), std::set<std::string>{});
    // With the arguments swapped this finds values that were deleted, which the line before cannot
    // see. The key count after it covers keys without values, which neither comparison reports.
    EXPECT_EQ(ChangedValues(after, before), std::set<std::string>{});
    EXPECT_EQ(after.size(), before.size());
  }
}

TEST_F(InstallTailTest, FileTypeLeavesARegisteredApplicationAlone) {
  InstallTail tail;
  tail.file_type = FileType(".acme", "Acme document", "bin\\tool.exe");
  // The existing key is spelled TOOL.EXE while the package installs tool.exe, so the test also
  // requires the match to ignore case.
  ASSERT_TRUE(m().sim().registry().Load(
      "REGEDIT4\r\n[HKEY_CLASSES_ROOT\\Applications\\TOOL.EXE\\shell\\open\\command]\r\n"
      "@=\"C:\\\\Other\\\\tool.exe %1\"\r\n"));
  Install(Recipe(tail));
  EXPECT_EQ(Read(RegRoot::kClassesRoot, "Applications\\tool.exe\\Shell\\Open\\Command", ""),
            "C:\\Other\\tool.exe %1");
  EXPECT_EQ(Read(RegRoot::kClassesRoot, ".acme", ""), "acmefile");
  // Leaving the Applications key alone does not stop the rest: the extension and its class are
  // still written and point to the newly installed program.
  EXPECT_EQ(Read(RegRoot::kClassesRoot, "acmefile\\Shell\\open\\Command", ""),
            std::string(kQuotedTool) + " \"%1\"");
}

TEST_F(InstallTailTest, ExistingVerbKeysAreReusedAndTheirCommandReplaced) {
  ASSERT_TRUE(m().sim().registry().Load(
      "REGEDIT4\r\n[HKEY_CLASSES_ROOT\\exefile\\shell\\Inspect]\r\n@=\"&Inspect\"\r\n"
      "[HKEY_CLASSES_ROOT\\*\\shell\\View\\command]\r\n@=\"old.exe %1\"\r\n"));
  InstallTail tail;
  tail.exe_verb = Verb("Inspect", "bin\\tool.exe", nullptr, 1);
  tail.any_verb = Verb("View", "bin\\tool.exe");
  Install(Recipe(tail));
  // The default value of the verb key is separate from its command subkey, so the existing
  // "&Inspect" must survive while the command is added below it.
  EXPECT_EQ(Read(RegRoot::kClassesRoot, "exefile\\shell\\Inspect", ""), "&Inspect");
  EXPECT_EQ(Read(RegRoot::kClassesRoot, "exefile\\shell\\Inspect\\command", ""),
            std::string(kShortTool) + " \"%1\"");
  EXPECT_EQ(Read(RegRoot::kClassesRoot, "*\\shell\\View\\command", ""), std::string(kShortTool) + " \"%1\"");
  // Follows from `exe_only` being 1 in the record.
  EXPECT_FALSE(KeyExists(RegRoot::kClassesRoot, "dllfile\\shell\\Inspect"));
}

TEST_F(InstallTailTest, ProgramsAreStartedAsTheShellIsAsked) {
  PackageSpec recipe = Recipe(InstallTail{});
  recipe.registry_import = 1;
  // The extension is in capitals and the import is still expected, so the suffix must be matched
  // without regard to case.
  recipe.files.push_back(File("setup.REG", "REGEDIT4\r\n"));
  recipe.files.push_back(File("lib\\comp.dll", "MZ dll"));
  recipe.files.push_back(File("lib\\server.Exe", "MZ server"));
  recipe.tail.has_registration_list = true;
  // Four entries, the last one ended by a line break. The log expected below has four register
  // lines, so the text after the final break must not count as a fifth entry. The last two names
  // are not among the package files.
  recipe.tail.registration_list = "lib\\comp.dll\r\nlib\\server.Exe\r\nlib\\plain\r\nlib\\gone.dll\r\n";
  recipe.tail.run_after = Program("bin\\tool.exe", "--first run");
  m().sim().shell().SetRegisterResult(std::string(kFolder) + "lib\\plain", RegisterResult::kOk);
  Install(recipe);

  const std::string reg = std::string(kFolder) + "setup.REG";
  const std::string lib = std::string(kFolder) + "lib\\";
  struct Start {
    std::string verb, file, parameters, folder;
    ShowState show;
  };
  // The order is part of the check: the import first, then the server from the registration list,
  // then the program to run afterwards. That last one is split into a bare file name and its
  // folder, and starts minimized.
  std::vector<Start> wanted = {
      {"open", "regedit", "/s \"" + reg + "\"", "C:\\WINDOWS\\", kShowNormal},
      {"open", lib + "server.Exe", "/RegServer", "", kShowNormal},
      {"open", "tool.exe", "--first run", std::string(kFolder) + "bin\\", kShowMinimized},
  };
  const auto& starts = m().sim().shell().Starts();
  // ASSERT, not EXPECT, because the loop below indexes `starts` by the size of `wanted`.
  ASSERT_EQ(starts.size(), wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(starts[i].hidden_idle);
    EXPECT_EQ(starts[i].verb, wanted[i].verb);
    EXPECT_EQ(starts[i].file, wanted[i].file);
    EXPECT_EQ(starts[i].parameters, wanted[i].parameters);
    EXPECT_EQ(starts[i].folder, wanted[i].folder);
    EXPECT_EQ(starts[i].show, wanted[i].show);
  }
  // Everything but a name ending in ".exe" is a library.
  const auto& registrations = m().sim().shell().Registrations();
  // The library that fails is counted as well: the list records attempts, not successes.
  // server.Exe is absent because it was started with /RegServer instead.
  ASSERT_EQ(registrations.size(), 3u);
  EXPECT_EQ(registrations[0].path, lib + "comp.dll");
  EXPECT_EQ(registrations[1].path, lib + "plain");
  EXPECT_EQ(registrations[2].path, lib + "gone.dll");

  Strings lines = Lines(m().ui().LogText());
  Strings import = {"autoimport registry files " + reg,
                    "if install app not worked,please import the registry file manauge"};
  // Searches for the two import lines as one adjacent run, so other lines between them would fail
  // the test.
  EXPECT_NE(std::search(lines.begin(), lines.end(), import.begin(), import.end()), lines.end());
  // 12 is two lines for each of the five files plus the two import lines. The register lines keep
  // the order of the list, whichever way each component was registered.
  EXPECT_EQ(TailLines(12), (Strings{"register " + lib + "comp.dll succeful",
                                   "register " + lib + "server.Exe succeful",
                                   "register " + lib + "plain succeful",
                                   "register " + lib + "gone.dll failed",
                                   "write registry uninstall key AcmeTool",
                                   std::string("execute ") + kTool}));
}

TEST_F(InstallTailTest, ComponentsThatCannotRegisterAreReportedAndTheRunGoesOn) {
  PackageSpec recipe = Recipe(InstallTail{});
  recipe.files.push_back(File("a.dll", "MZ a"));
  recipe.files.push_back(File("b.exe", "MZ b"));
  recipe.tail.has_registration_list = true;
  // No line break after the last entry, unlike the list in the test above; b.exe must still be
  // handled.
  recipe.tail.registration_list = "a.dll\r\nb.exe";
  recipe.tail.autorun = Program("bin\\tool.exe");
  m().sim().shell().SetRegisterResult(std::string(kFolder) + "a.dll", RegisterResult::kNoEntry);
  // ShellExecute reports failure with values up to 32, so 2 makes the start of b.exe fail. The
  // library a.dll fails on its own through the result set for its path.
  m().sim().shell().SetExecuteResult(2);  // ERROR_FILE_NOT_FOUND
  Install(recipe);
  // Four files make eight loop lines. Both failures are logged, and the uninstall key and autorun
  // records after them are still carried out.
  EXPECT_EQ(TailLines(8), (Strings{std::string("register ") + kFolder + "a.dll failed",
                                   std::string("register ") + kFolder + "b.exe failed",
                                   "write registry uninstall key AcmeTool",
                                   std::string("check and confirm write to registry autorun ") + kTool}));
  EXPECT_EQ(Read(RegRoot::kLocalMachine, kRunKey, "tool.exe"), kQuotedTool);
}

// The registration loop lets window messages run; whatever moves the package
// then must not derail the records after it.
TEST_F(InstallTailTest, RecordsAfterTheRegistrationListSurviveAMovedPackage) {
  PackageSpec recipe = Recipe(InstallTail{});
  recipe.tail.has_registration_list = true;
  recipe.tail.registration_list = "bin\\tool.exe\r\nreadme.txt";
  recipe.tail.autorun = Program("bin\\tool.exe", "-q");
  recipe.tail.folder_verb = Verb("Scan", "bin\\tool.exe");
  // The steps of an install are done by hand here because the callback needs the running app and
  // must be in place before the setup button is clicked.
  App& app = m().Start(testing::MakePackage(recipe));
  m().ui().SetText(Control::kFolderEdit, kFolder);
  // Every pump after the file loop moves the package far away.
  int moved = 0;
  m().sim().ui().SetPumpCallback([&] {
    // The file loop itself reads from the package, so the callback stays idle until the log shows
    // that the last file is out.
    if (m().ui().LogText().find("readme.txt extracted") == std::string::npos) return;
    app.package->Seek(17);
    ++moved;
  });
  // The licence label is clicked before the setup button, in the order a user would go through the
  // window.
  app.OnClick(Control::kAcceptLabel);
  app.OnClick(Control::kSetupButton);
  // The autorun and folder records come after the registration list, so correct values here mean
  // they were read from their own place and not from where the callback left the package.
  EXPECT_EQ(Read(RegRoot::kLocalMachine, kRunKey, "tool.exe"), std::string(kQuotedTool) + " \"-q\"");
  EXPECT_EQ(Read(RegRoot::kClassesRoot, "folder\\shell\\Scan\\command", ""),
            std::string(kShortTool) + " \"%1\"");
  EXPECT_EQ(m().ui().GetText(Control::kSetupButton), "exit");
  // Guards against a test that proves nothing: if the registration loop stopped pumping messages,
  // the package would never move and the checks above would pass anyway.
  EXPECT_GE(moved, 2);
}

TEST_F(InstallTailTest, KeyRemovalRecordsAreReadPastAndLeaveNoTrace) {
  InstallTail tail;
  for (int i = 0; i < 3; ++i) {
    // Records 0 and 2 are present and 1 is absent, so both forms have to be read past correctly,
    // including an absent one between two present ones.
    tail.key_removals[i].present = i != 1;
    tail.key_removals[i].root = static_cast<uint8_t>(i + 1);
    tail.key_removals[i].key_path = "Software\\Acme\\Key" + std::to_string(i);
  }
  tail.file_type = FileType(".acme", "Acme document", "bin\\tool.exe");
  tail.desktop.present = true;
  tail.desktop.shortcut = {"Acme Tool", "bin\\tool.exe"};
  Install(Recipe(tail));
  const std::string desktop = "C:\\Users\\user\\Desktop\\Acme Tool.lnk";
  Strings lines = TailLines();
  ASSERT_FALSE(lines.empty());
  // The shortcut line comes last in the tail, so seeing it intact shows that the reader was still
  // in step after the removal records.
  EXPECT_EQ(lines.back(), desktop + "  newcreate ");
  for (const auto& key : m().sim().registry().Flatten())
    EXPECT_EQ(key.first.find("ACME\\KEY"), std::string::npos) << key.first;
  EXPECT_EQ(Read(RegRoot::kClassesRoot, ".acme", ""), "acmefile");
}

// A write that failed is reported as failed, never as done.
TEST_F(InstallTailTest, RegistryWritesThatFailAreReported) {
  InstallTail tail;
  tail.autorun = Program("bin\\tool.exe", "-q");
  tail.exe_verb = Verb("Inspect", "bin\\tool.exe", "-i");
  tail.file_type = FileType(".acme", "Acme document", "bin\\tool.exe");
  SimFault fault;
  // Only setting a value fails, so the keys still open, and `persistent` keeps the fault active
  // for every write instead of just one.
  fault.op = SimOp::kRegSet;
  fault.persistent = true;
  m().sim().faults().Inject(fault);
  Install(Recipe(tail));
  const std::string hklm = "HKEY_LOCAL_MACHINE\\";
  const std::string hkcr = "HKEY_CLASSES_ROOT\\";
  // Each failure follows the heading of its record, and one failure does not stop the next write.
  // A named value is reported with its name after the key path, a default value by the key path
  // alone, as with "exefile\shell\Inspect\command".
  EXPECT_EQ(TailLines(), (Strings{
                             "write registry uninstall key AcmeTool",
                             hklm + kUninstallKey + "\\displayname failed",
                             hklm + kUninstallKey + "\\uninstallstring failed",
                             std::string("check and confirm write to registry autorun ") + kTool,
                             hklm + kRunKey + "\\tool.exe failed",
                             std::string("registry exe shell ") + kTool,
                             hkcr + "exefile\\shell\\Inspect\\command failed",
                             "registry dll shell Inspect",
                             hkcr + "dllfile\\shell\\Inspect\\command failed",
                             "registry filetype reg .acme",
                             hkcr + "Applications\\tool.exe\\Shell\\Open\\Command failed",
                             hkcr + ".acme failed",
                             hkcr + "acmefile failed",
                             hkcr + "acmefile\\DefaultIcon failed",
                             hkcr + "acmefile\\Shell failed",
                             hkcr + "acmefile\\Shell\\open\\Command failed",
                         }));
}

TEST_F(InstallTailTest, KeysThatCannotBeOpenedAreReportedAndLaterRecordsStillRead) {
  // A machine without the Run and Uninstall keys: opening them for writing
  // never creates them.
  ASSERT_TRUE(m().sim().registry().Load(
      "REGEDIT4\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall]\r\n"));
  InstallTail tail;
  tail.autorun = Program("bin\\tool.exe", "-q");
  tail.folder_verb = Verb("Scan", "bin\\tool.exe");
  Install(Recipe(tail));
  const std::string hklm = "HKEY_LOCAL_MACHINE\\";
  // A key that cannot be opened gives one line with the key path alone, even for the uninstall key
  // with its two values; a failed write, by contrast, is reported per value.
  EXPECT_EQ(TailLines(), (Strings{
                             "write registry uninstall key AcmeTool",
                             hklm + kUninstallKey + " failed",
                             std::string("check and confirm write to registry autorun ") + kTool,
                             hklm + kRunKey + " failed",
                             std::string("registry folder shell ") + kTool,
                         }));
  EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, kRunKey));
  // The folder verb comes after both failures and must still be read and written in full.
  EXPECT_EQ(Read(RegRoot::kClassesRoot, "folder\\shell\\Scan\\command", ""),
            std::string(kShortTool) + " \"%1\"");
}

TEST_F(InstallTailTest, SecondInstallRewritesTheSameValues) {
  InstallTail tail;
  tail.autorun = Program("bin\\tool.exe");
  tail.file_type = FileType(".acme", "Acme document", "bin\\tool.exe");
  Install(Recipe(tail));
  auto first = m().sim().registry().Flatten();
  // No FreshMachine in between: the second run has to meet the keys left by the first.
  Install(Recipe(tail), "C:\\Tools\\");
  auto second = m().sim().registry().Flatten();
  // The new folder wins everywhere except the Applications key, which stays.
  EXPECT_EQ(Read(RegRoot::kLocalMachine, kUninstallKey, "uninstallstring"), "\"C:\\Tools\\uninstall.exe\"");
  EXPECT_EQ(Read(RegRoot::kLocalMachine, kRunKey, "tool.exe"), "\"C:\\Tools\\bin\\tool.exe\"");
  EXPECT_EQ(Read(RegRoot::kClassesRoot, "acmefile\\DefaultIcon", ""), "C:\\Tools\\bin\\tool.exe,0");
  EXPECT_EQ(Read(RegRoot::kClassesRoot, "Applications\\tool.exe\\Shell\\Open\\Command", ""),
            std::string(kQuotedTool) + " \"%1\"");
  // Equal key counts show that the second run reused the existing keys and added none for the new
  // folder.
  EXPECT_EQ(first.size(), second.size());
}

TEST(FileTypeClassName, IsTheLowerCasedExtensionWithoutItsDotAndFile) {
  // The first character is dropped without checking that it is a dot, so "x" becomes "file", the
  // same as an empty extension. Later dots stay: ".Tar.GZ" gives "tar.gzfile".
  struct Case { const char* extension; const char* class_name; } cases[] = {
      {".TXT", "txtfile"}, {".acme", "acmefile"}, {".Tar.GZ", "tar.gzfile"}, {"x", "file"}, {"", "file"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTypeClassName(c.extension), c.class_name) << c.extension;
}

}  // namespace
}  // namespace tessel
