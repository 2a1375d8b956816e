#include "platform/window_log.h"

namespace tessel {

size_t LogKeepFrom(const std::string& text) {
  if (text.size() <= kLogViewKeep) return 0;
  // The line that holds character size - keep starts after the last line
  // end before it; one line longer than the rest stays whole.
  size_t end = text.rfind('\n', text.size() - kLogViewKeep - 1);
  return end == std::string::npos ? 0 : end + 1;
}

const std::string& LogView::Text() {
  // Trimming late gives what trimming at each addition gives: the line that
  // holds the first kept character only moves forward as text comes.
  if (trim_) {
    size_t from = LogKeepFrom(text_);
    text_.erase(0, from);
    dropped_ += from;
  }
  return text_;
}

void LogView::Load(const std::string& text) {
  dropped_ += text_.size();
  text_ = text;
  whole_ = true;
  trim_ = false;
}

void LogView::Append(const char* more, size_t size) {
  text_.append(more, size);
  if (whole_) return;
  trim_ = true;
  // Kept under four times the rule's length between reads, for memory.
  if (text_.size() > 4 * kLogViewKeep) Text();
}

void LogView::Append(const std::string& more) { Append(more.data(), more.size()); }

}  // namespace tessel
