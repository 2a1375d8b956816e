/*
 * Converts between Chinese code pages and between the two scripts by way of UTF-16, using ICU.
 * Both public calls decode the bytes, optionally transliterate, and encode again; failure at any
 * stage gives an empty string, which callers cannot tell from an empty result. Converters are
 * opened and closed per call, while the transliterators are kept for the object's lifetime.
 */
#include "platform/sim/sim_text.h"

#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

namespace tessel {

namespace {

// Null marks a page as not installed, which makes Decode and Encode fail.
const char* ConverterName(unsigned page) {
  switch (page) {
    case 936:
      return "windows-936";
    case 950:
      return "windows-950";
    default:
      return nullptr;
  }
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(unsigned page) {
  const char* name = ConverterName(page);
  if (!name) return nullptr;
  UErrorCode error = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &error));
  if (U_FAILURE(error)) return nullptr;
  // WideCharToMultiByte's default character for these pages.
  ucnv_setSubstChars(c.get(), "?", 1, &error);
  return U_FAILURE(error) ? nullptr : std::move(c);
}

// MultiByteToWideChar: the whole text, then cut at the first zero, as the
// caller's zero-filled buffer does.
bool Decode(const std::string& text, unsigned page, icu::UnicodeString* out) {
  Converter c = OpenConverter(page);
  if (!c || text.empty()) return false;
  UErrorCode error = U_ZERO_ERROR;
  // The first pass has no buffer and only measures. ICU then reports a buffer overflow together
  // with the needed length, so that one error is expected here.
  int32_t length = ucnv_toUChars(c.get(), nullptr, 0, text.data(), static_cast<int32_t>(text.size()), &error);
  if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) return false;
  // Must be reset, because ICU functions return at once when handed a failure code.
  error = U_ZERO_ERROR;
  icu::UnicodeString s;
  UChar* buffer = s.getBuffer(length + 1);
  ucnv_toUChars(c.get(), buffer, length + 1, text.data(), static_cast<int32_t>(text.size()), &error);
  // The string cannot be used until its buffer is released, so this comes before the error check.
  s.releaseBuffer(length);
  if (U_FAILURE(error)) return false;
  int32_t zero = s.indexOf(static_cast<UChar>(0));
  if (zero >= 0) s.truncate(zero);
  *out = s;
  return true;
}

bool Encode(const icu::UnicodeString& text, unsigned page, std::string* out) {
  Converter c = OpenConverter(page);
  if (!c) return false;
  out->clear();
  // Empty text succeeds here, although Decode refuses it: decoded text is empty when its first
  // character is a zero.
  if (text.isEmpty()) return true;
  UErrorCode error = U_ZERO_ERROR;
  int32_t length = ucnv_fromUChars(c.get(), nullptr, 0, text.getBuffer(), text.length(), &error);
  if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) return false;
  error = U_ZERO_ERROR;
  // One extra byte gives ICU room for its terminating zero; the resize below removes it.
  out->assign(static_cast<size_t>(length) + 1, '\0');
  ucnv_fromUChars(c.get(), &(*out)[0], length + 1, text.getBuffer(), text.length(), &error);
  if (U_FAILURE(error)) return false;
  out->resize(static_cast<size_t>(length));
  return true;
}

std::unique_ptr<icu::Transliterator> MakeTransliterator(const char* id) {
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance(icu::UnicodeString(id, -1, US_INV), UTRANS_FORWARD, error));
  return U_FAILURE(error) ? nullptr : std::move(t);
}

}  // namespace

// Defined here so that the header needs no ICU types. The destructor is in this file for the same
// reason, as unique_ptr needs the complete type to delete it.
struct SimText::Transliterators {
  std::unique_ptr<icu::Transliterator> to_simplified;
  std::unique_ptr<icu::Transliterator> to_traditional;
};

SimText::SimText() : scripts_(new Transliterators) {}
SimText::~SimText() = default;

std::string SimText::ConvertCodePage(const std::string& text, unsigned from, unsigned to) {
  icu::UnicodeString wide;
  std::string out;
  if (!Decode(text, from, &wide) || !Encode(wide, to, &out)) return std::string();
  return out;
}

// LCMapStringA: the text in the locale's ANSI page (936 for 2052, 950 for
// 1028), mapped character by character, characters without a counterpart
// left as they are.
std::string SimText::MapScript(const std::string& text, bool to_simplified) {
  unsigned page = to_simplified ? 936 : 950;
  // A reference to the member, so the transliterator made below is kept for later calls. If
  // creation fails the slot stays null and the next call tries again.
  std::unique_ptr<icu::Transliterator>& t =
      to_simplified ? scripts_->to_simplified : scripts_->to_traditional;
  if (!t) t = MakeTransliterator(to_simplified ? "Hant-Hans" : "Hans-Hant");
  icu::UnicodeString wide;
  std::string out;
  // Cuts the input at its first zero byte, as a C string would end. With no zero, find gives npos
  // and substr takes everything.
  if (!t || !Decode(text.substr(0, text.find('\0')), page, &wide)) return std::string();
  t->transliterate(wide);
  // Goes back to the same page, so a mapped character which that page lacks becomes "?".
  if (!Encode(wide, page, &out)) return std::string();
  return out;
}

}  // namespace tessel
