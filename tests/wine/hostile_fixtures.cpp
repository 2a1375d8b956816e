// The hostile packages and uninstallers of tests/wine/test_hostile.sh, made
// with the package writer: `tessel build` refuses every one of these names,
// and the stub must not rely on that.
//
//   tessel-hostile-fixtures STUB OUTDIR
//
// writes into OUTDIR (every victim named here lies in the root of drive C:):
//   names.exe            installer into C:\Tessel Hostile\: device names and a
//                        way out in the file table, a desktop and a group link
//                        name that climb out, the application name "\"
//   flag.exe             default-folder flag 2, a group name that climbs out
//   sizes.exe            a licence and a file table announcing 2^31-1 bytes,
//                        each inflating to 1.5 GiB
//   uninstall-names.exe  an uninstaller whose file list, shortcuts, extra files
//                        and application name all point outside its folder
//   uninstall-group.exe  an uninstaller whose group name climbs out and nothing
//                        else (for del.bat in odd folders)
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "package/crc32.h"
#include "package/writer.h"
#include "support/fixture_program.h"
#include "support/recipes.h"

namespace tessel {
namespace {

// From any folder of the prefix to the root of drive C:.
std::string Up() {
  std::string up;
  for (int i = 0; i < 12; ++i) up += "..\\";
  return up;
}

// A file list entry that matches `data`: the uninstall deletes such a file.
std::string EntryFor(const std::string& path, const std::string& data) {
  return path + "|" + std::to_string(data.size()) + "|" + CrcText(Crc32(data)) + "0";
}

PackageSpec Installer(const std::string& folder) {
  PackageSpec s;
  s.integrity_flag = 0;
  s.title = "Tessel Hostile";
  s.default_folder_flag = 1;
  s.default_folder = folder;
  return s;
}

GroupRecord Group(uint8_t kind, const std::string& name, std::vector<ShortcutRecord> links) {
  GroupRecord g;
  g.kind = kind;
  g.name = name;
  g.shortcuts = std::move(links);
  return g;
}

PackageSpec Names() {
  PackageSpec s = Installer("C:\\Tessel Hostile\\");
  s.app_name_flag = 1;
  s.app_name = "\\";
  s.files = {testing::File("good.txt", "good\r\n")};
  for (const char* device : {"NUL", "nul.txt", "COM1", "aux.c", "con\\x.txt", "Lpt1.log"})
    s.files.push_back(testing::File(device, "into a device\r\n"));
  s.files.push_back(testing::File(Up() + "tessel-victim-file.txt", "overwritten\r\n"));
  s.tail.desktop = {true, {Up() + "tessel-victim-desktop", "good.txt"}};
  s.tail.group = Group(1, "Tessel Hostile", {{Up() + "tessel-victim-link", "good.txt"}, {"Good", "good.txt"}});
  return s;
}

PackageSpec Flag() {
  PackageSpec s = Installer("C:\\Tessel Flag\\");
  s.default_folder_flag = 2;  // neither 0 nor 1: no folder, no Program Files
  s.files = {testing::File("tessel-flag.txt", "flag\r\n")};
  s.tail.group = Group(1, Up() + "tessel-victim-group", {{"Good", "tessel-flag.txt"}});
  return s;
}

PackageSpec Sizes() {
  PackageSpec s = Installer("C:\\Tessel Sizes\\");
  const std::string lie = testing::ZerosBlock(0x7FFFFFFF, 1536);
  s.licence_flag = 1;
  s.licence_block = lie;
  s.file_table_block = lie;
  return s;
}

// The uninstaller's own folder is given by where the test puts it.
PackageSpec UninstallNames() {
  PackageSpec s = Installer("C:\\unused\\");
  s.app_name_flag = 1;
  s.app_name = "\\";
  const std::string victim = "victim\r\n";
  PackageFile up;
  up.entry_line = EntryFor(Up() + "tessel-victim-list.txt", victim);
  PackageFile slashes;
  slashes.entry_line = EntryFor("../../../../../../tessel-victim-list2.txt", victim);
  s.files = {up, slashes};
  s.tail.desktop = {true, {Up() + "tessel-victim-desktop", "x.exe"}};
  s.tail.group = Group(1, "Tessel Hostile", {{Up() + "tessel-victim-link", "x.exe"}, {"Good", "x.exe"}});
  s.tail.file_removals[0] = {true, 1, Up() + "tessel-victim-extra.txt"};
  s.tail.file_removals[1] = {true, 2, "..\\tessel-victim-extra2.txt"};
  s.tail.file_removals[2] = {true, 3, "C:\\tessel-victim-extra3.txt"};
  return s;
}

PackageSpec UninstallGroup() {
  PackageSpec s = Installer("C:\\unused\\");
  s.tail.group = Group(2, Up() + "tessel-victim-group", {{"Good", "x.exe"}});
  return s;
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) {
  using namespace tessel;
  std::string stub, out;
  if (!ReadFixtureArguments(argc, argv, &stub, &out)) return 2;
  struct Fixture {
    const char* name;
    PackageSpec recipe;
    bool uninstaller;
  } fixtures[] = {
      {"names.exe", Names(), false},
      {"flag.exe", Flag(), false},
      {"sizes.exe", Sizes(), false},
      {"uninstall-names.exe", UninstallNames(), true},
      {"uninstall-group.exe", UninstallGroup(), true},
  };
  for (const Fixture& f : fixtures) {
    std::string bytes, error;
    bool ok = f.uninstaller ? WriteUninstallerImage(f.recipe, stub, &bytes, &error)
                            : WritePackage(f.recipe, stub, &bytes, &error);
    if (!ok || !WriteFixture(out + f.name, bytes)) {
      std::fprintf(stderr, "%s: %s\n", f.name, error.c_str());
      return 1;
    }
  }
  return 0;
}
