// The simulated main window: controls as the real one is built, the file
// list, scripted dialogs, posted messages and the log view.
#include "platform/window_texts.h"
#include "sim_fixture.h"

namespace tessel {
namespace {

TEST_F(SimTest, TheWindowStartsAsTheRealOneIsBuilt) {
  // The table that holds the initial states also drives this check, so a new row is covered
  // without an edit here. Printing the index names the row that failed.
  for (int i = 0; i < kInitialControlCount; ++i) {
    const ControlInit& c = kInitialControls[i];
    EXPECT_EQ(ui().IsVisible(c.control), c.visible) << i;
    EXPECT_EQ(ui().IsEnabled(c.control), c.enabled) << i;
    EXPECT_FALSE(ui().IsChecked(c.control)) << i;
  }
  EXPECT_EQ(ui().GetText(Control::kMainWindow), "Tessel Install Load");
  EXPECT_EQ(ui().GetText(Control::kInfoLabel), "Please don''t hack my work!");
  EXPECT_EQ(ui().GetText(Control::kCopyrightLabel), kBuiltInCopyright);
  EXPECT_EQ(ui().LogText(), kBuiltInLicence);
  EXPECT_EQ(ui().GetText(Control::kFolderEdit), "");
  EXPECT_EQ(ui().ApplicationTitle(), "quelby");
  EXPECT_EQ(ui().GetFontColour(Control::kBackgroundRed), 0xFFFFFFu);
  EXPECT_EQ(ui().GetFontColour(Control::kSkipCrcCheck), 0xFF00FFu);
  EXPECT_EQ(ui().LogBackgroundColour(), ui().SystemColour(kSysColourWindow));
  EXPECT_EQ(ui().ListIndex(), -1);
}

TEST_F(SimTest, TheFileListSortsLikeASortedComboBox) {
  // The names go in unsorted. A.txt and a.TXT differ only in case, so they sort side by side ahead
  // of b.txt, and both stay in the list as separate items.
  for (const char* n : {"b.txt", "A.txt", "sub\\z.txt", "a.TXT", "C.txt"}) ui().ListAdd(n);
  EXPECT_EQ(ui().ListItems(), (std::vector<std::string>{"A.txt", "a.TXT", "b.txt", "C.txt", "sub\\z.txt"}));
  ui().ListSelect(2);
  // 0.txt sorts to the front and pushes b.txt from index 2 to 3.
  ui().ListAdd("0.txt");  // the selection follows its item
  EXPECT_EQ(ui().ListIndex(), 3);
  EXPECT_EQ(ui().ListText(), "b.txt");
  // An index past the end clears the selection instead of keeping the old one, so the index reads
  // -1 and the text is empty.
  ui().ListSelect(99);
  EXPECT_EQ(ui().ListIndex(), -1);
  EXPECT_EQ(ui().ListText(), "");
  ui().ListClear();
  EXPECT_EQ(ui().ListCount(), 0);
}

TEST_F(SimTest, DialogsAnswerFromTheQueuedScript) {
  // One answer is queued for two questions, so the second finds the script used up.
  ui().QueueAnswer(Answer::kSecond);
  EXPECT_EQ(ui().Question("Sure?", "t", "Yes", "No"), Answer::kSecond);
  EXPECT_EQ(ui().Question("Again?", "t", "Yes", "No"), Answer::kNone);  // closed
  // A question is recorded even when it gets no answer. The assertion stops the test here because
  // the next line indexes the list.
  ASSERT_EQ(ui().Questions().size(), 2u);
  EXPECT_EQ(ui().Questions()[0].second, "No");

  // The folder dialog keeps its last good path over a cancel.
  EXPECT_EQ(ui().BrowseFolder(), "");
  ui().QueueBrowse("D:\\Games");
  // An empty path stands for a cancel.
  ui().QueueBrowse("");
  EXPECT_EQ(ui().BrowseFolder(), "D:\\Games");
  EXPECT_EQ(ui().BrowseFolder(), "D:\\Games");

  uint32_t colour = 0x123456, custom[16] = {};
  ui().QueueColour(true, 0xABCDEF);
  // A cancelled dialog leaves the caller's colour as it was, so 0xABCDEF from the first choice
  // survives and is also the second dialog's starting colour.
  ui().QueueColour(false);
  EXPECT_TRUE(ui().ChooseColour(&colour, custom));
  EXPECT_EQ(colour, 0xABCDEFu);
  EXPECT_FALSE(ui().ChooseColour(&colour, custom));
  EXPECT_EQ(colour, 0xABCDEFu);
  EXPECT_EQ(ui().ColourDialogStarts(), (std::vector<uint32_t>{0x123456, 0xABCDEF}));
}

class CountingEvents : public UiEvents {
 public:
  explicit CountingEvents(SimPlatform& sim) : sim_(sim) {}
  void OnClick(Control) override {}
  void OnListChange() override {}
  void OnCommand(Command) override {}
  void OnLink(const std::string&) override {}
  void OnPrivateMessage(PrivateMessage message) override {
    messages.push_back(message);
    // The process ends before the nested pump below, so that pump must not deliver what is still
    // queued.
    if (message == kRunInstallMessage) sim_.process().End(0);
    sim_.platform().ui.PumpMessages();  // a run processes messages as it goes
  }
  void OnClose() override {}
  std::vector<PrivateMessage> messages;

 private:
  SimPlatform& sim_;
};

TEST_F(SimTest, PostedMessagesWaitForTheLoopAndStopWhenTheProcessEnds) {
  CountingEvents events(*sim_);
  int callbacks = 0;
  ui().SetPumpCallback([&] {
    ++callbacks;
    ui().PumpMessages();  // not re-entered
  });
  ui().PostPrivate(kRunUninstallMessage);
  ui().PumpMessages();  // nothing attached: the message waits
  EXPECT_TRUE(events.messages.empty());
  ui().PostPrivate(kRunInstallMessage);
  // This third message sits behind the install message, whose handler ends the process. Three are
  // posted and two delivered, which leaves one pending.
  ui().PostPrivate(kRunUninstallMessage);
  ui().RunMessageLoop(events);
  EXPECT_EQ(events.messages, (std::vector<PrivateMessage>{kRunUninstallMessage, kRunInstallMessage}));
  EXPECT_TRUE(sim_->process().Ended());
  EXPECT_EQ(sim_->process().ExitCode(), 0);
  EXPECT_EQ(ui().PendingMessages(), 1u);
  // The count stays at two although the callback itself pumps and so does the handler of each
  // delivered message.
  EXPECT_EQ(callbacks, 2);
  int pumps = ui().PumpCount();
  ui().PumpMessages();  // an ended process runs nothing more
  EXPECT_EQ(callbacks, 2);
  // The call is still counted after the end, though the callback no longer runs.
  EXPECT_EQ(ui().PumpCount(), pumps + 1);
  // The first exit code stands: a later End does not replace 0 with 3.
  sim_->process().End(3);
  EXPECT_EQ(sim_->process().ExitCode(), 0);
}

TEST_F(SimTest, TheLogViewStopsAtItsLimit) {
  // The log starts out holding the licence text, which would otherwise precede the appended
  // pieces.
  ui().LogClear();
  ui().LogAppend("a");
  // Appending adds no line break of its own, so the two pieces join into one line.
  ui().LogAppend("b\r\n");
  EXPECT_EQ(ui().LogText(), "ab\r\n");
  // Five characters too many are loaded, and the text is cut to exactly the limit.
  ui().LogLoad(std::string(SimUi::kLogLimit + 5, 'x'));
  EXPECT_EQ(ui().LogText().size(), SimUi::kLogLimit);
  ui().LogAppend("more");
  EXPECT_EQ(ui().LogText().size(), SimUi::kLogLimit);
}

}  // namespace
}  // namespace tessel
