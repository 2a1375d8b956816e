// Every cut of a valid package and of a valid uninstaller, run the way a user
// runs them on the simulated Windows: start-up, the install run, the viewer's
// walk over every file, the uninstall run. A download cut short must never
// crash, hang or read outside a buffer (the sanitizer build runs this too),
// and each cut must behave as the short-package rules say: a package cut in
// its settings or file table installs nothing and ends with a fatal report;
// past them copies take what is there, a block cut past its zlib header
// decodes short and puts "zlib decompress error" in the title, and records
// whose flag byte is gone are absent, so a cut between two tail records acts
// like a package that stores those records as absent, but for the last log
// line, which says that the package ended early. No cut of a package ends
// with code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/load_package.h"
#include "package/file_table.h"
#include "package/layout.h"
#include "package/strings.h"
#include "package/writer.h"
#include "platform/exit_codes.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_report.h"
#include "run/app.h"
#include "support/table_lines.h"
#include "test_support.h"

namespace tessel {
namespace {

constexpr const char* kDecompressError = "zlib decompress error";
constexpr const char* kEndedEarly = "the package ended early,please download it again";
const std::string kFolder = "C:\\Program Files\\Acme\\";
const std::string kUninstaller = kFolder + "uninstall.exe";
// One slot per tail record; the uninstaller's tail starts at kAutorunSlot.
#define TESSEL_SLOTS(letter, count, ...) +(count)
#define TESSEL_SLOTS_BEFORE_AUTORUN(letter, count, ...) +(letter < kUninstallerFirstRecord ? (count) : 0)
constexpr int kSlots = 0 TESSEL_TAIL_RECORDS(TESSEL_SLOTS);
constexpr int kAutorunSlot = 0 TESSEL_TAIL_RECORDS(TESSEL_SLOTS_BEFORE_AUTORUN);
#undef TESSEL_SLOTS
#undef TESSEL_SLOTS_BEFORE_AUTORUN
// Evenly spread cuts per image, on top of those near a boundary; an image
// with fewer payload bytes is cut at every offset.
constexpr int64_t kCutBudget = 4000;
constexpr int64_t kManyFilesBudget = 250;

using testing::File;

using testing::SampleBytes;
using testing::SampleText;

// A licence shown at start-up, with the integrity check on (it fails on
// every cut and only shows its label).
PackageSpec LicenceSpec() {
  PackageSpec s;
  s.integrity_flag = 1;
  s.licence_flag = 1;
  s.licence = SampleText(5000, 4);
  s.title = "Licensed";
  s.files = {File("a.txt", SampleText(300, 5)), File("b\\c.bin", SampleBytes(700, 6))};
  s.tail.desktop = {true, {"Licensed", "a.txt"}};
  return s;
}

// More entries than the uninstall logs one by one.
PackageSpec ManyFilesSpec() {
  PackageSpec s;
  s.integrity_flag = 0;
  s.app_name_flag = 1;
  s.app_name = "Many";
  s.title = "Many files";
  for (int i = 0; i < 120; ++i)
    s.files.push_back(File("d" + DecimalText(i % 6) + "\\f" + DecimalText(i) + ".txt", SampleText(10 + i * 7 % 90, 10 + i)));
  s.tail.group.kind = 2;
  s.tail.group.name = "Many";
  for (int i = 0; i < 5; ++i) s.tail.group.shortcuts.push_back({"f" + DecimalText(i), "d0\\f" + DecimalText(i * 6) + ".txt"});
  return s;
}

// The LayOutTail visitor of KeepSlots: past `slot` records, each one's flag
// is cleared (the group's kind, name and links).
class SlotClearer {
 public:
  explicit SlotClearer(int slot) : left_(slot) {}
  bool Begin(char, const char*, int, bool& present) {
    if (left_-- <= 0) present = false;
    return false;
  }
  bool BeginGroup(char, const char*, uint8_t& kind) {
    clearing_ = left_-- <= 0;
    if (clearing_) kind = 0;
    return clearing_;
  }
  bool End() {
    clearing_ = false;
    return true;
  }
  bool Text(const char*, const char*, std::string& text) {
    text.clear();
    return true;
  }
  bool Count(const char*, std::vector<ShortcutRecord>& list) {
    list.clear();
    return true;
  }
  bool BeginItem() { return true; }
  void EndItem() {}
  // Fields of the flagged records, which Begin never lets through.
  bool StoredText(const char*, const char*, std::string&) { return true; }
  bool Flag(const char*, bool&) { return true; }
  bool Byte(const char*, uint8_t&) { return true; }
  template <size_t N>
  bool Selector(const char*, const char*, uint8_t&, const SelectorName (&)[N]) {
    return true;
  }
  bool Block(const char*, std::string&) { return true; }

 private:
  int left_;
  bool clearing_ = false;
};

// The tail with records from `slot` on stored as absent.
InstallTail KeepSlots(const InstallTail& full, int slot) {
  InstallTail t = full;
  SlotClearer clearer(slot);
  LayOutTail(clearer, t, false);
  return t;
}

// Offsets of each record within the encoded tail; [kSlots] is the tail's size.
// An absent record is its one flag (or kind) byte.
std::vector<int64_t> SlotOffsets(const InstallTail& tail) {
  std::vector<int64_t> at(kSlots + 1);
  for (int k = 0; k <= kSlots; ++k) {
    bool ok = false;
    at[k] = static_cast<int64_t>(EncodeTail(KeepSlots(tail, k), &ok).size()) - (kSlots - k);
    EXPECT_TRUE(ok);
  }
  return at;
}

using testing::Lines;

using testing::EndsWithText;

bool IsPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// The diff lines, but for the uninstaller's own files (whose bytes are the
// image under test and so differ from any reference's).
std::set<std::string> Changes(const std::string& diff) {
  std::set<std::string> out;
  for (const std::string& line : testing::ReportLines(diff)) {
    bool own_file = line.find(" file ") != std::string::npos || line.find(" attributes ") != std::string::npos;
    if (line.empty() || (own_file && (line.find("\\uninstall.exe") != std::string::npos ||
                                      line.find("\\del.bat") != std::string::npos)))
      continue;
    out.insert(line);
  }
  return out;
}

// A fresh simulated machine.
class Box : public testing::SimMachine {
 public:
  Box() = default;
  // A copy of another machine's disk and registry.
  explicit Box(Box& from) : SimMachine("tessel-cut", from) {}

  std::string Title() { return ui().GetText(Control::kMainWindow); }
};

// What a run left behind, for comparing a cut with its reference.
struct Outcome {
  std::string startup_log;  // the log view before Setup: the licence, if any
  std::vector<std::string> log;
  std::string title;
  std::set<std::string> changes;
  std::string shell;
  bool ended = false;
  int code = 0;  // the exit code once ended, else the run's outcome
};

// Where the parts of an installer lie, read from the uncut package.
struct Layout {
  int64_t settings_end = 0;
  int64_t table_start = 0;   // the sized block's length field
  int64_t data_start = 0;
  std::vector<int64_t> block_starts;  // one per file, then the tail start
  std::vector<int64_t> slots;         // absolute offsets of the tail records, then the end
};

Layout InstallerLayout(const PackageSpec& recipe, const std::string& package) {
  Layout l;
  Box box;
  App& app = box.Start(package);
  l.settings_end = app.settings.settings_end;
  l.table_start = app.settings.file_table_position;
  std::vector<std::string> table = LoadTableLines(app.platform, *app.package, app.settings.file_table_position);
  l.data_start = app.package->Position();
  int64_t at = l.data_start;
  for (const std::string& line : table) {
    l.block_starts.push_back(at);
    at += ParseFileEntry(line).block_length;
  }
  l.block_starts.push_back(at);
  for (int64_t offset : SlotOffsets(recipe.tail)) l.slots.push_back(at + offset);
  EXPECT_EQ(l.slots.back(), static_cast<int64_t>(package.size()));
  EXPECT_EQ(table.size(), recipe.files.size());
  return l;
}

// Every offset from the payload on, or, for a big image, a stride through it
// plus every offset within a few bytes of a region's boundary and, around
// each block's start, the cuts in its length field and zlib header.
std::vector<int64_t> CutsFor(int64_t size, const std::vector<int64_t>& regions,
                             const std::vector<int64_t>& blocks, int64_t budget) {
  std::set<int64_t> cuts;
  int64_t span = size - kPayloadOffset;
  int64_t stride = span <= budget ? 1 : (span + budget - 1) / budget;
  for (int64_t c = kPayloadOffset; c < size; c += stride) cuts.insert(c);
  for (int64_t b : regions)
    for (int64_t c = b - 7; c <= b + 7; ++c) cuts.insert(c);
  // With many blocks, those at both ends stand for the rest.
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks.size() > 12 && i >= 6 && i + 6 < blocks.size()) continue;
    for (int64_t d : {-1, 0, 1, 4, 5, 6}) cuts.insert(blocks[i] + d);
  }
  std::vector<int64_t> out;
  for (int64_t c : cuts)
    if (c >= kPayloadOffset && c < size) out.push_back(c);
  return out;
}

// ---------------------------------------------------------------------------
// Installers.

Outcome Install(Box& box, const std::string& package) {
  App& app = box.Start(package);
  SimSnapshot before = box.sim().Snapshot();
  Outcome o;
  o.startup_log = box.ui().LogText();
  box.ui().SetText(Control::kFolderEdit, kFolder);
  app.OnClick(Control::kAcceptLabel);
  app.OnClick(Control::kSetupButton);
  o.log = Lines(box.ui().LogWritten());
  o.title = box.Title();
  o.changes = Changes(DiffSnapshots(before, box.sim().Snapshot()));
  o.shell = box.sim().shell().Report();
  o.ended = app.Ended();
  o.code = o.ended ? box.sim().process().ExitCode() : app.platform.process.outcome;
  return o;
}

struct InstallerCase {
  const char* name;
  PackageSpec recipe;
  int64_t budget;
};

std::string CaseName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"EveryRecord", "Licence", "ManyFiles"};
  return kNames[info.param];
}

class InstallerCuts : public ::testing::TestWithParam<int> {};

InstallerCase InstallerCaseAt(int i) {
  switch (i) {
    case 0: return {"every record", testing::EveryRecordRecipe(), kCutBudget};
    case 1: return {"licence", LicenceSpec(), kCutBudget};
    default: return {"many files", ManyFilesSpec(), kManyFilesBudget};
  }
}

TEST_P(InstallerCuts, EveryCutInstallsWhatIsThereAndViewsIt) {
  InstallerCase c = InstallerCaseAt(GetParam());
  SCOPED_TRACE(c.name);
  const std::string package = testing::MakePackage(c.recipe);
  const Layout l = InstallerLayout(c.recipe, package);
  const int files = static_cast<int>(c.recipe.files.size());
  const int64_t tail_start = l.block_starts.back();

  // References: the same package with the tail records from k on absent.
  std::vector<Outcome> reference(kSlots + 1);
  for (int k = 0; k <= kSlots; ++k) {
    PackageSpec s = c.recipe;
    s.tail = KeepSlots(c.recipe.tail, k);
    Box box;
    reference[k] = Install(box, testing::MakePackage(s));
    ASSERT_FALSE(reference[k].ended) << k;
    ASSERT_EQ(std::count(reference[k].log.begin(), reference[k].log.end(), kEndedEarly), 0) << k;
  }
  // The whole tail's effects outside the files, for cuts before the tail.
  std::set<std::string> no_tail_registry;
  for (const std::string& line : reference[0].changes)
    if (line.find(" key ") != std::string::npos || line.find(" value ") != std::string::npos)
      no_tail_registry.insert(line);

  std::vector<int64_t> regions = {l.settings_end, l.table_start, l.data_start};
  regions.insert(regions.end(), l.slots.begin(), l.slots.end());
  std::vector<int64_t> blocks = {l.table_start + 4};
  blocks.insert(blocks.end(), l.block_starts.begin(), l.block_starts.end());
  std::vector<int64_t> cuts = CutsFor(static_cast<int64_t>(package.size()), regions, blocks, c.budget);
  std::string builtin_text;  // shown when no licence flag could be read
  {
    Box box;
    box.Start(package.substr(0, static_cast<size_t>(kPayloadOffset)));
    builtin_text = box.ui().LogText();
  }
  const std::string& licence_shown = reference[kSlots].startup_log;
  int tried = 0;
  for (int64_t cut : cuts) {
    SCOPED_TRACE("cut at " + DecimalText(cut));
    const std::string part = package.substr(0, static_cast<size_t>(cut));
    Box box;
    Outcome o = Install(box, part);
    ++tried;

    // Never code 0; cut in the settings or the file table, nothing of it at
    // all, and a fatal report; past them, the last line says why.
    EXPECT_NE(o.code, kExitOk);
    if (cut < l.data_start) {
      EXPECT_TRUE(o.ended);
      EXPECT_EQ(o.code, kExitFatal);
      EXPECT_EQ(o.changes, std::set<std::string>());
      ASSERT_EQ(box.ui().MessageBoxes().size(), 1u);
      EXPECT_EQ(box.ui().MessageBoxes()[0].text, kEndedEarly);
    } else if (!o.ended) {
      ASSERT_FALSE(o.log.empty());
      EXPECT_EQ(o.log.back(), kEndedEarly);
      EXPECT_EQ(o.code, kExitStepFailed);
    }

    // The licence: all of it, the lines decoded so far (the last one closed
    // by CR LF), or the built-in text while its flag is not there.
    if (o.startup_log != builtin_text) {
      std::string shown = o.startup_log;
      ASSERT_TRUE(EndsWithText(shown, "\r\n") || shown.empty());
      if (!shown.empty()) shown.resize(shown.size() - 2);
      EXPECT_TRUE(IsPrefix(shown, licence_shown)) << shown.size();
    }
    if (cut >= l.settings_end) EXPECT_EQ(o.startup_log, licence_shown);

    // The log claims only what happened: a new file is followed by exactly
    // one verdict, and "correctly" means the bytes are the packaged ones.
    const std::vector<std::string>& log = o.log;
    std::set<std::string> claimed_correct;
    for (size_t i = 0; i < log.size(); ++i) {
      if (!EndsWithText(log[i], " is new created")) continue;
      std::string target = log[i].substr(0, log[i].size() - 15);
      ASSERT_LT(i + 1, log.size()) << target;
      const std::string& verdict = log[i + 1];
      if (verdict == target + " extracted,crc is correctly") {
        claimed_correct.insert(target);
      } else {
        EXPECT_TRUE(verdict == target + " extracted,but crc not correctly" || verdict == target + " failed")
            << verdict;
      }
    }

    // Files: complete up to the cut, a prefix where the cut falls, empty after.
    int listed = 0;
    for (const std::string& line : log)
      if (line.rfind("total ", 0) == 0) listed = static_cast<int>(ParseSignedDecimal(line.substr(6)));
    if (cut < l.data_start) {
      EXPECT_LE(listed, files);
    } else {
      EXPECT_EQ(listed, files);
    }
    bool short_block = false;
    for (int k = 0; k < files; ++k) {
      const PackageFile& f = c.recipe.files[static_cast<size_t>(k)];
      const std::string target = kFolder + f.relative_path;
      std::string got = box.Contents(target);
      if (claimed_correct.count(target)) EXPECT_EQ(got, f.data) << target;
      if (got == "<missing>") {
        EXPECT_LT(cut, l.data_start) << target << ": listed but not written";
        continue;
      }
      EXPECT_TRUE(IsPrefix(got, f.data)) << target;
      const int64_t start = l.block_starts[k], end = l.block_starts[k + 1];
      if (cut >= end) {
        EXPECT_EQ(got, f.data) << target;
        EXPECT_TRUE(claimed_correct.count(target)) << target;
      } else if (cut <= start) {
        EXPECT_EQ(got, "") << target;
      } else if (got.size() < f.data.size() && cut >= start + 6) {
        short_block = true;  // its length and zlib header were there
      }
    }
    if (cut >= l.data_start) {
      for (const std::string& line : o.changes)
        if (line.find(" file ") != std::string::npos && line.find(kFolder) != std::string::npos) {
          bool known = false;
          for (const PackageFile& f : c.recipe.files)
            known = known || line.find(kFolder + f.relative_path + " (") != std::string::npos;
          EXPECT_TRUE(known) << line;
        }
    }

    // The title reports a block cut short, and only then.
    if (short_block) EXPECT_EQ(o.title, kDecompressError);
    if (cut >= l.slots[1]) EXPECT_EQ(o.title, c.recipe.title);  // past the last block

    // Tail records: absent from the first flag that is gone.
    for (int k = 0; k <= kSlots; ++k) {
      if (cut != l.slots[static_cast<size_t>(k)]) continue;
      EXPECT_FALSE(o.ended);
      std::vector<std::string> expected = reference[k].log;
      expected.push_back(kEndedEarly);
      EXPECT_EQ(o.log, expected) << "cut between records, at record " << k;
      EXPECT_EQ(o.changes, reference[k].changes);
      EXPECT_EQ(o.shell, reference[k].shell);
    }
    if (cut >= tail_start) {
      // Inside a record: everything before it happened as in the reference.
      int k = 0;
      while (k < kSlots && l.slots[static_cast<size_t>(k + 1)] <= cut) ++k;
      for (const std::string& line : reference[k].changes) EXPECT_TRUE(o.changes.count(line)) << line;
      // A partly read string may name a folder that cannot be made.
      if (o.ended) EXPECT_FALSE(box.ui().MessageBoxes().empty());
    } else if (cut >= l.data_start) {
      EXPECT_FALSE(o.ended);
      EXPECT_EQ(box.ui().GetText(Control::kSetupButton), "exit");
      std::set<std::string> registry;
      for (const std::string& line : o.changes)
        if (line.find(" key ") != std::string::npos || line.find(" value ") != std::string::npos)
          registry.insert(line);
      if (cut >= l.settings_end) EXPECT_EQ(registry, no_tail_registry);
    }
    if (cut < l.settings_end) {
      EXPECT_EQ(listed, 0);
    }

    // The viewer, in a new process of the same cut package, shows every
    // listed file: whole when its block is there, a prefix otherwise.
    App& viewer = box.Start(part);
    viewer.OnClick(Control::kViewButton);
    SimUi& ui = box.ui();
    ASSERT_EQ(ui.ListCount(), viewer.file_table.count);
    for (int i = 0; i < ui.ListCount(); ++i) {
      ui.ListSelect(i);
      std::string name = ui.ListText();
      viewer.OnListChange();
      ASSERT_FALSE(viewer.Ended());
      EXPECT_FALSE(viewer.busy);
      for (int k = 0; k < files; ++k) {
        const PackageFile& f = c.recipe.files[static_cast<size_t>(k)];
        if (f.relative_path != name) continue;
        std::string shown = ui.LogText();
        EXPECT_TRUE(IsPrefix(shown, f.data)) << name;
        if (cut >= l.block_starts[k + 1]) EXPECT_EQ(shown, f.data) << name;
        if (shown.size() < f.data.size() && cut >= l.block_starts[k] + 6)
          EXPECT_EQ(box.Title(), kDecompressError) << name;
      }
    }
    if (::testing::Test::HasFailure()) break;  // one cut's story is enough
  }
  RecordProperty("cuts", tried);
  std::printf("[          ] %s: %d cuts of %d payload bytes\n", c.name, tried,
              static_cast<int>(package.size() - kPayloadOffset));
}

INSTANTIATE_TEST_SUITE_P(Packages, InstallerCuts, ::testing::Values(0, 1, 2),
                         CaseName);

// ---------------------------------------------------------------------------
// Uninstallers.

// The machine as an install of `recipe` into kFolder leaves it, plus what the
// user changed and added since.
void InstallForUninstall(Box& box, const PackageSpec& recipe) {
  App& app = box.Start(testing::MakePackage(recipe));
  box.ui().SetText(Control::kFolderEdit, kFolder);
  app.OnClick(Control::kAcceptLabel);
  app.OnClick(Control::kSetupButton);
  ASSERT_FALSE(app.Ended());
  box.Stop();
  SimFiles& files = box.sim().files();
  ASSERT_TRUE(files.DeleteFile("C:\\setup.exe"));  // less to copy for every cut
  files.PutFile(kFolder + "user.txt", "the user's own");
  files.PutFile(kFolder + "settings.ini", "written by the app");
  files.PutFile("C:\\WINDOWS\\acme.ini", "ini");
  files.PutFile("C:\\WINDOWS\\system32\\acme.ocx", "ocx");
  // Edited in place: same size, other bytes.
  const std::string edited = kFolder + recipe.files[0].relative_path;
  std::string data = box.Contents(edited);
  ASSERT_FALSE(data.empty());
  data[0] = static_cast<char>(data[0] ^ 1);
  files.PutFile(edited, data);
}

Outcome Uninstall(Box& installed, const std::string& image) {
  Box box(installed);
  App& app = box.Start(image, {"/u"}, kUninstaller);
  EXPECT_TRUE(app.uninstaller_mode);
  SimSnapshot before = box.sim().Snapshot();
  app.OnClick(Control::kUninstallButton);
  Outcome o;
  o.log = Lines(box.ui().LogWritten());
  o.title = box.Title();
  o.changes = Changes(DiffSnapshots(before, box.sim().Snapshot()));
  o.shell = box.sim().shell().Report();
  o.ended = app.Ended();
  return o;
}

class UninstallerCuts : public ::testing::TestWithParam<int> {};

TEST_P(UninstallerCuts, EveryCutDeletesOnlyWhatItFullyListsAndUnchanged) {
  InstallerCase c = InstallerCaseAt(GetParam());
  SCOPED_TRACE(c.name);
  std::string image, error;
  ASSERT_TRUE(WriteUninstallerImage(c.recipe, testing::FakeStub(), &image, &error)) << error;
  Box installed;
  InstallForUninstall(installed, c.recipe);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // Where the parts lie: the settings end, the list, the tail from autorun on.
  int64_t settings_end;
  {
    Box box;
    settings_end = box.Start(image, {}, kUninstaller).settings.settings_end;
  }
  const int64_t list_start = settings_end + 4;
  uint32_t list_length = 0;
  for (int i = 0; i < 4; ++i)
    list_length |= static_cast<uint32_t>(static_cast<unsigned char>(image[static_cast<size_t>(settings_end + i)])) << (8 * i);
  const std::string list = image.substr(static_cast<size_t>(list_start), list_length);
  const int64_t tail_start = list_start + list_length;
  std::vector<int64_t> slot_offsets = SlotOffsets(c.recipe.tail);
  std::vector<int64_t> slots;
  for (int k = kAutorunSlot; k <= kSlots; ++k) slots.push_back(tail_start + slot_offsets[k] - slot_offsets[kAutorunSlot]);
  ASSERT_EQ(slots.back(), static_cast<int64_t>(image.size()));

  // An entry can be matched once its path, size and all 8 CRC characters are in.
  struct Listed {
    std::string path;
    int64_t decisive;  // the cut from which the entry is whole enough
    bool unchanged;
  };
  std::vector<Listed> listed;
  for (size_t k = 0, at = 0; k < c.recipe.files.size(); ++k) {
    const PackageFile& f = c.recipe.files[k];
    std::string head = f.relative_path + "|" + DecimalText(static_cast<int64_t>(f.data.size())) + "|";
    ASSERT_EQ(list.compare(at, head.size(), head), 0) << k;
    listed.push_back({f.relative_path, list_start + static_cast<int64_t>(at + head.size() + 8), k != 0});
    at = list.find("\r\n", at) + 2;
  }

  std::vector<Outcome> reference(kSlots + 1);
  for (int k = kAutorunSlot; k <= kSlots; ++k) {
    PackageSpec s = c.recipe;
    s.tail = KeepSlots(c.recipe.tail, k);
    std::string ref_image;
    ASSERT_TRUE(WriteUninstallerImage(s, testing::FakeStub(), &ref_image, &error)) << error;
    reference[k] = Uninstall(installed, ref_image);
    ASSERT_FALSE(reference[k].ended) << k;
  }

  std::vector<int64_t> regions = {settings_end, list_start, tail_start};
  regions.insert(regions.end(), slots.begin(), slots.end());
  std::vector<int64_t> decisive;
  for (const Listed& e : listed) decisive.push_back(e.decisive - 1);  // the cuts just before and at it
  int tried = 0;
  for (int64_t cut : CutsFor(static_cast<int64_t>(image.size()), regions, decisive, c.budget)) {
    SCOPED_TRACE("cut at " + DecimalText(cut));
    Outcome o = Uninstall(installed, image.substr(0, static_cast<size_t>(cut)));
    ++tried;
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(o.title, "finish uninstall");

    // Files: a listed one goes when its entry is whole and it is unchanged;
    // nothing else of the install folder ever goes.
    std::set<std::string> deleted;
    for (const std::string& line : o.changes)
      if (line.rfind("- file " + kFolder, 0) == 0) deleted.insert(line.substr(7, line.rfind(" (") - 7));
    size_t expected_deleted = 0;
    for (const Listed& e : listed) {
      bool goes = e.unchanged && cut >= e.decisive;
      expected_deleted += goes;
      EXPECT_EQ(deleted.count(kFolder + e.path), goes ? 1u : 0u) << e.path;
    }
    // The one other file there that may go is the one a file-removal record names.
    const std::string extra = kFolder + "settings.ini";
    bool extra_named = c.recipe.tail.file_removals[0].present && cut >= slots[13 - kAutorunSlot];
    EXPECT_EQ(deleted.count(extra), extra_named ? 1u : 0u);
    EXPECT_EQ(deleted.size(), expected_deleted + deleted.count(extra));

    // The per-file lines are left out when more than 100 entries arrived.
    size_t arrived = 0;
    if (cut >= list_start) {
      std::string received = list.substr(0, static_cast<size_t>(std::min<int64_t>(cut - list_start, list_length)));
      for (size_t at = 0; at < received.size(); ++arrived) {
        size_t cr = received.find('\r', at);
        at = cr == std::string::npos ? received.size() : cr + (cr + 1 < received.size() && received[cr + 1] == '\n' ? 2 : 1);
      }
    }
    bool notice = std::find(o.log.begin(), o.log.end(), " file is so much,not adding the filedelete logs") != o.log.end();
    EXPECT_EQ(notice, arrived > 100) << arrived;
    size_t deleted_lines = 0;
    for (const std::string& line : o.log) deleted_lines += EndsWithText(line, " crc same ,deleted");
    EXPECT_EQ(deleted_lines, arrived > 100 ? 0 : expected_deleted);

    // Tail records: a cut between two acts like the later ones stored absent.
    for (int k = kAutorunSlot; k <= kSlots; ++k) {
      if (cut != slots[static_cast<size_t>(k - kAutorunSlot)]) continue;
      EXPECT_EQ(o.log, reference[k].log) << "cut between records, at record " << k;
      EXPECT_EQ(o.changes, reference[k].changes);
      EXPECT_EQ(o.shell, reference[k].shell);
    }
    if (cut >= tail_start) {
      int k = kAutorunSlot;
      while (k < kSlots && slots[static_cast<size_t>(k + 1 - kAutorunSlot)] <= cut) ++k;
      for (const std::string& line : reference[k].changes) EXPECT_TRUE(o.changes.count(line)) << line;
    } else {
      // No record at all: only files, folders and the uninstall key go.
      for (const std::string& line : o.changes) {
        bool allowed = line.rfind("- file " + kFolder, 0) == 0 || line.rfind("- folder " + kFolder, 0) == 0 ||
                       LowerAscii(line).find("currentversion\\uninstall\\") != std::string::npos;
        EXPECT_TRUE(allowed) << line;
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
  RecordProperty("cuts", tried);
  std::printf("[          ] %s uninstaller: %d cuts of %d payload bytes\n", c.name, tried,
              static_cast<int>(image.size() - kPayloadOffset));
}

INSTANTIATE_TEST_SUITE_P(Packages, UninstallerCuts, ::testing::Values(0, 1, 2),
                         CaseName);

}  // namespace
}  // namespace tessel
