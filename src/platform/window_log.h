// The log view's rule, part of the window model: what the view holds of a
// long run's log. Both backends keep the view's text in a LogView, so the
// simulated window shows what Copy All copies on Windows.
#pragma once
#include <cstddef>
#include <string>

namespace tessel {

// A run's log keeps at least its last kLogViewKeep characters, from the start
// of the line that holds the first of them: a few dozen lines of paths to
// scroll back through, and 1 to 2 MB under Wine (deep paths cost its rich
// edit some 580 bytes a character). The whole log goes to "/log=PATH".
constexpr size_t kLogViewKeep = 2048;

// Where `text` starts being kept: 0 while it is no longer than kLogViewKeep.
size_t LogKeepFrom(const std::string& text);

// The view's text. What goes in after a clear or a load stays whole until the
// next look at the message queue: a licence or a shown file is the view's own
// content, not a run's growing log. Anything added after that keeps the view
// to LogKeepFrom of all of it; how the additions are batched makes no
// difference, so the backends may put them in when they like.
class LogView {
 public:
  // The text as the view shows it.
  const std::string& Text();
  // Bytes dropped from the front so far: a backend that holds a copy puts
  // the text in anew when this has changed.
  size_t Dropped() const { return dropped_; }

  void Clear() { Load(std::string()); }
  void Load(const std::string& text);
  void Append(const std::string& more);
  void Append(const char* more, size_t size);
  // A look at the message queue: the whole part ends here.
  void EndWhole() { whole_ = false; }

 private:
  std::string text_;
  size_t dropped_ = 0;
  bool whole_ = true;
  bool trim_ = false;  // something was added after the whole part
};

}  // namespace tessel
