#include "platform/sim/sim_ui.h"

#include <algorithm>

#include "platform/window_texts.h"
#include "platform/sim/sim_names.h"

namespace tessel {

namespace {

// Packs a colour as Windows' COLORREF does, with red in the lowest byte: Rgb(255, 0, 0) is
// 0x0000FF and Rgb(0, 0, 255) is 0xFF0000.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// GetSysColor on a fresh Windows 10, indices 0 (COLOR_SCROLLBAR) to 30
// (COLOR_MENUBAR); 25 is unused.
const uint32_t kDefaultSystemColours[31] = {
    Rgb(200, 200, 200), Rgb(0, 0, 0),
    Rgb(153, 180, 209), Rgb(191, 205, 219),
    Rgb(240, 240, 240), Rgb(255, 255, 255),
    Rgb(100, 100, 100), Rgb(0, 0, 0),
    Rgb(0, 0, 0),       Rgb(0, 0, 0),
    Rgb(180, 180, 180), Rgb(244, 247, 252),
    Rgb(171, 171, 171), Rgb(0, 120, 215),
    Rgb(255, 255, 255), Rgb(240, 240, 240),
    Rgb(160, 160, 160), Rgb(109, 109, 109),
    Rgb(0, 0, 0),       Rgb(0, 0, 0),
    Rgb(255, 255, 255), Rgb(105, 105, 105),
    Rgb(227, 227, 227), Rgb(0, 0, 0),
    Rgb(255, 255, 225), 0,
    Rgb(0, 102, 204),   Rgb(185, 209, 234),
    Rgb(215, 228, 242), Rgb(51, 153, 255),
    Rgb(240, 240, 240),
};

}  // namespace

SimUi::SimUi(Process& process) : process_(process), application_title_(kApplicationCaption) {
  std::copy(std::begin(kDefaultSystemColours), std::end(kDefaultSystemColours), system_colours_);
  log_background_ = system_colours_[kSysColourWindow];
  for (ControlState& s : controls_) s.font_colour = system_colours_[kSysColourWindowText];
  for (int i = 0; i < kInitialControlCount; ++i) {
    const ControlInit& init = kInitialControls[i];
    ControlState& s = State(init.control);
    s.visible = init.visible;
    s.enabled = init.enabled;
    if (init.caption) s.text = init.caption;
    s.font_colour = init.font_colour & kSystemColourFlag ? system_colours_[init.font_colour & 0xFF] : init.font_colour;
  }
  State(Control::kCopyrightLabel).text = kBuiltInCopyright;
  LogLoad(kBuiltInLicence);
  // The log menu is built with the first item of each radio group marked.
  for (Command c : {Command::kMethodNone, Command::kSetAuto, Command::kLanguageNone})
    marks_[static_cast<int>(c)] = true;
}

std::string SimUi::GetText(Control c) {
  if (c == Control::kLogView) return log_.Text();
  if (c == Control::kFileList) return ListText();
  return State(c).text;
}

void SimUi::SetText(Control c, const std::string& text) {
  if (c == Control::kLogView) {
    LogLoad(text);
  } else if (c == Control::kFileList) {
    // A drop-down list shows only its items: the text selects the item.
    list_index_ = -1;
    for (size_t i = 0; i < list_.size(); ++i) {
      if (SameName(list_[i], text)) {
        list_index_ = static_cast<int>(i);
        break;
      }
    }
  } else {
    State(c).text = text;
  }
}

// The table is indexed by the colours' values, which are GetSysColor's indices.
uint32_t SimUi::SystemColour(SysColour colour) {
  // Indices outside the table give 0, which is also the value for black.
  return colour >= 0 && colour < 31 ? system_colours_[colour] : 0;
}

void SimUi::SetSystemColour(SysColour colour, uint32_t value) {
  if (colour >= 0 && colour < 31) system_colours_[colour] = value;
}

void SimUi::LogAppend(const std::string& text) {
  size_t size = log_.Text().size();
  if (size >= kLogLimit) return;
  size_t n = std::min(text.size(), kLogLimit - size);
  log_.Append(text.data(), n);
  if (log_written_.size() < kLogLimit) log_written_.append(text, 0, std::min(n, kLogLimit - log_written_.size()));
}

void SimUi::LogLoad(const std::string& bytes) {
  log_.Load(bytes.substr(0, kLogLimit));
  log_written_ = log_.Text();
}

void SimUi::LogFont(int height, int width) {
  log_font_height_ = height;
  log_font_width_ = width;
}

void SimUi::ListClear() {
  list_.clear();
  list_index_ = -1;
}

void SimUi::ListAdd(const std::string& name) {
  // Relies on list_ already being sorted by NameLess, which holds because names enter only here.
  // upper_bound places an equal name after the existing ones.
  auto at = std::upper_bound(list_.begin(), list_.end(), name, NameLess);
  // Taken before the insert, which invalidates the iterator. With a and c listed and c selected at
  // 1, adding b gives index 1 and moves the selection to 2.
  int index = static_cast<int>(at - list_.begin());
  list_.insert(at, name);
  if (list_index_ >= index) ++list_index_;
}

// An index out of range clears the selection, so ListText can index the list without a further
// check.
void SimUi::ListSelect(int index) { list_index_ = index >= 0 && index < ListCount() ? index : -1; }

std::string SimUi::ListText() {
  return list_index_ >= 0 ? list_[static_cast<size_t>(list_index_)] : std::string();
}

// A progress bar keeps its position inside its range.
void SimUi::SetProgressRange(int maximum) {
  progress_max_ = maximum;
  // Lowering the maximum pulls the position down: 80 with a new maximum of 50 becomes 50. A
  // negative maximum is treated as 0 here, though progress_max_ keeps it.
  progress_ = std::min(std::max(progress_, 0), std::max(progress_max_, 0));
}

void SimUi::SetProgress(int position) {
  progress_ = std::min(std::max(position, 0), std::max(progress_max_, 0));
}

// Changes this item alone; other items of its radio group keep their marks.
void SimUi::SetCommandMark(Command radio_item, bool marked) {
  int i = static_cast<int>(radio_item);
  if (i >= 0 && i < static_cast<int>(Command::kCount)) marks_[i] = marked;
}

void SimUi::MessageBox(const std::string& text, const std::string& title, bool owned) {
  message_boxes_.push_back({text, title, owned});
}

Answer SimUi::Question(const std::string& text, const std::string& title, const std::string& first,
                       const std::string& second) {
  Answer a = Answer::kNone;
  if (!answers_.empty()) {
    a = answers_.front();
    answers_.pop_front();
  }
  // Stored with the answer given, so kNone in the record means the queue was empty or kNone itself
  // was queued.
  questions_.push_back({text, title, first, second, a});
  return a;
}

std::string SimUi::BrowseFolder() {
  if (!browses_.empty()) {
    // An empty entry is used up but keeps the old path: after queuing C:\A and then an empty text,
    // two calls both return C:\A.
    if (!browses_.front().empty()) browse_path_ = browses_.front();
    browses_.pop_front();
  }
  return browse_path_;
}

bool SimUi::ChooseColour(uint32_t* colour, uint32_t custom[16]) {
  (void)custom;  // the user does not edit the custom colours here
  // Recorded before the queue is checked, so cancelled dialogs count too. The caller's colour
  // changes only on a confirmed answer.
  colour_starts_.push_back(*colour);
  if (colours_.empty()) return false;
  ColourAnswer a = colours_.front();
  colours_.pop_front();
  if (a.confirm) *colour = a.colour;
  return a.confirm;
}

void SimUi::DrawScreenText(int x, int y, const std::string& text) { screen_texts_.push_back({x, y, text}); }

// The process state is tested before each message, because a handler may end the process; messages
// not yet delivered then stay queued.
void SimUi::DeliverPosted(UiEvents& events) {
  while (!posted_.empty() && !process_.Ended()) {
    PrivateMessage message = posted_.front();
    // Removed before the handler runs, since the handler may pump again and would otherwise
    // receive the same message twice.
    posted_.pop_front();
    events.OnPrivateMessage(message);
  }
}

void SimUi::PumpMessages() {
  ++pump_count_;
  log_.EndWhole();
  if (process_.Ended()) return;
  if (pump_callback_ && !in_callback_) {
    in_callback_ = true;
    pump_callback_();
    in_callback_ = false;
  }
  if (events_) DeliverPosted(*events_);
}

// Returns when the queue is empty instead of waiting for more. The events are attached meanwhile,
// so a handler that calls PumpMessages reaches the same receiver, and the earlier attachment is
// restored afterwards.
void SimUi::RunMessageLoop(UiEvents& events) {
  UiEvents* previous = events_;
  events_ = &events;
  DeliverPosted(events);
  events_ = previous;
}

}  // namespace tessel
