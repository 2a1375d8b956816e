// The simulated main window: every control's state, starting exactly as the
// real window is built; dialogs that answer from queues a test fills; a
// message queue for the two private messages; and a hook in PumpMessages
// through which a test acts in the middle of a run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/ui.h"
#include "platform/window_log.h"

namespace tessel {

struct SimMessageBox {
  std::string text;
  std::string title;
  bool owned = false;
};

struct SimQuestion {
  std::string text;
  std::string title;
  std::string first;
  std::string second;
  Answer answer = Answer::kNone;
};

struct SimScreenText {
  int x = 0;
  int y = 0;
  std::string text;
};

class SimUi final : public Ui {
 public:
  // The rich-edit box's limit, set when the window is built.
  static constexpr size_t kLogLimit = 10485760;

  explicit SimUi(Process& process);

  std::string GetText(Control c) override;
  void SetText(Control c, const std::string& text) override;
  bool IsVisible(Control c) override { return State(c).visible; }
  void SetVisible(Control c, bool visible) override { State(c).visible = visible; }
  bool IsEnabled(Control c) override { return State(c).enabled; }
  void SetEnabled(Control c, bool enabled) override { State(c).enabled = enabled; }
  bool IsChecked(Control c) override { return State(c).checked; }
  void SetChecked(Control c, bool checked) override { State(c).checked = checked; }
  uint32_t GetFontColour(Control c) override { return State(c).font_colour; }
  void SetFontColour(Control c, uint32_t colour) override { State(c).font_colour = colour; }
  uint32_t SystemColour(SysColour colour) override;
  void SetApplicationTitle(const std::string& title) override { application_title_ = title; }
  std::string ApplicationTitle() override { return application_title_; }

  // The view keeps what the window model's LogView keeps; text beyond
  // kLogLimit is dropped, as the control drops it.
  void LogClear() override {
    log_.Clear();
    log_written_.clear();
  }
  void LogAppend(const std::string& text) override;
  void LogLoad(const std::string& bytes) override;
  std::string LogText() override { return log_.Text(); }
  void LogFont(int height, int width) override;
  void LogBackground(uint32_t colour) override { log_background_ = colour; }

  // Sorted case-insensitively, as a sorted combo box sorts; an equal name
  // goes after the ones already there, and the selection follows its item.
  void ListClear() override;
  void ListAdd(const std::string& name) override;
  int ListCount() override { return static_cast<int>(list_.size()); }
  int ListIndex() override { return list_index_; }
  void ListSelect(int index) override;
  std::string ListText() override;

  void SetProgressRange(int maximum) override;
  void SetProgress(int position) override;
  void MaximizeMain() override { maximized_ = true; }
  void RestoreMain() override { maximized_ = false; }
  void SetCommandMark(Command radio_item, bool marked) override;

  void MessageBox(const std::string& text, const std::string& title, bool owned) override;
  // The next queued answer; kNone (closed) when the queue is empty.
  Answer Question(const std::string& text, const std::string& title, const std::string& first,
                  const std::string& second) override;
  // The next queued result: a path is a successful browse, an empty text
  // (or an empty queue) a cancel; the dialog returns its last good path.
  std::string BrowseFolder() override;
  bool ChooseColour(uint32_t* colour, uint32_t custom[16]) override;
  void SetClipboardText(const std::string& text) override { clipboard_ = text; }
  void DrawScreenText(int x, int y, const std::string& text) override;

  void PostPrivate(PrivateMessage message) override { posted_.push_back(message); }
  // Counts the call, lets the test's callback act (never re-entered), then
  // delivers posted messages to the attached events, as a PeekMessage loop
  // dispatches them. Does nothing once the process has ended.
  void PumpMessages() override;

  // The test's side.
  void QueueAnswer(Answer answer) { answers_.push_back(answer); }
  void QueueBrowse(const std::string& path) { browses_.push_back(path); }
  void QueueColour(bool confirm, uint32_t colour = 0) { colours_.push_back({confirm, colour}); }
  void SetSystemColour(SysColour colour, uint32_t value);
  void SetPumpCallback(std::function<void()> callback) { pump_callback_ = std::move(callback); }
  int PumpCount() const { return pump_count_; }
  // Where PumpMessages delivers posted messages; null: they wait for the loop.
  void AttachEvents(UiEvents* events) { events_ = events; }
  // Delivers posted messages until none is left or the process has ended.
  void RunMessageLoop(UiEvents& events);
  size_t PendingMessages() const { return posted_.size(); }

  // What the window showed.
  const std::vector<SimMessageBox>& MessageBoxes() const { return message_boxes_; }
  const std::vector<SimQuestion>& Questions() const { return questions_; }
  const std::string& Clipboard() const { return clipboard_; }
  const std::vector<SimScreenText>& ScreenTexts() const { return screen_texts_; }
  const std::vector<std::string>& ListItems() const { return list_; }
  bool Maximized() const { return maximized_; }
  bool CommandMark(Command c) const { return marks_[static_cast<int>(c)]; }
  int ProgressMaximum() const { return progress_max_; }
  int ProgressPosition() const { return progress_; }
  // Every line put in since the last clear or load, which the view may no
  // longer hold (the "/log=" file gets them all too).
  const std::string& LogWritten() const { return log_written_; }
  int LogFontHeight() const { return log_font_height_; }
  int LogFontWidth() const { return log_font_width_; }
  uint32_t LogBackgroundColour() const { return log_background_; }
  const std::vector<uint32_t>& ColourDialogStarts() const { return colour_starts_; }

 private:
  struct ControlState {
    std::string text;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    uint32_t font_colour = 0;
  };
  struct ColourAnswer {
    bool confirm;
    uint32_t colour;
  };
  ControlState& State(Control c) { return controls_[static_cast<int>(c)]; }
  void DeliverPosted(UiEvents& events);

  Process& process_;
  ControlState controls_[static_cast<int>(Control::kCount)];
  std::string application_title_;
  uint32_t system_colours_[31];
  LogView log_;
  std::string log_written_;
  int log_font_height_ = 0;  // 0: the control's default font
  int log_font_width_ = 0;
  uint32_t log_background_;
  std::vector<std::string> list_;
  int list_index_ = -1;
  int progress_max_ = 100;
  int progress_ = 0;
  bool maximized_ = false;
  bool marks_[static_cast<int>(Command::kCount)] = {};
  std::vector<SimMessageBox> message_boxes_;
  std::vector<SimQuestion> questions_;
  std::deque<Answer> answers_;
  std::deque<std::string> browses_;
  std::string browse_path_;
  std::deque<ColourAnswer> colours_;
  std::vector<uint32_t> colour_starts_;
  std::string clipboard_;
  std::vector<SimScreenText> screen_texts_;
  std::deque<PrivateMessage> posted_;
  UiEvents* events_ = nullptr;
  std::function<void()> pump_callback_;
  bool in_callback_ = false;
  int pump_count_ = 0;
};

}  // namespace tessel
