// The package viewer on the simulated machine: the View command, choosing,
// stepping and showing files, the log menu commands and the extraction of the
// file on display.
#include <algorithm>
#include <string>
#include <vector>

#include "hostile_names.h"
#include "package/layout.h"
#include "platform/sim/sim_report.h"
#include "test_support.h"
#include "viewer/commands.h"

namespace tessel {
namespace {

using testing::Machine;
using testing::MakePackage;

// Also the main window's caption while the viewer has nothing to report. Tests compare against it
// to show that no message was put there, and set it again before provoking a second message.
constexpr const char* kTitle = "Acme Viewer";
// The exact text View leaves in an otherwise empty log, spacing and CR LF included. Tests that
// expect no display to have happened check that the log still equals this.
constexpr const char* kHeading = "view logs by tessel installer -15.0 22/12/2026 13:30:00\r\n"
                                 "right click me ,show a menu,can set font,and more function...\r\n";

using testing::File;

// A file whose stored block is `data`'s block padded with zero bytes to
// exactly `length` bytes; the decoder takes only what the block announces.
PackageFile PaddedFile(const std::string& path, const std::string& data, size_t length) {
  // File supplies the size and checksum of `data`. Replacing the block afterwards changes only the
  // stored bytes and the block length written in the file table line.
  PackageFile f = File(path, data);
  std::string block = EncodeBlock(data);
  // The block must not be longer than `length` already, as resize would then cut the compressed
  // stream instead of padding it.
  block.resize(length, '\0');
  f.block = block;
  return f;
}

std::string Package(std::vector<PackageFile> files) {
  PackageSpec recipe;
  recipe.integrity_flag = 0;
  recipe.title = kTitle;
  recipe.files = std::move(files);
  return MakePackage(recipe);
}

// Fixture for tests that open one package on one simulated machine. GoogleTest builds a new
// fixture for each test, so list, log, title and injected faults start fresh. Tests that loop over
// cases needing a clean state create a local Machine inside the loop and leave the helpers here
// alone, since these act on the fixture's own machine.
class Viewer : public ::testing::Test {
 protected:
  // Starts the package and presses View.
  App& View(std::vector<PackageFile> files) {
    App& app = m_.Start(Package(std::move(files)));
    app.OnClick(Control::kViewButton);
    return app;
  }
  SimUi& ui() { return m_.sim().ui(); }
  SimFiles& files() { return m_.sim().files(); }
  // Returned by reference because Choose compares iterators taken from separate calls, which is
  // valid only within one and the same vector.
  const std::vector<std::string>& List() { return ui().ListItems(); }
  // The user picks a name in the file list box.
  void Choose(const std::string& name) {
    // Finds the first match, so for a name listed twice the upper of the two rows is selected.
    auto at = std::find(List().begin(), List().end(), name);
    // A failed ASSERT returns from Choose only. The calling test runs on, with the selection
    // unchanged.
    ASSERT_NE(at, List().end()) << name;
    // ListSelect just moves the selection. The app learns of it through the OnListChange call that
    // follows, which is what starts the display.
    ui().ListSelect(static_cast<int>(at - List().begin()));
    m_.app().OnListChange();
  }
  std::string Title() { return ui().GetText(Control::kMainWindow); }
  std::string Log() { return ui().LogText(); }
  // A missing file is a non-fatal failure and yields an empty string, so the caller's own
  // comparison still runs and reports too.
  std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(files().GetFile(path, &bytes)) << path;
    return bytes;
  }
  // nth 2 on kRead: the first read of a walk is the file table's own.
  void FailNext(SimOp op, bool persistent, SimError error = SimError::kAccessDenied, int nth = 1) {
    // Arms a fault for the nth operation of kind `op` from now on. A fault that is not persistent
    // is spent after one failure, so a retry gets through; a persistent one makes the retry fail
    // as well. Arm it directly before the action under test, or earlier operations use up the
    // count.
    SimFault fault;
    fault.op = op;
    fault.nth = nth;
    fault.persistent = persistent;
    fault.error = error;
    m_.sim().faults().Inject(fault);
  }

  Machine m_;
};

TEST_F(Viewer, ViewListsTheFilesAndSwitchesToTheViewLayout) {
  // Shown beforehand so that the check further down proves View hides the bar, and not merely that
  // it was never visible.
  ui().SetVisible(Control::kProgressBar, true);
  App& app = View({File("zeta.txt", "Z"), File("docs\\beta.txt", "B"), File("Alpha.txt", "A")});
  EXPECT_EQ(Log(), kHeading);
  EXPECT_EQ(List(), (std::vector<std::string>{"Alpha.txt", "docs\\beta.txt", "zeta.txt"}));
  // View selects nothing, which is why the log holds the heading and not the first file.
  EXPECT_EQ(ui().ListIndex(), -1);
  EXPECT_EQ(app.file_table.count, 3);
  EXPECT_FALSE(ui().IsVisible(Control::kProgressBar));
  EXPECT_FALSE(ui().IsVisible(Control::kSetupPanel));
  EXPECT_FALSE(ui().IsVisible(Control::kInfoLabel));
  EXPECT_TRUE(ui().IsVisible(Control::kViewerBar));
  EXPECT_TRUE(ui().Maximized());
  EXPECT_EQ(Title(), kTitle);
}

TEST_F(Viewer, StartSwitchOpensTheViewer) {
  // The same end state as pressing View, reached from the command line without any click.
  m_.Start(Package({File("a.txt", "A")}), {"/v"});
  EXPECT_EQ(Log(), kHeading);
  EXPECT_EQ(List(), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(ui().IsVisible(Control::kViewerBar));
}

// The list is alphabetical; blocks are found in table order by the name.
TEST_F(Viewer, ChoosingANameShowsThatEntryWhateverItsListPosition) {
  // Table order is zeta, mid, Alpha, while the list shows Alpha, mid, zeta. Alpha.txt is therefore
  // row 0 but table entry 2; using the row as a table index would show zeta.txt's text.
  View({File("zeta.txt", "last letter, first block"), File("mid.txt", "middle"),
        File("Alpha.txt", "first letter, last block")});
  Choose("Alpha.txt");
  EXPECT_EQ(Log(), "first letter, last block");
  Choose("zeta.txt");
  EXPECT_EQ(Log(), "last letter, first block");
  Choose("mid.txt");
  EXPECT_EQ(Log(), "middle");
}

TEST_F(Viewer, PreviousAndNextWrapAround) {
  struct Case {
    // Row in the sorted list a.txt, b.txt, c.txt, so 0 is "A" and 2 is "C". From 2, next wraps to
    // 0; from 0, previous wraps to 2. With nothing selected, next goes to the first row and
    // previous to the last.
    int selected;  // -1: nothing
    bool next;
    const char* shown;
  } cases[] = {
      {-1, true, "A"}, {-1, false, "C"}, {2, true, "A"}, {0, false, "C"}, {0, true, "B"}, {2, false, "B"},
  };
  for (const Case& c : cases) {
    // A new machine for each case, so neither the selection nor the log of the case before can
    // produce the expected text.
    Machine m;
    App& app = m.Start(Package({File("c.txt", "C"), File("a.txt", "A"), File("b.txt", "B")}));
    app.OnClick(Control::kViewButton);
    // No OnListChange here: the log still holds the heading, so the text checked below can only
    // come from the button.
    m.sim().ui().ListSelect(c.selected);
    app.OnClick(c.next ? Control::kNextButton : Control::kPreviousButton);
    EXPECT_EQ(m.ui().LogText(), c.shown) << c.selected << (c.next ? " next" : " previous");
  }
  // The log menu items do the same.
  App& app = View({File("c.txt", "C"), File("a.txt", "A")});
  // Nothing is selected after View, so the first step lands on row 0, the second on row 1, and
  // Previous returns to row 0.
  app.OnCommand(Command::kNext);
  EXPECT_EQ(Log(), "A");
  app.OnCommand(Command::kNext);
  EXPECT_EQ(Log(), "C");
  app.OnCommand(Command::kPrevious);
  EXPECT_EQ(Log(), "A");
}

TEST_F(Viewer, EmptyTableListsNothingAndNavigationDoesNothing) {
  App& app = View({});
  EXPECT_TRUE(List().empty());
  EXPECT_TRUE(ui().IsVisible(Control::kViewerBar));
  // A marker for the check at the end: had Extract asked for a folder, it would have used up this
  // answer.
  ui().QueueBrowse("C:\\out");
  SimSnapshot before = m_.sim().Snapshot();
  app.OnClick(Control::kNextButton);
  app.OnClick(Control::kPreviousButton);
  app.OnCommand(Command::kNext);
  app.OnCommand(Command::kPrevious);
  // A change notice can arrive with no row selected and must leave everything as it is.
  app.OnListChange();
  app.OnCommand(Command::kExtract);
  EXPECT_EQ(Log(), kHeading);
  EXPECT_EQ(Title(), kTitle);
  EXPECT_EQ(ui().ListIndex(), -1);
  // DiffSnapshots gives an empty text when nothing differs between the two states.
  EXPECT_EQ(DiffSnapshots(before, m_.sim().Snapshot()), "");
  // The extract command never opened the folder dialog: the queued browse is
  // still the next answer.
  EXPECT_EQ(ui().BrowseFolder(), "C:\\out");
}

TEST_F(Viewer, BlocksUpToTheLimitAreShown) {
  // The limit applies to the stored block and is inclusive. Both texts unpack to a few bytes, yet
  // the one whose block is padded to limit + 1 is refused.
  const size_t limit = kViewerLimit;
  App& app = View({PaddedFile("edge.txt", "at the limit", limit), PaddedFile("over.txt", "one more", limit + 1),
                   File("after.txt", "after both")});
  (void)app;
  Choose("edge.txt");
  EXPECT_EQ(Log(), "at the limit");
  EXPECT_EQ(Title(), kTitle);
  Choose("over.txt");
  // A refusal is reported in the title only; the log keeps the file shown before.
  EXPECT_EQ(Title(), "stream is big,skip read");
  EXPECT_EQ(Log(), "at the limit");
  // The skipped block still counts towards the next one's place.
  Choose("after.txt");
  EXPECT_EQ(Log(), "after both");
}

// A damaged line with a negative block length takes nothing from the data
// area, as in the install run, so the blocks after it are still found.
TEST_F(Viewer, NegativeBlockLengthCountsAsNothing) {
  PackageFile damaged;
  // The eight characters after the second bar are the checksum and the rest is the block length,
  // so this line reads as size 0, checksum 00000000, length -5. An entry_line is stored as given.
  damaged.entry_line = "neg.txt|0|00000000-5";
  // No bytes are stored for this entry, so b.txt's block starts right where a.txt's ends. Adding
  // the -5 to the running position would put the start five bytes too early, inside a.txt's block.
  damaged.block = "";
  View({File("a.txt", "first"), damaged, File("b.txt", "after the damaged line")});
  Choose("b.txt");
  EXPECT_EQ(Log(), "after the damaged line");
  Choose("neg.txt");
  // Choosing the damaged entry itself empties the log and raises no message.
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Title(), kTitle);
}

TEST_F(Viewer, AutoChoosesTheConvertMethodFromTheExtension) {
  // Holds a tag and an entity so that each method leaves a different text: None keeps the page as
  // it is, One turns the tags into CR but keeps "&amp;", and Second also turns the entity into
  // "&".
  const std::string page = "<b>bold</b>&amp;";
  // The names pin down how the extension is taken: letter case is ignored, only the last extension
  // counts ("a.htm.txt" is plain), a dot in a folder name does not count ("site.htm\\index"), and
  // the whole extension must match ("a.htmx" is plain).
  struct Case {
    const char* name;
    ConvertMethod method;
  } cases[] = {
      {"page.HTM", ConvertMethod::kSecond}, {"a.html", ConvertMethod::kSecond},
      {"a.shtml", ConvertMethod::kSecond},  {"a.shtm", ConvertMethod::kSecond},
      {"a.Asp", ConvertMethod::kSecond},    {"a.cgi", ConvertMethod::kSecond},
      {"a.XML", ConvertMethod::kSecond},    {"readme", ConvertMethod::kNone},
      {"a.htm.txt", ConvertMethod::kNone},  {"site.htm\\index", ConvertMethod::kNone},
      {"a.htmx", ConvertMethod::kNone},
  };
  std::vector<PackageFile> packaged;
  for (const Case& c : cases) packaged.push_back(File(c.name, page));
  App& app = View(packaged);
  for (const Case& c : cases) {
    // Whatever was chosen before, Auto decides again for each file.
    app.OnCommand(Command::kMethodOne);
    Choose(c.name);
    // Auto stores its decision in the same field the method commands set, so the menu mark moves
    // along with it.
    EXPECT_EQ(app.choices.method, c.method) << c.name;
    EXPECT_EQ(Log(), c.method == ConvertMethod::kSecond ? "\rbold\r&" : page) << c.name;
    EXPECT_EQ(ui().CommandMark(Command::kMethodSecond), c.method == ConvertMethod::kSecond) << c.name;
    EXPECT_EQ(ui().CommandMark(Command::kMethodNone), c.method == ConvertMethod::kNone) << c.name;
    EXPECT_FALSE(ui().CommandMark(Command::kMethodOne)) << c.name;
  }
  // With Default the chosen method stays.
  app.OnCommand(Command::kSetDefault);
  // Auto would pick Second for page.HTM. The "&amp;" still present in the log below shows that One
  // was used.
  app.OnCommand(Command::kMethodOne);
  Choose("page.HTM");
  EXPECT_EQ(Log(), "\rbold\r&amp;");
  EXPECT_TRUE(ui().CommandMark(Command::kMethodOne));
}

// A name is all the list gives the viewer, so choosing it walks every entry of that name in table
// order. The last one stays on display.
TEST_F(Viewer, EntriesSharingANameAreShownInTurn) {
  View({File("dup.txt", "first copy"), File("other.txt", "other"), File("dup.txt", "second copy")});
  EXPECT_EQ(List(), (std::vector<std::string>{"dup.txt", "dup.txt", "other.txt"}));
  std::vector<std::string> seen;
  // The walk lets messages run between steps. Sampling the log there catches the first copy before
  // the second replaces it.
  ui().SetPumpCallback([&] { seen.push_back(ui().LogText()); });
  Choose("dup.txt");
  // The callback refers to the local `seen`, while the fixture's machine outlives this function,
  // so it has to be removed before the test ends.
  ui().SetPumpCallback(nullptr);
  EXPECT_EQ(Log(), "second copy");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "first copy"), seen.end());
}

TEST_F(Viewer, ViewReturnViewListsEachNameOnce) {
  App& app = View({File("b.txt", "B"), File("a.txt", "A")});
  Choose("b.txt");
  // Return empties the list. Without that, the second View would add the names again and list each
  // of them twice.
  app.OnCommand(Command::kReturn);
  EXPECT_TRUE(List().empty());
  EXPECT_FALSE(ui().Maximized());
  EXPECT_FALSE(ui().IsVisible(Control::kViewerBar));
  EXPECT_TRUE(ui().IsVisible(Control::kSetupPanel));
  EXPECT_FALSE(ui().IsVisible(Control::kInfoLabel));
  // Leaving the viewer does not clear the log; the last file shown stays readable in the installer
  // layout.
  EXPECT_EQ(Log(), "B");
  app.OnClick(Control::kViewButton);
  EXPECT_EQ(List(), (std::vector<std::string>{"a.txt", "b.txt"}));
  Choose("a.txt");
  EXPECT_EQ(Log(), "A");
}

TEST_F(Viewer, ReturnInTheInstallerLayoutOnlyRestoresTheWindow) {
  // The package is started but View is never pressed, so Return has no viewer layout to undo. The
  // info label therefore stays visible here, whereas it stays hidden after a real visit to the
  // viewer.
  App& app = m_.Start(Package({File("a.txt", "A")}));
  std::string log = Log();
  ui().MaximizeMain();
  app.OnCommand(Command::kReturn);
  EXPECT_FALSE(ui().Maximized());
  EXPECT_TRUE(ui().IsVisible(Control::kSetupPanel));
  EXPECT_TRUE(ui().IsVisible(Control::kInfoLabel));
  EXPECT_FALSE(ui().IsVisible(Control::kViewerBar));
  EXPECT_EQ(Log(), log);
}

TEST_F(Viewer, UnreadableBlockReadsToTheEndOfThePackage) {
  App& app = View({File("a.txt", "first"), File("b.txt", "second"), File("c.txt", "third")});
  (void)app;
  // Once: the retry from the block's start to the package's end succeeds,
  // and the block's own length bounds what it shows.
  FailNext(SimOp::kRead, false, SimError::kAccessDenied, 2);
  Choose("b.txt");
  // The longer retry also reads c.txt's block, yet only b.txt's text appears.
  EXPECT_EQ(Log(), "second");
  // The title reports the failed read even though the retry recovered the text.
  EXPECT_EQ(Title(), "stream is bad");
  // For good: nothing can be read, the log view is emptied.
  ui().SetText(Control::kMainWindow, kTitle);
  // Persistent, so both the block read and the retry that runs to the package's end fail.
  FailNext(SimOp::kRead, true, SimError::kAccessDenied, 2);
  Choose("c.txt");
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Title(), "stream is bad");
}

// A pick made while an entry is still being shown (the walk lets messages
// run) is shown once that display is over: the view ends on the entry the
// list names, not on the one picked before.
TEST_F(Viewer, APickDuringADisplayIsShownAfterIt) {
  // Large enough that messages are pumped while it is being shown, which gives the callback its
  // chance to make the second pick.
  std::string exe = testing::SampleBytes(300000, 5);
  exe[0] = 'M', exe[1] = 'Z', exe[2] = '\0';
  App& app = View({File("node.exe", exe), File("readme.txt", "read me\r\n")});
  bool picked = false;
  ui().SetPumpCallback([&] {
    // The flag is set before Choose, since anything that pumps messages inside it would enter this
    // callback again.
    if (picked) return;
    picked = true;
    Choose("readme.txt");
  });
  Choose("node.exe");
  ui().SetPumpCallback(nullptr);
  ASSERT_TRUE(picked);
  EXPECT_EQ(ui().ListText(), "readme.txt");
  // Compared inside EXPECT_TRUE so that a failure prints a size and not some 300,000 bytes of file
  // content.
  EXPECT_TRUE(Log() == "read me\r\n") << Log().size() << " bytes shown";
  // While `busy` is set, further commands are ignored, so it has to be cleared once the postponed
  // pick has been shown too.
  EXPECT_FALSE(app.busy);
}

TEST_F(Viewer, CommandsArrivingDuringADisplayAreIgnored) {
  App& app = View({File("a.txt", "A"), File("b.txt", std::string(200000, 'b'))});
  // The answer and the folder are ready, so an Extract that was not ignored would succeed and
  // leave b.txt in C:\out. The missing file below is then real evidence.
  ui().QueueBrowse("C:\\out");
  files().PutFolder("C:\\out");
  bool acted = false;
  ui().SetPumpCallback([&] {
    if (acted) return;
    acted = true;
    app.OnCommand(Command::kFontMax);
    app.OnCommand(Command::kMethodSecond);
    app.OnCommand(Command::kExtract);
    app.OnCommand(Command::kReturn);
    app.OnClick(Control::kNextButton);
    app.OnClick(Control::kViewButton);
    // The selection is still b.txt, so this notice asks for nothing new and the same file stays on
    // display.
    app.OnListChange();
  });
  Choose("b.txt");
  ui().SetPumpCallback(nullptr);
  EXPECT_TRUE(acted);
  EXPECT_EQ(Log(), std::string(200000, 'b'));
  // 0 means the font was never set; the FontMax command above would have made it 72.
  EXPECT_EQ(ui().LogFontHeight(), 0);
  EXPECT_EQ(app.choices.method, ConvertMethod::kNone);
  EXPECT_EQ(List().size(), 2u);
  EXPECT_EQ(ui().ListText(), "b.txt");
  EXPECT_TRUE(ui().IsVisible(Control::kViewerBar));
  EXPECT_FALSE(files().FileExists("C:\\out\\b.txt"));
  // Once the display is over the commands work again.
  app.OnCommand(Command::kFontMax);
  EXPECT_EQ(ui().LogFontHeight(), 72);
}

// ---- The log menu.

TEST(LogMenu, FontSizes) {
  struct Case {
    Command command;
    int size;
  } cases[] = {{Command::kFontMax, 72}, {Command::kFontBig, 44}, {Command::kFontNormal, 36},
               {Command::kFontSmall, 32}, {Command::kFontMin, 8}};
  Machine m;
  App& app = m.Start(Package({}));
  // One app runs through all the sizes, so each command has to replace both the height and the
  // width left by the one before.
  for (const Case& c : cases) {
    app.OnCommand(c.command);
    EXPECT_EQ(m.sim().ui().LogFontHeight(), c.size);
    EXPECT_EQ(m.sim().ui().LogFontWidth(), c.size);
  }
}

TEST(LogMenu, BackgroundColourStartsAtTheLastConfirmedColour) {
  Machine m;
  App& app = m.Start(Package({}));
  SimUi& ui = m.sim().ui();
  uint32_t original = ui.LogBackgroundColour();
  ui.QueueColour(false);  // closed without confirming
  app.OnCommand(Command::kBackgroundColour);
  EXPECT_EQ(ui.LogBackgroundColour(), original);
  ui.QueueColour(true, 0x0000FF);
  app.OnCommand(Command::kBackgroundColour);
  EXPECT_EQ(ui.LogBackgroundColour(), 0x0000FFu);
  // Cancelled again, this time after a confirmed choice: the view must keep 0x0000FF and not fall
  // back to the original colour.
  ui.QueueColour(false);
  app.OnCommand(Command::kBackgroundColour);
  EXPECT_EQ(ui.LogBackgroundColour(), 0x0000FFu);
  // Start colours of the three dialogs. The first starts at 0; it was cancelled, so the second
  // starts at 0 again; the second was confirmed with 0x0000FF, so the third starts there.
  EXPECT_EQ(ui.ColourDialogStarts(), (std::vector<uint32_t>{0, 0, 0x0000FF}));
}

TEST(LogMenu, CopyAllPutsTheWholeLogOnTheClipboard) {
  Machine m;
  App& app = m.Start(Package({}));
  SimUi& ui = m.sim().ui();
  ui.LogClear();
  // The two bytes above 0x7F must reach the clipboard unchanged, as must the CR LF pairs.
  ui.LogAppend("line one\r\nline two \xb0\xa1\r\n");
  app.OnCommand(Command::kCopyAll);
  EXPECT_EQ(ui.Clipboard(), "line one\r\nline two \xb0\xa1\r\n");
  ui.LogClear();
  // An empty log replaces the clipboard's content; the text copied before must not linger.
  app.OnCommand(Command::kCopyAll);
  EXPECT_EQ(ui.Clipboard(), "");
}

TEST(LogMenu, RadioChoicesMoveTheirGroupsMark) {
  struct Case {
    // `first` and `last` bound the radio group that `command` belongs to. The loop below walks the
    // numbers between them, so the commands of a group must keep consecutive values.
    Command command, first, last;
  } cases[] = {
      {Command::kMethodOne, Command::kMethodNone, Command::kMethodSecond},
      {Command::kMethodSecond, Command::kMethodNone, Command::kMethodSecond},
      {Command::kMethodNone, Command::kMethodNone, Command::kMethodSecond},
      {Command::kSetDefault, Command::kSetAuto, Command::kSetDefault},
      {Command::kSetAuto, Command::kSetAuto, Command::kSetDefault},
      {Command::kLanguageGb, Command::kLanguageNone, Command::kLanguageBig5},
      {Command::kLanguageBig5, Command::kLanguageNone, Command::kLanguageBig5},
      {Command::kLanguageNone, Command::kLanguageNone, Command::kLanguageBig5},
  };
  Machine m;
  App& app = m.Start(Package({}));
  // The app is kept across the cases, so each choice has to clear the mark set by an earlier one
  // in its group.
  for (const Case& c : cases) {
    app.OnCommand(c.command);
    for (int i = static_cast<int>(c.first); i <= static_cast<int>(c.last); ++i)
      EXPECT_EQ(m.sim().ui().CommandMark(static_cast<Command>(i)), i == static_cast<int>(c.command))
          << static_cast<int>(c.command) << " mark " << i;
    // Each choice enum must be numbered in the order of its commands. kMethodNone, the first of
    // its group, gives offset 0 and so must match the method with value 0.
    int offset = static_cast<int>(c.command) - static_cast<int>(c.first);
    if (c.first == Command::kMethodNone) EXPECT_EQ(static_cast<int>(app.choices.method), offset);
    if (c.first == Command::kSetAuto) EXPECT_EQ(static_cast<int>(app.choices.set), offset);
    if (c.first == Command::kLanguageNone) EXPECT_EQ(static_cast<int>(app.choices.language), offset);
  }
}

TEST_F(Viewer, ChoicesApplyFromTheNextDisplay) {
  const std::string big5 = "\xa4\xa4\xb0\xea";   // 中國 in Big5
  // The same word in simplified characters, so the expected text differs from the Big5 input in
  // its characters and not only in its encoding.
  const std::string gbk = "\xd6\xd0\xb9\xfa";    // 中国 in GBK
  App& app = View({File("a.txt", big5), File("b.txt", big5)});
  // Under Auto, a .txt name would set the method back to None at each display; Default keeps the
  // One chosen next.
  app.OnCommand(Command::kSetDefault);
  app.OnCommand(Command::kMethodOne);
  Choose("a.txt");
  EXPECT_EQ(Log(), big5);
  app.OnCommand(Command::kLanguageGb);
  app.OnCommand(Command::kFontMin);
  // The language choice does not touch text already on display. It shows in b.txt, which holds the
  // same bytes.
  EXPECT_EQ(Log(), big5);
  Choose("b.txt");
  EXPECT_EQ(Log(), gbk);
  EXPECT_EQ(ui().LogFontHeight(), 8);
}

TEST(LogMenu, OpenLinkGoesThroughTheShell) {
  Machine m;
  App& app = m.Start(Package({}));
  app.OnLink("http://www.example.com/a?b=c");
  // ASSERT and not EXPECT, because the next line indexes the first element.
  ASSERT_EQ(m.sim().shell().Starts().size(), 1u);
  const SimStart& s = m.sim().shell().Starts()[0];
  EXPECT_FALSE(s.hidden_idle);
  EXPECT_EQ(s.verb, "open");
  EXPECT_EQ(s.file, "http://www.example.com/a?b=c");
  EXPECT_EQ(s.parameters, "");
  EXPECT_EQ(s.folder, "");
  EXPECT_EQ(s.show, kShowNormal);
}

// ---- Extracting the current file.

class Extract : public Viewer {
 protected:
  // Prepares the fixture's own machine only. Tests here that create a local Machine must set up
  // the folder or the target file themselves.
  void SetUp() override { files().PutFolder("C:\\out"); }
  void ExtractTo(const std::string& folder) {
    // The answer has to be queued first, as the command opens the folder dialog and finishes the
    // extraction before it returns.
    ui().QueueBrowse(folder);
    m_.app().OnCommand(Command::kExtract);
  }
};

TEST_F(Extract, WritesTheChosenFileIntoTheFolder) {
  // Both spellings must give C:\out\b.txt; a separator added blindly to the second would put two
  // backslashes in the path and in the question.
  for (const char* folder : {"C:\\out", "C:\\out\\"}) {
    Machine m;
    m.sim().files().PutFolder("C:\\out");
    App& app = m.Start(Package({File("a.txt", "first"), File("b.txt", "second")}));
    app.OnClick(Control::kViewButton);
    // Row 1 is b.txt. It is only selected and never displayed, which shows that Extract goes by
    // the list selection.
    m.sim().ui().ListSelect(1);
    m.sim().ui().QueueBrowse(folder);
    SimSnapshot before = m.sim().Snapshot();
    app.OnCommand(Command::kExtract);
    // The whole difference is compared, so a leftover temporary file would fail the test as well.
    // "second" is 6 bytes long.
    EXPECT_EQ(DiffSnapshots(before, m.sim().Snapshot()), "+ file C:\\out\\b.txt (6 bytes)\n") << folder;
    EXPECT_EQ(m.ui().GetText(Control::kMainWindow), "extract finish...");
    // Over the same file: the question names it with one backslash.
    m.sim().ui().QueueBrowse(folder);
    app.OnCommand(Command::kExtract);
    ASSERT_EQ(m.sim().ui().Questions().size(), 1u);
    EXPECT_EQ(m.sim().ui().Questions()[0].text, "C:\\out\\b.txt is exists,overwrite?") << folder;
  }
}

TEST_F(Extract, CancelledFolderDialogDoesNothing) {
  View({File("a.txt", "A")});
  Choose("a.txt");
  SimSnapshot before = m_.sim().Snapshot();
  ExtractTo("");
  EXPECT_EQ(DiffSnapshots(before, m_.sim().Snapshot()), "");
  EXPECT_EQ(Title(), kTitle);
}

TEST_F(Extract, OverwritesAReadOnlyFileOnYes) {
  View({File("a.txt", "new contents")});
  Choose("a.txt");
  files().PutFile("C:\\out\\a.txt", "old");
  files().SetAttributes("C:\\out\\a.txt", kAttrReadOnly);
  // A title unlike the package's shows that the question box takes its caption from the main
  // window as it stands at that moment.
  ui().SetText(Control::kMainWindow, "shown title");
  ui().QueueAnswer(Answer::kFirst);
  ExtractTo("C:\\out");
  ASSERT_EQ(ui().Questions().size(), 1u);
  const SimQuestion& q = ui().Questions()[0];
  EXPECT_EQ(q.text, "C:\\out\\a.txt is exists,overwrite?");
  EXPECT_EQ(q.title, "shown title");
  EXPECT_EQ(q.first, "yes");
  EXPECT_EQ(q.second, "NO");
  EXPECT_EQ(Read("C:\\out\\a.txt"), "new contents");
  uint32_t attributes = 0;
  ASSERT_TRUE(files().GetAttributes("C:\\out\\a.txt", &attributes));
  // Overwriting has to get past the read-only attribute, and the new file does not carry it.
  EXPECT_EQ(attributes & kAttrReadOnly, 0u);
  EXPECT_EQ(Title(), "extract finish...");
}

TEST_F(Extract, NoOrNoAnswerLeavesFileAndTitleAlone) {
  // Closing the question without an answer must count as NO.
  for (Answer answer : {Answer::kSecond, Answer::kNone}) {
    Machine m;
    m.sim().files().PutFile("C:\\out\\a.txt", "old");
    App& app = m.Start(Package({File("a.txt", "new contents")}));
    app.OnClick(Control::kViewButton);
    m.sim().ui().ListSelect(0);
    m.sim().ui().QueueAnswer(answer);
    m.sim().ui().QueueBrowse("C:\\out");
    SimSnapshot before = m.sim().Snapshot();
    app.OnCommand(Command::kExtract);
    EXPECT_EQ(m.sim().ui().Questions().size(), 1u);
    EXPECT_EQ(DiffSnapshots(before, m.sim().Snapshot()), "");
    EXPECT_EQ(m.ui().GetText(Control::kMainWindow), kTitle);
  }
}

TEST_F(Extract, EntriesSharingANameGoToTheSameTarget) {
  View({File("dup.txt", "first copy"), File("x.txt", "x"), File("dup.txt", "second copy")});
  Choose("dup.txt");
  // One answer is enough: the first copy finds no file in the folder and is written unasked, and
  // the second then finds that copy and asks.
  ui().QueueAnswer(Answer::kFirst);
  ExtractTo("C:\\out");
  EXPECT_EQ(ui().Questions().size(), 1u);  // asked before the second one only
  EXPECT_EQ(Read("C:\\out\\dup.txt"), "second copy");
}

TEST_F(Extract, MakesTheSubFoldersOfTheEntry) {
  View({File("docs\\guide\\a.txt", "guide")});
  Choose("docs\\guide\\a.txt");
  ExtractTo("C:\\out");
  EXPECT_EQ(Read("C:\\out\\docs\\guide\\a.txt"), "guide");
  EXPECT_EQ(Title(), "extract finish...");
}

TEST_F(Extract, RefusesPathsThatLeaveTheFolder) {
  // Several ways out of the folder: climbing at the start or after a subfolder, a drive, a root, a
  // drive without a root, a forward slash, and ".. " with a trailing space, which Windows drops
  // from a name. The helpers add more climbing names and device names.
  std::vector<std::string> unsafe = {"..\\evil.txt", "docs\\..\\..\\evil.txt", "C:\\evil.txt", "\\evil.txt",
                                     "C:evil.txt", "../evil.txt", "docs\\.. \\evil.txt"};
  for (const std::string& path : testing::ClimbingNames("Windows\\victim.txt")) unsafe.push_back(path);
  for (const std::string& path : testing::DeviceNames()) unsafe.push_back(path);
  std::vector<PackageFile> packaged;
  for (const std::string& path : unsafe) packaged.push_back(File(path, "evil"));
  View(packaged);
  // Sits where the climbing names lead, so a write that got through would change it and show up in
  // the snapshot difference.
  ASSERT_TRUE(files().PutFile("C:\\Windows\\victim.txt", "victim"));
  for (const std::string& path : unsafe) {
    // Reset for each path, so the message checked below comes from this extraction and not from
    // the one before.
    ui().SetText(Control::kMainWindow, kTitle);
    Choose(path);
    SimSnapshot before = m_.sim().Snapshot();
    // This folder does not exist yet. The empty difference shows that a path is refused before
    // even the target folder is made.
    ExtractTo("C:\\out\\inner");
    EXPECT_EQ(DiffSnapshots(before, m_.sim().Snapshot()), "") << path;
    EXPECT_EQ(Title(), "unsafe path,skip extract") << path;
  }
}

TEST_F(Extract, TargetThatCannotBeWrittenIsNamedInTheTitle) {
  struct Case {
    const char* what;
    SimOp op;  // kCount: the file is held open by another process instead
    SimError error;
  } cases[] = {
      {"open refused", SimOp::kOpen, SimError::kAccessDenied},
      {"disk full", SimOp::kWrite, SimError::kDiskFull},
      {"in use", SimOp::kCount, SimError::kNone},
  };
  for (const Case& c : cases) {
    Machine m;
    m.sim().files().PutFolder("C:\\out");
    App& app = m.Start(Package({File("a.txt", "contents")}));
    app.OnClick(Control::kViewButton);
    m.sim().ui().ListSelect(0);
    m.sim().ui().QueueBrowse("C:\\out");
    if (c.op == SimOp::kCount) {
      m.sim().files().PutFile("C:\\out\\a.txt", "old");
      // Held with share mode 0, so no other open succeeds. The file already exists, which is why
      // this case also needs a Yes to the overwrite question first.
      m.sim().files().HoldOpen("C:\\out\\a.txt", SimFiles::kAccessRead, 0);
      m.sim().ui().QueueAnswer(Answer::kFirst);
    } else {
      SimFault fault;
      fault.op = c.op;
      // Armed after View, so starting the package and filling the list run undisturbed;
      // persistent, so a second try at the target fails as well.
      fault.persistent = true;
      fault.error = c.error;
      m.sim().faults().Inject(fault);
    }
    app.OnCommand(Command::kExtract);
    m.sim().faults().ClearAll();
    EXPECT_EQ(m.ui().GetText(Control::kMainWindow), "C:\\out\\a.txt failed") << c.what;
  }
}

TEST_F(Extract, UnreadableBlockIsRetriedToTheEndOfThePackage) {
  View({File("a.txt", "first"), File("b.txt", "second"), File("c.txt", "third")});
  // Displayed before the fault is armed, because the display's own reads would otherwise use it
  // up.
  Choose("b.txt");
  FailNext(SimOp::kRead, false, SimError::kAccessDenied, 2);
  ExtractTo("C:\\out");
  EXPECT_EQ(Read("C:\\out\\b.txt"), "second");
  // The file is complete, yet the title keeps the read error and does not change to "extract
  // finish...".
  EXPECT_EQ(Title(), "stream is bad");
}

TEST_F(Extract, ChosenFileIsDecodedFromThePackageInPlace) {
  // A file bigger than the viewer shows still extracts whole.
  std::string big(kViewerLimit + 4096, '\0');
  // The pattern repeats every 251 bytes, an odd length, so a piece lost, doubled or misplaced by a
  // power of two shifts the values and the comparison notices.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  View({File("big.bin", big), File("z.txt", "after")});
  Choose("big.bin");
  ExtractTo("C:\\out");
  EXPECT_EQ(Title(), "extract finish...");
  EXPECT_TRUE(Read("C:\\out\\big.bin") == big);
  // Shows that the viewer still finds the next entry's block after the extraction has read from
  // the same package.
  Choose("z.txt");
  EXPECT_EQ(Log(), "after");
}

}  // namespace
}  // namespace tessel
