// A small ordered document tree that `tessel inspect` fills once and prints
// either as JSON or as indented text, so both outputs always say the same.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tessel {

class Value {
 public:
  enum class Type { kNull, kBool, kInt, kString, kArray, kObject };

  Value() = default;
  Value(bool b) : type_(Type::kBool), int_(b) {}
  Value(int v) : type_(Type::kInt), int_(v) {}
  Value(int64_t v) : type_(Type::kInt), int_(v) {}
  Value(uint32_t v) : type_(Type::kInt), int_(v) {}
  Value(uint8_t v) : type_(Type::kInt), int_(v) {}
  Value(const char* s) : type_(Type::kString), string_(s) {}
  Value(std::string s) : type_(Type::kString), string_(std::move(s)) {}

  static Value Object() { return Value(Type::kObject); }
  static Value Array() { return Value(Type::kArray); }

  Type type() const { return type_; }
  bool IsScalar() const { return type_ != Type::kArray && type_ != Type::kObject; }
  bool AsBool() const { return int_ != 0; }
  int64_t AsInt() const { return int_; }
  const std::string& AsString() const { return string_; }

  // Objects keep their keys in insertion order; setting a key again replaces it.
  Value& Set(const std::string& key, Value v);
  const Value* Find(const std::string& key) const;
  // Objects and arrays: the members, in order (keys are empty in arrays).
  const std::vector<std::pair<std::string, Value>>& Members() const { return members_; }
  Value& Push(Value v);
  size_t Size() const { return members_.size(); }
  const Value& operator[](size_t i) const { return members_[i].second; }

 private:
  explicit Value(Type t) : type_(t) {}
  Type type_ = Type::kNull;
  int64_t int_ = 0;
  std::string string_;
  std::vector<std::pair<std::string, Value>> members_;
};

// Package strings are 8-bit text in the author's code page: JSON carries them
// byte for byte, each byte from 0x80 on as the code point of the same number;
// with `utf8`, the strings are UTF-8 already (decoded by the package's code page).
std::string RenderJson(const Value& v, bool utf8 = false);
// YAML-like: nested objects indent, an object whose members are all scalars
// is one line `{key: value, ...}`, long strings are cut with their length.
std::string RenderText(const Value& v);
// An object written out a member at a time, for one too big to hold: the
// same bytes RenderJson or RenderText gives for the whole object. An array
// member may come an element at a time, between BeginArray and EndArray.
class ObjectWriter {
 public:
  using Out = std::function<void(const std::string&)>;
  ObjectWriter(bool json, bool utf8, Out out) : json_(json), utf8_(utf8), out_(std::move(out)) {}
  void Member(const std::string& key, const Value& v);
  void BeginArray(const std::string& key);
  void Element(const Value& v);
  void EndArray();
  // After the last member.
  void End();

 private:
  void Key(const std::string& key);
  bool json_, utf8_;
  Out out_;
  size_t members_ = 0;
  size_t elements_ = 0;
};

// Double-quoted C-style escape of 8-bit text.
std::string QuoteText(const std::string& text, size_t limit = SIZE_MAX);

}  // namespace tessel
