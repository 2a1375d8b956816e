// Start-up: header flags, the settings block, the integrity check, the install
// folder and the switches.
#include "test_support.h"

#include "package/layout.h"
#include "package/package_view.h"
#include "package/scrambler.h"
#include "package/settings.h"
#include "platform/exit_codes.h"
#include "support/settings_reader.h"

namespace tessel {
namespace {

using testing::Machine;
using testing::MakePackage;

// The fields are chosen to show how start-up treats text: the title has blanks on both ends, which
// are trimmed for the captions, while the red value keeps its leading blank. integrity_flag is 0
// so that tests not about the CRC never depend on it; they copy this recipe and change only what
// they examine.
PackageSpec Basic() {
  PackageSpec recipe;
  recipe.title = "  Acme Tool  ";
  recipe.copyright = "(c) Acme";
  recipe.r = " 999";
  recipe.g = "0";
  recipe.b = "12";
  recipe.integrity_flag = 0;
  return recipe;
}

TEST(LoadPackage, AppliesSettingsToTheControls) {
  PackageSpec recipe = Basic();
  recipe.colour_name = "clred";
  Machine m;
  App& app = m.Start(MakePackage(recipe));
  Ui& ui = m.ui();
  EXPECT_EQ(ui.GetText(Control::kMainWindow), "Acme Tool");
  EXPECT_EQ(ui.ApplicationTitle(), "Acme Tool");
  EXPECT_EQ(ui.GetText(Control::kBackgroundRed), " 999");  // captions keep blanks
  EXPECT_EQ(ui.GetText(Control::kBackgroundGreen), "0");
  EXPECT_EQ(ui.GetText(Control::kBackgroundBlue), "12");
  // Colours are in Windows COLORREF order, 0x00BBGGRR, so red sits in the low byte. clskyblue in
  // the next test, 0x00F0CAA6, is therefore red A6, green CA, blue F0.
  EXPECT_EQ(ui.GetFontColour(Control::kBackgroundRed), 0x000000FFu);
  EXPECT_EQ(ui.GetText(Control::kCopyrightLabel), "(c) Acme");
  EXPECT_TRUE(ui.IsVisible(Control::kSetupButton));
  EXPECT_FALSE(ui.IsVisible(Control::kUninstallButton));
  EXPECT_TRUE(ui.IsVisible(Control::kViewButton));
  // The setup button is shown but disabled after start-up. SignedPackagesFromWritersThatDoNotPad
  // clicks kAcceptLabel before kSetupButton for this reason.
  EXPECT_FALSE(ui.IsEnabled(Control::kSetupButton));
  EXPECT_FALSE(app.uninstaller_mode);
}

TEST(LoadPackage, ColourNamesAreExact) {
  // A name matches only letter for letter: another case or a trailing blank makes it unknown, and
  // an unknown name gives white, 0x00FFFFFF. clblack gives 0, so a result of 0 must not be taken
  // for "not found".
  struct Case { const char* name; uint32_t colour; } cases[] = {
      {"clred", 0x000000FF}, {"clRed", 0x00FFFFFF}, {"clred ", 0x00FFFFFF},
      {"clskyblue", 0x00F0CAA6}, {"clblack", 0}, {"unknown", 0x00FFFFFF},
  };
  for (const Case& c : cases) {
    PackageSpec recipe = Basic();
    recipe.colour_name = c.name;
    Machine m;
    m.Start(MakePackage(recipe));
    EXPECT_EQ(m.ui().GetFontColour(Control::kBackgroundRed), c.colour) << c.name;
  }
  Machine m;
  // clinfobk has no fixed value but follows the system colour, so the simulated colour has to be
  // set before Start, which resolves the name.
  m.sim().ui().SetSystemColour(kSysColourInfoBackground, 0x00E1FFFF);
  PackageSpec recipe = Basic();
  recipe.colour_name = "clinfobk";
  m.Start(MakePackage(recipe));
  EXPECT_EQ(m.ui().GetFontColour(Control::kBackgroundRed), 0x00E1FFFFu);
}

TEST(LoadPackage, LicenceReplacesTheBuiltInText) {
  // The text is shown line by line, with CR LF after each line, even the last. A lone CR is a
  // break, a lone LF is not and stays inside its line, and a zero byte ends the text. The third
  // string needs its explicit length of 5, or the constructor would stop at the zero byte and the
  // case would lose its point.
  struct Case { std::string licence, shown; } cases[] = {
      {"a\r\nb", "a\r\nb\r\n"},
      {"a\nb", "a\nb\r\n"},
      {std::string("x\ry\0z", 5), "x\r\ny\r\n"},
  };
  for (const Case& c : cases) {
    PackageSpec recipe = Basic();
    recipe.licence_flag = 1;
    recipe.licence = c.licence;
    Machine m;
    m.Start(MakePackage(recipe));
    EXPECT_EQ(m.ui().LogText(), c.shown);
  }
  PackageSpec recipe = Basic();
  recipe.licence_flag = 2;  // only exactly 1 introduces the item
  recipe.licence = "ignored";
  Machine m;
  // Taken before Start, so the test compares against whatever text is built in and need not repeat
  // it here.
  std::string before = m.ui().LogText();
  m.Start(MakePackage(recipe));
  EXPECT_EQ(m.ui().LogText(), before);
}

TEST(LoadPackage, SettingsEndArithmetic) {
  PackageSpec recipe = Basic();
  Machine m;
  App& app = m.Start(MakePackage(recipe));
  // A stored string takes one length byte plus its characters, with the title counted as written,
  // blanks included: 1 + 13 = 14 bytes for "  Acme Tool  ". The 9 added below is what the
  // remaining items take together when no flag introduces a string.
  int64_t strings = 0;
  for (const std::string& s : {recipe.colour_name, recipe.r, recipe.g, recipe.b, recipe.title, recipe.copyright})
    strings += 1 + static_cast<int64_t>(s.size());
  EXPECT_EQ(app.settings.settings_end, kPayloadOffset + strings + 9);
  // settings_end is the position just after the last settings item, and one more byte lies between
  // it and the file table.
  EXPECT_EQ(app.settings.file_table_position, app.settings.settings_end + 1);

  // Flags of 2 introduce nothing: the same arithmetic holds.
  recipe.app_name_flag = 2;
  recipe.app_name = "X";
  recipe.default_folder_flag = 2;
  recipe.default_folder = "D:\\x";
  // Had a flag of 2 been taken as 1, "X" would add 2 bytes and "D:\x" 5, and the end would move by
  // 7. A second Machine keeps state of the first start-up out of the comparison.
  Machine m2;
  EXPECT_EQ(m2.Start(MakePackage(recipe)).settings.settings_end, kPayloadOffset + strings + 9);
  EXPECT_EQ(m2.app().settings.app_name, "");
}

// Start-up reads the items in line; the table's reader, the writer and the
// start-up must agree on every item, its end and what it means.
TEST(LoadPackage, ReadsWhatTheSettingsTableDescribes) {
  PackageSpec all = Basic();
  all.colour_name = "clblue";
  all.unused5 = 5;
  all.unused8 = 8;
  all.unused9 = 9;
  all.registry_import = 1;
  all.app_name_flag = 1;
  all.app_name = " Acme ";
  all.licence_flag = 1;
  all.licence = "terms";
  all.default_folder_flag = 1;
  all.default_folder = "D:\\Acme\\";
  PackageSpec checked = all;  // the integrity check runs and the reading resumes after it
  checked.integrity_flag = 1;
  checked.stop_on_mismatch = 2;
  PackageSpec twos = Basic();  // flags of 2 introduce nothing
  twos.app_name_flag = twos.licence_flag = twos.default_folder_flag = 2;
  twos.app_name = twos.licence = twos.default_folder = "dropped";
  const PackageSpec recipes[] = {Basic(), all, checked, twos};
  for (const PackageSpec& recipe : recipes) {
    SCOPED_TRACE(&recipe - recipes);
    const std::string package = MakePackage(recipe);
    Machine m;
    App& app = m.Start(package);
    // The same bytes are now read a second time, by the table's reader, from the start of the
    // settings. Items 1 to kSettingsItems are read in one go, whereas start-up breaks off for the
    // integrity check in the checked recipe.
    MemoryStream stream(package);
    stream.Seek(kPayloadOffset);
    SettingsBlock block;
    testing::ReadSettingsItems(m.sim().platform(), stream, &block, 1, kSettingsItems);

    // Equal end positions show that both readers gave the items the same total length; one item
    // misread by a byte would shift those after it.
    EXPECT_EQ(stream.Position(), app.settings.settings_end);
    EXPECT_EQ(block.colour_name, recipe.colour_name);
    EXPECT_EQ(m.ui().GetText(Control::kBackgroundRed), block.r);
    EXPECT_EQ(m.ui().GetText(Control::kBackgroundGreen), block.g);
    EXPECT_EQ(m.ui().GetText(Control::kBackgroundBlue), block.b);
    EXPECT_EQ(block.r, recipe.r);
    // These items are compared with the recipe, not with start-up's settings. For the recipe with
    // everything set the sum is 5 + 8 + 9 = 22.
    EXPECT_EQ(block.unused5 + block.unused8 + block.unused9, recipe.unused5 + recipe.unused8 + recipe.unused9);
    EXPECT_EQ(app.settings.integrity_flag, block.integrity_flag);
    EXPECT_EQ(app.settings.stop_on_mismatch, block.stop_on_mismatch);
    EXPECT_EQ(app.settings.registry_import, block.registry_import);
    EXPECT_EQ(app.settings.app_name, block.app_name);
    // The last recipe does carry a licence text, but under a flag of 2, so the writer must leave
    // it out and the reader must come back with an empty string.
    EXPECT_EQ(block.licence, recipe.licence_flag == 1 ? recipe.licence : "");
    EXPECT_EQ(app.settings.app_title, block.title);
    EXPECT_EQ(block.title, "Acme Tool");
    EXPECT_EQ(m.ui().GetText(Control::kCopyrightLabel), block.copyright);
    EXPECT_EQ(app.settings.default_folder_flag, block.default_folder_flag);
    // Only with flag 1 does the edit box hold the package's folder; otherwise start-up fills in a
    // folder of its own. The recipes use an absolute path, because a relative one would be joined
    // to the Program Files folder and no longer equal the stored text.
    if (block.default_folder_flag == 1) EXPECT_EQ(m.ui().GetText(Control::kFolderEdit), block.default_folder);
  }
}

TEST(LoadPackage, UninstallerMode) {
  PackageSpec recipe = Basic();
  recipe.uninstaller_flag = 7;  // any non-zero value
  recipe.view_flag = 1;
  // The marker stands where an installer keeps its CRC text. It is no CRC of this package, so if
  // the check did run, stop_on_mismatch would end the process and the first expectation below
  // would fail.
  recipe.crc_text = std::string(kUninstallerMarker);
  recipe.integrity_flag = 1;
  recipe.stop_on_mismatch = 1;  // never checked in an uninstaller
  Machine m;
  App& app = m.Start(MakePackage(recipe), {"/u"});
  Ui& ui = m.ui();
  EXPECT_FALSE(m.sim().process().Ended());
  EXPECT_TRUE(app.uninstaller_mode);
  EXPECT_EQ(ui.GetText(Control::kMainWindow), "Acme Tool---uninstall");
  EXPECT_EQ(ui.ApplicationTitle(), "Acme Tool---uninstall");
  EXPECT_TRUE(ui.IsVisible(Control::kUninstallButton));
  EXPECT_TRUE(ui.IsVisible(Control::kCopyrightLabel));
  // The view button is among the hidden controls although view_flag is 1: uninstaller mode
  // overrides it.
  for (Control c : {Control::kSetupButton, Control::kFolderEdit, Control::kSkipCrcCheck,
                    Control::kBrowseButton, Control::kAcceptCheck, Control::kHelpButton,
                    Control::kViewButton, Control::kCrcGoodLabel, Control::kCrcBadLabel})
    EXPECT_FALSE(ui.IsVisible(c)) << static_cast<int>(c);
  // The doubled apostrophe is part of the expected text, byte for byte. An uninstaller shows this
  // sentence alone, without the space notice that SpaceNotice expects after it.
  EXPECT_EQ(ui.GetText(Control::kInfoLabel), "Please don''t hack my work!");
  EXPECT_EQ(m.sim().ui().PendingMessages(), 1u);  // WM_USER posted for "/u"
}

TEST(LoadPackage, SwitchesActOnlyInTheirModeAndExactly) {
  // /a belongs to the installer and /u to the uninstaller, both in lower case only. An accepted
  // switch posts one message and does not run anything during start-up, so the length of the queue
  // tells whether it was recognised.
  struct Case { uint8_t uninstaller; const char* arg; size_t posted; } cases[] = {
      {0, "/a", 1}, {0, "/A", 0}, {0, "/u", 0}, {1, "/u", 1}, {1, "/U", 0}, {1, "/a", 0}, {1, "/v", 0},
  };
  for (const Case& c : cases) {
    PackageSpec recipe = Basic();
    recipe.uninstaller_flag = c.uninstaller;
    Machine m;
    m.Start(MakePackage(recipe), {c.arg});
    EXPECT_EQ(m.sim().ui().PendingMessages(), c.posted) << c.arg << " " << int(c.uninstaller);
  }
}

TEST(LoadPackage, SpaceNotice) {
  // The number is the size divided by 1048576, rounded down, plus one. So 1048575 gives 0 + 1 = 1,
  // exactly 1048576 gives 1 + 1 = 2, and 0xFFFFFFFF gives 4095 + 1 = 4096.
  struct Case { uint32_t size; const char* number; } cases[] = {
      {0, "1"}, {1048575, "1"}, {1048576, "2"}, {0xFFFFFFFFu, "4096"},
  };
  for (const Case& c : cases) {
    PackageSpec recipe = Basic();
    recipe.unpacked_size = c.size;
    Machine m;
    m.Start(MakePackage(recipe));
    EXPECT_EQ(m.ui().GetText(Control::kInfoLabel),
              std::string("Please don''t hack my work! total unpack space is need ") + c.number + " mb");
  }
}

// One start-up and its outcome. good and bad tell which result label is visible; both are false
// when the check was skipped, and also when a mismatch ended the process, so ended is needed to
// tell those two apart.
struct CheckCase {
  const char* name;
  uint8_t flag;
  const char* arg;
  bool corrupt;
  uint8_t stop;
  bool good, bad, ended;
};

TEST(IntegrityCheck, ConditionsAndOutcomes) {
  const CheckCase cases[] = {
      {"passes", 1, "", false, 1, true, false, false},
      {"fails", 1, "", true, 0, false, true, false},
      {"fails and stops", 1, "", true, 1, false, false, true},
      {"flag 2 skips", 2, "", true, 1, false, false, false},
      {"/c skips", 1, "/c", true, 1, false, false, false},
      {"/a skips", 1, "/a", true, 1, false, false, false},
      {"/C checks", 1, "/C", true, 1, false, false, true},
  };
  for (const CheckCase& c : cases) {
    PackageSpec recipe = Basic();
    recipe.integrity_flag = c.flag;
    recipe.stop_on_mismatch = c.stop;
    recipe.files.push_back({"a.txt", "hello"});
    std::string package = MakePackage(recipe);
    // The flip comes after MakePackage has stored the CRC, and hits a byte the CRC covers, so the
    // stored text no longer matches. In the skipping cases the package is corrupt too: only a
    // check that really did not run lets them go on.
    if (c.corrupt) package[kCrcCoveredFrom] ^= 1;
    Machine m;
    m.Start(package, {c.arg});
    EXPECT_EQ(m.ui().IsVisible(Control::kCrcGoodLabel), c.good) << c.name;
    EXPECT_EQ(m.ui().IsVisible(Control::kCrcBadLabel), c.bad) << c.name;
    EXPECT_EQ(m.sim().process().Ended(), c.ended) << c.name;
    if (!c.ended) {
      // Reading went on at item 9 exactly as without the check.
      EXPECT_EQ(m.ui().GetText(Control::kMainWindow), "Acme Tool") << c.name;
    }
  }
}

// Signed as a signer signs: zeros to a multiple of 8, then the certificate
// table, named by the security entry; the checksum rewritten.
std::string SignedAsASignerSigns(std::string package) {
  package.append((kSignatureAlignment - package.size() % kSignatureAlignment) % kSignatureAlignment, '\0');
  // The size is taken after the padding and before the table is appended, so it is the offset at
  // which the table will begin. fields[0] overwrites the checksum; fields[1] and fields[2]
  // together form the 8-byte security entry, offset then length. The 24 must equal the number of
  // filler bytes appended below.
  const uint32_t fields[3] = {0x5A5A1234u, static_cast<uint32_t>(package.size()), 24};
  package.replace(kPeChecksumOffset, 4, reinterpret_cast<const char*>(&fields[0]), 4);
  package.replace(kSecurityEntryOffset, 8, reinterpret_cast<const char*>(&fields[1]), 8);
  return package + std::string(24, 'T');
}

// A package from a writer that does not pad, signed: the signer's zeros
// before the table are no part of the package where its CRC holds without
// them, for the check and for the uninstaller it writes; zeros of the
// package's own, which its CRC covers, stay.
TEST(IntegrityCheck, SignedPackagesFromWritersThatDoNotPad) {
  // The strings containing zeros carry explicit lengths, since a plain literal would end at the
  // first zero. They make packages whose own last bytes look just like a signer's padding, so the
  // number of zeros at the end cannot decide what to drop; only the CRC can.
  for (const std::string& own_end : {std::string(), std::string("\x07"), std::string("\x07\0", 2),
                                     std::string("\x07\0\0\0\0\0\0", 7), std::string("\x07\x07\x07", 3)}) {
    // Eight successive lengths give all remainders modulo 8, so the signer adds anything from 0 to
    // 7 zeros for each ending.
    for (int extra = 0; extra < 8; ++extra) {
      PackageSpec recipe = Basic();
      recipe.integrity_flag = 1;
      recipe.stop_on_mismatch = 1;
      recipe.files.push_back({"a.txt", "hello"});
      recipe.trailing = std::string(static_cast<size_t>(extra), '\x09') + own_end;
      const std::string unsigned_package = MakePackage(recipe);
      const std::string package = SignedAsASignerSigns(unsigned_package);
      SCOPED_TRACE(DecimalText(static_cast<int64_t>(unsigned_package.size() % 8)) + " over a multiple of 8, " +
                   DecimalText(static_cast<int64_t>(own_end.size())) + " bytes of its own at the end");
      std::string uninstallers[2];
      // The unsigned package runs first and sets the standard; the signed one must pass the check
      // and install in the same way.
      for (int signed_one = 0; signed_one < 2; ++signed_one) {
        Machine m;
        App& app = m.Start(signed_one ? package : unsigned_package);
        ASSERT_FALSE(m.sim().process().Ended());
        EXPECT_TRUE(m.ui().IsVisible(Control::kCrcGoodLabel));
        m.ui().SetText(Control::kFolderEdit, "C:\\Acme\\");
        app.OnClick(Control::kAcceptLabel);
        app.OnClick(Control::kSetupButton);
        uninstallers[signed_one] = m.Contents("C:\\Acme\\uninstall.exe");
      }
      // Equal bytes mean that neither the signer's zeros and table nor the changed header fields
      // reach the uninstaller, and that zeros belonging to the package are not lost from it.
      EXPECT_EQ(uninstallers[1], uninstallers[0]);
      // One byte changed still fails, zeros or not.
      std::string changed = package;
      changed[unsigned_package.size() - recipe.trailing.size() - 1] ^= 1;  // the tail's last byte
      Machine m;
      m.Start(changed);
      EXPECT_TRUE(m.sim().process().Ended());
      EXPECT_EQ(m.sim().process().ExitCode(), kExitIntegrity);
    }
  }
}

TEST(IntegrityCheck, LowerCaseStoredTextFails) {
  PackageSpec recipe = Basic();
  recipe.integrity_flag = 1;
  recipe.files.push_back({"a.txt", "some bytes to give letters in the crc"});
  std::string package = MakePackage(recipe);
  std::string stored = package.substr(kCrcTextOffset, 8);
  std::string lower = stored;
  // Adding 32 turns ASCII 'A' to 'F' into 'a' to 'f' and leaves digits alone. The value stays the
  // same as a number, so a failure can only come from comparing the text exactly.
  for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'F' ? ch + 32 : ch);
  Machine m;
  // A CRC made only of digits has no lower-case form; the package would be unchanged and pass, so
  // the test is skipped.
  if (lower == stored) GTEST_SKIP() << "CRC text without letters";
  package.replace(kCrcTextOffset, 8, lower);
  m.Start(package);
  EXPECT_TRUE(m.ui().IsVisible(Control::kCrcBadLabel));
}

TEST(IntegrityCheck, PleaseWaitNoticeThreshold) {
  // The limit is 101 * 1048576 = 105906176: one byte less draws nothing, the exact value draws the
  // notice. The decision rests on the unpacked size stated in the settings, which lets a tiny
  // package trigger it.
  for (uint32_t size : {105906175u, 105906176u}) {
    PackageSpec recipe = Basic();
    recipe.integrity_flag = 1;
    recipe.unpacked_size = size;
    Machine m;
    m.Start(MakePackage(recipe));
    const auto& texts = m.sim().ui().ScreenTexts();
    if (size == 105906175u) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].text, "crc_calc,please wait");
      EXPECT_EQ(texts[0].x, 200);
      EXPECT_EQ(texts[0].y, 200);
    }
  }
}

struct FolderCase {
  const char* name;
  bool with_program_files;
  uint8_t folder_flag;
  const char* folder;
  const char* earlier;  // uninstallstring of an earlier install, or null
  const char* expected;
};

TEST(InstallFolder, Resolution) {
  const FolderCase cases[] = {
      {"no default", true, 0, "", nullptr, "C:\\Program Files\\"},
      {"relative default", true, 1, "Acme\\Tool", nullptr, "C:\\Program Files\\Acme\\Tool"},
      {"drive default", true, 1, "D:\\Tool", nullptr, "D:\\Tool"},
      {"two characters", true, 1, "ab", nullptr, "ab"},
      {"earlier install wins", true, 1, "D:\\Tool", "E:\\Old\\uninstall.exe", "E:\\Old\\"},
      {"earlier without folder", true, 1, "D:\\Tool", "uninstall.exe", "D:\\Tool"},
      // Installs now write the path quoted; both forms give the same folder.
      {"earlier, quoted", true, 1, "D:\\Tool", "\"E:\\Old\\uninstall.exe\"", "E:\\Old\\"},
      {"earlier, quoted with blanks", true, 0, "", "\"E:\\Old Tail\\uninstall.exe\"", "E:\\Old Tail\\"},
      {"earlier, unquoted with blanks", true, 0, "", "E:\\Old Tail\\uninstall.exe", "E:\\Old Tail\\"},
      {"registry unreadable", false, 0, "", nullptr, "c:\\"},
      // Only 0 asks for the Program Files folder and only 1 brings a folder:
      // 2 is neither, so nothing is read and the fallback decides.
      {"flag 2", true, 2, "", nullptr, "c:\\"},
      {"flag 2 with a folder", true, 2, "D:\\Tool", nullptr, "c:\\"},
      {"flag 255", true, 255, "", nullptr, "c:\\"},
      {"flag 2, earlier install", true, 2, "", "E:\\Old\\uninstall.exe", "E:\\Old\\"},
      {"relative, no registry", false, 1, "Acme", nullptr, "Acme"},
  };
  for (const FolderCase& c : cases) {
    PackageSpec recipe = Basic();
    recipe.default_folder_flag = c.folder_flag;
    recipe.default_folder = c.folder;
    recipe.app_name_flag = 1;
    // This name is also the last part of the Uninstall key created below; the two must stay equal,
    // or start-up would not find the earlier install.
    recipe.app_name = "AcmeTool";
    Machine m;
    Registry& reg = m.sim().platform().registry;
    if (!c.with_program_files) {
      // Registry changes have to precede Start, because the folder is resolved during start-up.
      // Only the value is removed; the key stays.
      RegKey k = reg.OpenWrite(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
      reg.DeleteValue(k, "ProgramFilesDir");
      reg.Close(k);
    }
    if (c.earlier) {
      RegKey k = reg.Create(RegRoot::kLocalMachine,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeTool");
      reg.SetString(k, "UninstallString", c.earlier);
      reg.Close(k);
    }
    m.Start(MakePackage(recipe));
    EXPECT_EQ(m.ui().GetText(Control::kFolderEdit), c.expected) << c.name;
  }
}

TEST(LoadPackage, ShortOrMissingPackagesStartAsInstallers) {
  std::string full = MakePackage(Basic());
  // The cuts leave an empty file, a piece of the header, a header with no settings, settings
  // broken off after 5 bytes, and a package short of its last byte. Missing data must neither end
  // the process nor be taken for the uninstaller flag.
  for (size_t cut : {size_t{0}, size_t{30}, size_t{kPayloadOffset}, size_t{kPayloadOffset + 5}, full.size() - 1}) {
    Machine m;
    App& app = m.Start(full.substr(0, cut));
    EXPECT_FALSE(app.uninstaller_mode) << cut;
    EXPECT_FALSE(m.sim().process().Ended()) << cut;
  }
  Machine m;
  // Here the App is built by hand instead of through Start, so that its own path can name a file
  // that does not exist. Start-up must still show the installer's controls.
  m.sim().files().SetOwnPath("C:\\missing.exe");
  App app(m.sim().platform());
  LoadPackage(app);
  EXPECT_TRUE(m.ui().IsVisible(Control::kSetupButton));
}

}  // namespace
}  // namespace tessel
