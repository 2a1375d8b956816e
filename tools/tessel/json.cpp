#include "json.h"

#include <cstdio>

namespace tessel {

// Turns the value into an object whatever it was. The returned reference points into the vector,
// so adding another key may invalidate it.
Value& Value::Set(const std::string& key, Value v) {
  type_ = Type::kObject;
  for (auto& m : members_)
    if (m.first == key) return m.second = std::move(v);
  members_.emplace_back(key, std::move(v));
  return members_.back().second;
}

// Null when the key is absent. The pointer lasts only until members are added.
const Value* Value::Find(const std::string& key) const {
  for (const auto& m : members_)
    if (m.first == key) return &m.second;
  return nullptr;
}

Value& Value::Push(Value v) {
  type_ = Type::kArray;
  members_.emplace_back(std::string(), std::move(v));
  return members_.back().second;
}

namespace {

// The one escaper of both forms: a JSON string (high bytes as the code
// points they are in Latin-1, unless they are UTF-8 already), or the
// terminal's C-style text, cut after `limit` bytes.
std::string Escaped(const std::string& text, bool json, bool utf8, size_t limit) {
  std::string out = "\"";
  size_t n = text.size() < limit ? text.size() : limit;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || (!json && c == 0x7F)) {
          char buf[8];
          std::snprintf(buf, sizeof buf, json ? "\\u%04x" : "\\x%02x", c);
          out += buf;
        } else if (c < 0x80 || utf8 || !json) {
          out.push_back(static_cast<char>(c));
        } else {
          out.push_back(static_cast<char>(0xC0 | (c >> 6)));
          out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
  }
  out += "\"";
  if (n < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string Scalar(const Value& v, bool json, size_t limit, bool utf8 = false) {
  switch (v.type()) {
    case Value::Type::kNull: return "null";
    case Value::Type::kBool: return v.AsBool() ? "true" : "false";
    case Value::Type::kInt: return std::to_string(v.AsInt());
    case Value::Type::kString: return Escaped(v.AsString(), json, utf8, json ? SIZE_MAX : limit);
    default: return json ? (v.type() == Value::Type::kArray ? "[]" : "{}") : "";
  }
}

void Json(const Value& v, int depth, std::string& out, bool utf8) {
  if (v.IsScalar() || v.Size() == 0) {
    out += Scalar(v, true, SIZE_MAX, utf8);
    return;
  }
  bool object = v.type() == Value::Type::kObject;
  std::string pad(2 * (depth + 1), ' ');
  out += object ? "{\n" : "[\n";
  for (size_t i = 0; i < v.Size(); ++i) {
    out += pad;
    if (object) out += Escaped(v.Members()[i].first, true, false, SIZE_MAX) + ": ";
    Json(v[i], depth + 1, out, utf8);
    out += i + 1 < v.Size() ? ",\n" : "\n";
  }
  out += std::string(2 * depth, ' ') + (object ? "}" : "]");
}

bool Flat(const Value& v) {
  if (v.type() != Value::Type::kObject) return false;
  for (const auto& m : v.Members())
    if (!m.second.IsScalar()) return false;
  return true;
}

// Counted in bytes of the string before escaping.
constexpr size_t kTextLimit = 160;

std::string FlatLine(const Value& v) {
  std::string out = "{";
  for (size_t i = 0; i < v.Size(); ++i) {
    if (i) out += ", ";
    out += v.Members()[i].first + ": " + Scalar(v[i], false, kTextLimit);
  }
  return out + "}";
}

// Prints the members of `v`, not `v` itself; the caller has already written its key or dash.
// Object members get "key:", array items "-".
void Text(const Value& v, int depth, std::string& out) {
  std::string pad(2 * depth, ' ');
  bool object = v.type() == Value::Type::kObject;
  for (const auto& m : v.Members()) {
    const Value& child = m.second;
    out += pad + (object ? m.first + ":" : std::string("-"));
    if (child.IsScalar()) {
      out += " " + Scalar(child, false, kTextLimit) + "\n";
    } else if (child.Size() == 0) {
      out += child.type() == Value::Type::kArray ? " (none)\n" : " {}\n";
    } else if (Flat(child) && (!object || child.Size() <= 6)) {
      // An object's member goes on one line only with up to six fields; an array item does however
      // many it has.
      out += " " + FlatLine(child) + "\n";
    } else if (!object && child.type() == Value::Type::kObject) {
      // "- first: ..." with the other members lined up under the first.
      std::string inner;
      Text(child, depth + 1, inner);
      // Cuts the first line's indent, since the dash and blank take its place. At depth 0 the
      // inner lines start with two blanks, as wide as "- ".
      out += " " + inner.substr(2 * (depth + 1));
    } else {
      out += "\n";
      Text(child, depth + 1, out);
    }
  }
}

}  // namespace

std::string QuoteText(const std::string& text, size_t limit) { return Escaped(text, false, false, limit); }

// A JSON member is "  key: value" after "{\n" or ",\n"; a text member is
// the lines Text gives it alone at the top, and so is an element below it.
void ObjectWriter::Key(const std::string& key) {
  if (json_) out_((members_ ? ",\n  " : "{\n  ") + Escaped(key, true, false, SIZE_MAX) + ": ");
  ++members_;
}

void ObjectWriter::Member(const std::string& key, const Value& v) {
  if (json_) {
    Key(key);
    std::string out;
    Json(v, 1, out, utf8_);
    out_(out);
    return;
  }
  Value one = Value::Object();
  one.Set(key, v);
  std::string out;
  Text(one, 0, out);
  out_(out);
}

void ObjectWriter::BeginArray(const std::string& key) {
  elements_ = 0;
  if (json_) return Key(key);
  ++members_;
  out_(key + ":");
}

void ObjectWriter::Element(const Value& v) {
  std::string out;
  if (json_) {
    out = elements_ ? ",\n    " : "[\n    ";
    Json(v, 2, out, utf8_);
  } else {
    if (!elements_) out = "\n";
    Value one = Value::Array();
    one.Push(v);
    Text(one, 1, out);
  }
  ++elements_;
  out_(out);
}

void ObjectWriter::EndArray() {
  if (json_)
    out_(elements_ ? "\n  ]" : "[]");
  else if (!elements_)
    out_(" (none)\n");
}

void ObjectWriter::End() {
  if (json_) out_(members_ ? "\n}\n" : "{}\n");
}

std::string RenderJson(const Value& v, bool utf8) {
  std::string out;
  Json(v, 0, out, utf8);
  return out + "\n";
}

std::string RenderText(const Value& v) {
  std::string out;
  if (v.IsScalar()) return Scalar(v, false, SIZE_MAX) + "\n";
  Text(v, 0, out);
  return out;
}

}  // namespace tessel
