// Code pages, script mapping and the local date-time text.
#pragma once
#include <string>

namespace tessel {

class Text {
 public:
  virtual ~Text() = default;
  // Multibyte text of one code page to another through UTF-16, unconvertible
  // characters replaced by the target's default character; empty on failure.
  virtual std::string ConvertCodePage(const std::string& text, unsigned from, unsigned to) = 0;
  // LCMapStringA with LCMAP_SIMPLIFIED_CHINESE (locale 2052) or
  // LCMAP_TRADITIONAL_CHINESE (locale 1028); empty on failure.
  virtual std::string MapScript(const std::string& text, bool to_simplified) = 0;
  // Short date, one blank, time, in the user's formats.
  virtual std::string LocalDateTime() = 0;
  // The system's ANSI code page (GetACP).
  virtual unsigned AnsiCodePage() = 0;
  // The system's OEM code page (GetOEMCP), the one the command processor
  // reads batch files in.
  virtual unsigned OemCodePage() = 0;
};

}  // namespace tessel
