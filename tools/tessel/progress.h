// What `tessel build` tells a person while it packs, on standard error: on a
// terminal one line redrawn in place (files and bytes done, rate, the file
// being packed); elsewhere nothing. A build that took `summary_after` seconds
// or more ends with one summary line either way; a quick one says only its
// result, so scripts and logs of small builds stay as they were.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

#include "package/writer.h"

namespace tessel {

class BuildProgress {
 public:
  // `terminal`: redraw a line in place on `out`, at most ten times a second.
  BuildProgress(std::FILE* out, bool terminal, double summary_after = 1.0);
  void Update(const WriteProgress& now);
  // Clears the line; with `ok` and a long enough build, prints the summary line.
  void Finish(bool ok);
  // "packed 3 files, 1.5 MiB in 0.4 s (3.7 MiB/s)"
  std::string Summary() const;

 private:
  double Seconds() const;

  std::FILE* out_;
  bool terminal_;
  double summary_after_;
  bool drawn_ = false;
  WriteProgress last_;
  std::string current_;
  std::chrono::steady_clock::time_point start_, drawn_at_;
};

// 1536 -> "1.5 KiB"; bytes below 1 KiB stay "N B".
std::string HumanBytes(double bytes);

}  // namespace tessel
