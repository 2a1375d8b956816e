#include "platform/win32/win32_platform.h"

#include <memory>

namespace tessel {

std::string Win32Text::ConvertCodePage(const std::string& text, unsigned from, unsigned to) {
  int n = static_cast<int>(text.size());
  if (n == 0) return std::string();
  std::unique_ptr<wchar_t[]> wide(new wchar_t[n]);
  // A wide character takes at least one input byte, so n is room enough: four bytes holding two
  // double-byte characters give w = 2.
  int w = MultiByteToWideChar(from, 0, text.data(), n, wide.get(), n);
  if (w <= 0) return std::string();
  // Any character of these code pages takes at most two bytes.
  std::string out(2 * w, '\0');
  int m = WideCharToMultiByte(to, 0, wide.get(), w, &out[0], 2 * w, nullptr, nullptr);
  out.resize(m > 0 ? m : 0);
  return out;
}

std::string Win32Text::MapScript(const std::string& text, bool to_simplified) {
  int n = static_cast<int>(text.size());
  if (n == 0) return std::string();
  // The locale also sets the code page in which LCMapStringA reads and writes the bytes.
  LCID locale = to_simplified ? 2052 : 1028;
  DWORD flags = to_simplified ? LCMAP_SIMPLIFIED_CHINESE : LCMAP_TRADITIONAL_CHINESE;
  std::string out(n, '\0');
  int m = LCMapStringA(locale, flags, text.data(), n, &out[0], n);
  out.resize(m > 0 ? m : 0);
  return out;
}

unsigned Win32Text::AnsiCodePage() { return GetACP(); }
unsigned Win32Text::OemCodePage() { return GetOEMCP(); }

std::string Win32Text::LocalDateTime() {
  char date[80], time[80];
  // A failed call leaves its part empty, so the joined string stays valid.
  if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date)) date[0] = 0;
  if (!GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, sizeof time)) time[0] = 0;
  return std::string(date) + " " + time;
}

}  // namespace tessel
