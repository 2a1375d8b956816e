// The simulated code pages and locales, through ICU: code pages 936 (GBK)
// and 950 (Big5) with Windows' "?" for characters the target lacks, and the
// simplified/traditional mapping of LCMapString under locales 2052 and 1028.
#pragma once
#include <memory>
#include <string>

#include "platform/sim/sim_names.h"
#include "platform/text.h"

namespace tessel {

class SimText final : public Text {
 public:
  SimText();
  ~SimText() override;

  // Only the Chinese code pages are installed on this machine; any other
  // page fails, as a missing one does on Windows.
  std::string ConvertCodePage(const std::string& text, unsigned from, unsigned to) override;
  std::string MapScript(const std::string& text, bool to_simplified) override;
  std::string LocalDateTime() override { return date_time_; }
  unsigned AnsiCodePage() override { return SimAnsiCodePage(); }
  // As on the Chinese systems it models, the same page.
  unsigned OemCodePage() override { return SimAnsiCodePage(); }


 private:
  struct Transliterators;  // ICU's, made on first use
  std::string date_time_ = "22/12/2026 13:30:00";
  std::unique_ptr<Transliterators> scripts_;
};

}  // namespace tessel
