/*
 * Keeps the latest packing counts and turns them into a status line redrawn in place and a closing
 * summary. Update stores each report before it decides whether to draw, so Summary has the newest
 * counts even when drawing is skipped or off. The clock starts in the constructor, and both rates
 * are averages since then. Finish comes last, because it wipes the drawn line before the summary
 * is printed.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tessel {

std::string HumanBytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit ? "%.1f %s" : "%.0f %s", bytes, kUnits[unit]);
  return text;
}

BuildProgress::BuildProgress(std::FILE* out, bool terminal, double summary_after)
    : out_(out), terminal_(terminal), summary_after_(summary_after), start_(std::chrono::steady_clock::now()), drawn_at_(start_) {}

double BuildProgress::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void BuildProgress::Update(const WriteProgress& now) {
  last_ = now;
  if (!terminal_) return;
  if (now.current) current_ = *now.current;
  auto at = std::chrono::steady_clock::now();
  bool all_done = now.files_done == now.files_total;
  // The first draw and the one with all files done pass the limit, so the line appears at once and
  // ends on the full count.
  if (drawn_ && !all_done && at - drawn_at_ < std::chrono::milliseconds(100)) return;
  drawn_at_ = at;
  double seconds = Seconds();
  std::string line = std::to_string(now.files_done) + "/" + std::to_string(now.files_total) + " files, " +
                     HumanBytes(static_cast<double>(now.bytes_done)) + " of " +
                     HumanBytes(static_cast<double>(now.bytes_total)) + ", " +
                     HumanBytes(seconds > 0 ? static_cast<double>(now.bytes_done) / seconds : 0) + "/s  ";
  // The file's name takes what the terminal has left, cut at its front.
  struct winsize size = {};
  size_t width = ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col ? size.ws_col : 80;
  // With 80 columns, a 50-character line and a 40-character name, the name keeps its last 26
  // characters after "...": 79 in all, one short of the width, so the terminal does not wrap.
  std::string name = current_;
  if (line.size() + name.size() >= width)
    name = line.size() + 4 < width ? "..." + name.substr(name.size() - (width - line.size() - 4)) : "";
  std::fprintf(out_, "\r\033[K%s%s", line.c_str(), name.c_str());
  std::fflush(out_);
  drawn_ = true;
}

std::string BuildProgress::Summary() const {
  double seconds = Seconds();
  char time[32];
  std::snprintf(time, sizeof time, "%.1f s", seconds);
  return "packed " + std::to_string(last_.files_done) + (last_.files_done == 1 ? " file, " : " files, ") +
         HumanBytes(static_cast<double>(last_.bytes_done)) + " in " + time + " (" +
         HumanBytes(seconds > 0 ? static_cast<double>(last_.bytes_done) / seconds : 0) + "/s)";
}

void BuildProgress::Finish(bool ok) {
  // Without a drawn line no escape codes reach the output, which may be a log.
  if (drawn_) std::fputs("\r\033[K", out_);
  if (ok && Seconds() >= summary_after_) std::fprintf(out_, "%s\n", Summary().c_str());
  std::fflush(out_);
}

}  // namespace tessel
