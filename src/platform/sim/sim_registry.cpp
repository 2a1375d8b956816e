/*
 * Keeps a registry in memory as four trees of nodes, reads and writes it as .reg text, and lets
 * faults be injected into opens, writes and deletions. Callers open a path to get a numeric key,
 * and later calls turn that key back into its node through Live, which refuses it once the node is
 * marked deleted. Children are looked up by folded name while each node keeps the spelling it was
 * created with. Whatever takes a node out of the tree must therefore mark it deleted first, or
 * handles still open would go on working on a detached key.
 */
#include "platform/sim/sim_registry.h"

#include <iterator>

#include "platform/name_chars.h"
#include "platform/sim/sim_names.h"

namespace tessel {

namespace {

constexpr size_t kMaxKeyName = 255;
const char kHex[] = "0123456789abcdef";

// The user's classes are a key of HKEY_CURRENT_USER, as on Windows.
int RootIndex(RegRoot root) { return root == RegRoot::kUserClasses ? 1 : static_cast<int>(root); }
// Goes together with RootIndex: that one picks the user's tree, this one puts the classes key in
// front of the path. Using only one of them would reach the wrong key. An empty path gets no
// trailing backslash.
std::string UnderRoot(RegRoot root, const std::string& path) {
  if (root != RegRoot::kUserClasses) return path;
  return path.empty() ? std::string(kUserClassesKey) : std::string(kUserClassesKey) + "\\" + path;
}

// Unquote reverses this: C:\a goes out as "C:\\a" and comes back as C:\a. Both work byte by byte,
// so a second byte of a character that equals a backslash is doubled here and halved again there.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Reads a quoted .reg string at s[*at] (which is the opening quote).
bool Unquote(const std::string& s, size_t* at, std::string* out) {
  out->clear();
  // The caller's position moves only when the closing quote is found, and then to just past it. On
  // failure the output holds the part read so far.
  size_t i = *at + 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    // A backslash escapes only a backslash or a quote; before any other byte it stays in the text
    // as it is.
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) c = s[++i];
    out->push_back(c);
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "41,42,00" to bytes.
bool HexBytes(const std::string& list, std::string* out) {
  out->clear();
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == ',')) ++i;
    if (i >= list.size()) break;
    // A lone last digit is refused. Separators are skipped in runs and are not required, so
    // "41,42" and "4142" both give the two bytes "AB", and an empty list gives an empty string.
    if (i + 1 >= list.size()) return false;
    int hi = HexDigit(list[i]), lo = HexDigit(list[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// Load splits at line feeds only, so the carriage return of a CR LF ending is still there and is
// removed here.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

}  // namespace

SimRegistry::SimRegistry(SimFaults& faults) : faults_(faults) { Clear(); }

SimRegistry::~SimRegistry() = default;

void SimRegistry::Clear() {
  for (int i = 0; i < 4; ++i) {
    // Handles share ownership of their nodes, so an old tree can outlive its root. Marking every
    // node deleted makes those handles fail. On the constructor's call the roots are still null.
    if (roots_[i]) DeleteTree(*roots_[i]);
    roots_[i] = std::make_shared<Node>();
    roots_[i]->name = kRegRootNames[i];
  }
}

void SimRegistry::AddDefaults() {
  // Four backslashes in the quoted value are two in the .reg text and one in the stored string.
  // Key paths are not escaped in .reg text, so two are enough there.
  Load(
      "REGEDIT4\r\n"
      "[HKEY_CLASSES_ROOT\\*\\shell]\r\n"
      "[HKEY_CLASSES_ROOT\\Applications]\r\n"
      "[HKEY_CLASSES_ROOT\\dllfile\\shell]\r\n"
      "[HKEY_CLASSES_ROOT\\exefile\\shell]\r\n"
      "[HKEY_CLASSES_ROOT\\Folder\\shell]\r\n"
      "[HKEY_CURRENT_USER\\Software]\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
      "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall]\r\n"
      "[HKEY_USERS\\.DEFAULT]\r\n");
}

// RegOpenKeyEx's path rules: no leading backslash, no empty component, one
// trailing backslash tolerated, components of at most 255 characters.
bool SimRegistry::SplitPath(const std::string& path, std::vector<std::string>* parts) {
  parts->clear();
  std::string p = path;
  // The code page matters here: a last byte that looks like a backslash but is the second half of
  // a character is part of the name and must stay.
  if (LastCharIs(SimAnsiCodePage(), p, '\\')) p.pop_back();
  // An empty path is valid and gives no parts, which makes Find and MakePath return the key they
  // start from. A path of just one backslash is refused.
  if (p.empty()) return path.empty();
  size_t start = 0;
  for (;;) {
    size_t end = FindFirstChar(SimAnsiCodePage(), p, "\\", start);
    std::string part = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part.size() > kMaxKeyName) return false;
    parts->push_back(part);
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

SimRegistry::NodePtr SimRegistry::Find(NodePtr from, const std::string& path) const {
  std::vector<std::string> parts;
  if (!from || from->deleted || !SplitPath(path, &parts)) return nullptr;
  for (const std::string& part : parts) {
    // The children are keyed by folded name, so a lookup with an unfolded part would miss keys
    // that exist.
    auto it = from->children.find(FoldName(part));
    if (it == from->children.end()) return nullptr;
    from = it->second;
  }
  return from;
}

SimRegistry::NodePtr SimRegistry::MakePath(NodePtr from, const std::string& path) {
  std::vector<std::string> parts;
  // The whole path is checked before the first node is made, so a malformed path leaves no
  // half-built chain of keys behind.
  if (!from || from->deleted || !SplitPath(path, &parts)) return nullptr;
  for (const std::string& part : parts) {
    NodePtr& slot = from->children[FoldName(part)];
    if (!slot) {
      slot = std::make_shared<Node>();
      // Only a new node takes the caller's spelling. Making "Foo" and later "FOO" reaches the same
      // node, still named "Foo".
      slot->name = part;
    }
    from = slot;
  }
  return from;
}

RegKey SimRegistry::AddHandle(NodePtr node, bool write) {
  // A failed Find or MakePath arrives here as null and becomes 0, the same result the open calls
  // give for an injected fault.
  if (!node) return 0;
  RegKey key = next_handle_;
  next_handle_ += 4;
  handles_[key] = {node, write};
  return key;
}

// The node behind an open key, or null when the key is not open, was
// deleted meanwhile, or lacks the write access asked for.
SimRegistry::Node* SimRegistry::Live(RegKey key, bool write) {
  auto it = handles_.find(key);
  // The handle keeps the node alive after it has left the tree, so the flag can still be read
  // here. Callers must ask again on each call and not keep the raw pointer.
  if (it == handles_.end() || it->second.node->deleted) return nullptr;
  if (write && !it->second.write) return nullptr;
  return it->second.node.get();
}

RegKey SimRegistry::OpenRead(RegRoot root, const std::string& path) {
  SimFault fault;
  if (faults_.Check(SimOp::kRegOpen, &fault)) return 0;
  return AddHandle(Find(roots_[RootIndex(root)], UnderRoot(root, path)), false);
}

RegKey SimRegistry::OpenWrite(RegRoot root, const std::string& path) {
  SimFault fault;
  if (faults_.Check(SimOp::kRegOpen, &fault)) return 0;
  // Opens only what exists; a missing key gives 0, where Create would make it and every missing
  // level above it.
  return AddHandle(Find(roots_[RootIndex(root)], UnderRoot(root, path)), true);
}

RegKey SimRegistry::Create(RegRoot root, const std::string& path) {
  SimFault fault;
  // Checked before MakePath, so an injected fault leaves the tree unchanged.
  if (faults_.Check(SimOp::kRegOpen, &fault)) return 0;
  return AddHandle(MakePath(roots_[RootIndex(root)], UnderRoot(root, path)), true);
}

void SimRegistry::Close(RegKey key) { handles_.erase(key); }

// An empty name stands for the default value, written as @ in .reg text. The pointer is into the
// vector and holds only until a value is added or erased.
SimRegistry::Value* SimRegistry::FindValue(Node& node, const std::string& name) {
  for (Value& v : node.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

void SimRegistry::SetValue(Node& node, const Value& value) {
  if (Value* v = FindValue(node, value.name)) {
    v->data = value.data;  // the name keeps the case it was created with
    v->type = value.type;
  } else {
    // New values go to the end and replaced ones keep their place, so Dump writes a key's values
    // in the order they were created.
    node.values.push_back(value);
  }
}

bool SimRegistry::ReadString(RegKey key, const std::string& name, std::string* value) {
  Node* node = Live(key, false);
  if (!node) return false;
  Value* v = FindValue(*node, name);
  // Numbers and binary data are held as .reg text, not as their value, and so are refused here. An
  // expandable string is returned with its variables unexpanded. The output is untouched on
  // failure.
  if (!v || v->type == Type::kOther) return false;
  *value = v->data;
  return true;
}

bool SimRegistry::SetString(RegKey key, const std::string& name, const std::string& value) {
  SimFault fault;
  if (faults_.Check(SimOp::kRegSet, &fault)) return false;
  Node* node = Live(key, true);
  if (!node) return false;
  // REG_SZ data ends at its terminator.
  SetValue(*node, {name, value.substr(0, value.find('\0')), Type::kString});
  return true;
}

bool SimRegistry::SetNumber(RegKey key, const std::string& name, uint32_t value) {
  SimFault fault;
  if (faults_.Check(SimOp::kRegSet, &fault)) return false;
  Node* node = Live(key, true);
  if (!node) return false;
  std::string data = "dword:";
  // Takes four bits at a time from the top, always eight digits: 26 becomes dword:0000001a.
  // ValueLine later writes this text out unchanged.
  for (int shift = 28; shift >= 0; shift -= 4) data += kHex[(value >> shift) & 15];
  SetValue(*node, {name, data, Type::kOther});
  return true;
}

bool SimRegistry::DeleteValue(RegKey key, const std::string& name) {
  SimFault fault;
  if (faults_.Check(SimOp::kRegDelete, &fault)) return false;
  Node* node = Live(key, true);
  if (!node) return false;
  for (size_t i = 0; i < node->values.size(); ++i) {
    if (SameName(node->values[i].name, name)) {
      node->values.erase(node->values.begin() + static_cast<long>(i));
      return true;
    }
  }
  // A value that is not there counts as a failure, whereas a deletion line in Load succeeds either
  // way.
  return false;
}

// RegDeleteKey: the parent's access does not matter, and a key that still
// has subkeys is refused (access denied), as on Windows NT.
bool SimRegistry::DeleteSubkey(RegKey key, const std::string& name) {
  SimFault fault;
  if (faults_.Check(SimOp::kRegDelete, &fault)) return false;
  Node* node = Live(key, false);
  std::vector<std::string> parts;
  // A path without parts is refused, so a key cannot be used to delete itself.
  if (!node || !SplitPath(name, &parts) || parts.empty()) return false;
  Node* parent = node;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = parent->children.find(FoldName(parts[i]));
    if (it == parent->children.end()) return false;
    parent = it->second.get();
  }
  auto it = parent->children.find(FoldName(parts.back()));
  if (it == parent->children.end() || !it->second->children.empty()) return false;
  it->second->deleted = true;  // open handles to it now fail
  // This ends the iterator and may free the node, so the deleted flag has to be set before it.
  parent->children.erase(it);
  return true;
}

bool SimRegistry::SubkeyCount(RegKey key, uint32_t* count) {
  Node* node = Live(key, false);
  if (!node) return false;
  *count = static_cast<uint32_t>(node->children.size());
  return true;
}

bool SimRegistry::SubkeyName(RegKey key, uint32_t index, std::string* name) {
  Node* node = Live(key, false);
  // The index is a position among the present children. After a deletion the later ones move down
  // by one, so a caller that deletes while counting up would skip keys.
  if (!node || index >= node->children.size()) return false;
  auto it = node->children.begin();
  std::advance(it, index);
  *name = it->second->name;
  return true;
}

// Marks the node and everything below it, so handles at any depth fail. It does not unlink the
// node from its parent; the caller does that afterwards.
void SimRegistry::DeleteTree(Node& node) {
  for (auto& child : node.children) DeleteTree(*child.second);
  node.children.clear();
  node.deleted = true;
}

std::string SimRegistry::ValueLine(const Value& v) {
  std::string line = v.name.empty() ? "@" : Quote(v.name);
  line += "=";
  if (v.type == Type::kOther) return line + v.data;
  bool plain = v.type == Type::kString;
  // Read as unsigned, since bytes from 128 up could otherwise be negative and pass for control
  // characters.
  for (unsigned char c : v.data)
    if (c < 32) plain = false;
  if (plain) return line + Quote(v.data);
  // REGEDIT4 cannot quote line breaks: such a string goes out as its bytes.
  line += v.type == Type::kString ? "hex(1):" : "hex(2):";
  // The terminator belongs to the data in hex form: an A and a line feed give hex(1):41,0a,00.
  // LoadLine cuts it off again.
  std::string bytes = v.data + '\0';
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (i) line += ",";
    line += kHex[c >> 4];
    line += kHex[c & 15];
  }
  return line;
}

void SimRegistry::DumpNode(const Node& node, const std::string& path, std::string* out) const {
  // A path without a backslash is a root, which gets a section only when it has values. Any other
  // key is written even when empty, or loading the dump would lose it.
  if (!node.values.empty() || path.find('\\') != std::string::npos) {
    *out += "[" + path + "]\r\n";
    for (const Value& v : node.values) *out += ValueLine(v) + "\r\n";
    *out += "\r\n";
  }
  for (const auto& child : node.children) DumpNode(*child.second, path + "\\" + child.second->name, out);
}

std::string SimRegistry::Dump() const {
  std::string out = "REGEDIT4\r\n\r\n";
  for (int i = 0; i < 4; ++i) DumpNode(*roots_[i], kRegRootNames[i], &out);
  return out;
}

void SimRegistry::FlattenNode(const Node& node, const std::string& path,
                              std::map<std::string, SimRegKeyState>* out) const {
  // Paths and value names are folded as map keys, so two snapshots match whatever the case, while
  // the section and value lines keep the original spelling. Unlike in Dump, empty roots are
  // included.
  SimRegKeyState& state = (*out)[FoldName(path)];
  state.section = "[" + path + "]";
  for (const Value& v : node.values) state.values[FoldName(v.name)] = ValueLine(v);
  for (const auto& child : node.children) FlattenNode(*child.second, path + "\\" + child.second->name, out);
}

std::map<std::string, SimRegKeyState> SimRegistry::Flatten() const {
  std::map<std::string, SimRegKeyState> out;
  for (int i = 0; i < 4; ++i) FlattenNode(*roots_[i], kRegRootNames[i], &out);
  return out;
}

bool SimRegistry::Load(const std::string& text) {
  // Lines, with a value's hex list continued over lines ending in "\".
  std::vector<std::string> lines;
  std::string pending;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    bool hex_value =
        !line.empty() && line[0] != '[' && line.back() == '\\' && line.find("=hex") != std::string::npos;
    if (hex_value) {
      line.pop_back();
      pending += line;
      continue;
    }
    lines.push_back(pending + line);
    pending.clear();
  }
  if (!pending.empty()) lines.push_back(pending);
  size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  if (first == lines.size()) return false;
  std::string header = lines[first];
  if (header.size() >= 3 && header.compare(0, 3, "\xEF\xBB\xBF") == 0) header = header.substr(3);
  // Nothing has been changed up to this point, so a wrong header leaves the registry as it was.
  // From here on lines take effect one by one and are not rolled back: false can also mean that
  // only some were applied.
  if (header != "REGEDIT4" && header != "Windows Registry Editor Version 5.00") return false;
  // A key whose name the text cannot hold again (a line break in it, a last
  // lead byte that takes the separator after it) costs its own lines only.
  NodePtr current;
  bool all = true;
  for (size_t i = first + 1; i < lines.size(); ++i)
    if (!LoadLine(lines[i], &current)) all = false;
  return all;
}

bool SimRegistry::LoadLine(const std::string& line, NodePtr* current) {
  if (line.empty() || line[0] == ';') return true;
  if (line[0] == '[') {
    // Searched from the end because a key name may itself contain a closing bracket.
    size_t close = line.rfind(']');
    if (close == std::string::npos) return false;
    std::string path = line.substr(1, close - 1);
    bool remove = !path.empty() && path[0] == '-';
    if (remove) path = path.substr(1);
    size_t slash = path.find('\\');
    std::string root_name = path.substr(0, slash);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    int root = -1;
    for (int r = 0; r < 4; ++r)
      if (SameName(root_name, kRegRootNames[r])) root = r;
    if (root < 0) return false;
    // Cleared before the path is used, so value lines after a removal section or a refused path
    // fail instead of landing in the previous key.
    current->reset();
    if (remove) {
      std::vector<std::string> parts;
      // Requires at least one part below the root, so a root itself cannot be removed.
      if (!SplitPath(rest, &parts) || parts.empty()) return false;
      NodePtr parent = roots_[root];
      for (size_t i = 0; parent && i + 1 < parts.size(); ++i) {
        auto it = parent->children.find(FoldName(parts[i]));
        parent = it == parent->children.end() ? nullptr : it->second;
      }
      // A key that is already absent counts as removed.
      if (!parent) return true;
      auto it = parent->children.find(FoldName(parts.back()));
      if (it != parent->children.end()) {
        // Takes the subkeys along, where DeleteSubkey refuses a key that has some.
        DeleteTree(*it->second);
        parent->children.erase(it);
      }
      return true;
    }
    *current = MakePath(roots_[root], rest);
    return *current != nullptr;
  }
  if (!*current) return false;
  Value v;
  size_t at = 0;
  // The name stays empty, which is how the default value is stored.
  if (line[0] == '@') {
    at = 1;
  } else if (line[0] != '"' || !Unquote(line, &at, &v.name)) {
    return false;
  }
  while (at < line.size() && line[at] == ' ') ++at;
  if (at >= line.size() || line[at] != '=') return false;
  std::string data = Trim(line.substr(at + 1));
  if (data == "-") {
    Node& node = **current;
    for (size_t i = 0; i < node.values.size(); ++i)
      if (SameName(node.values[i].name, v.name))
        node.values.erase(node.values.begin() + static_cast<long>(i));
    return true;
  }
  if (!data.empty() && data[0] == '"') {
    size_t q = 0;
    if (!Unquote(data, &q, &v.data)) return false;
  } else if (data.compare(0, 7, "hex(1):") == 0 || data.compare(0, 7, "hex(2):") == 0) {
    // These two forms must be tested before the general hex prefix below, which would match them
    // too and store them as unreadable text.
    if (!HexBytes(data.substr(7), &v.data)) return false;
    // Cuts at the first zero byte, as SetString does: 41,00 becomes "A".
    v.data = v.data.substr(0, v.data.find('\0'));
    // Index 4 is the digit in the brackets, so hex(2): marks an expandable string.
    if (data[4] == '2') v.type = Type::kExpandString;
  } else if (data.compare(0, 6, "dword:") == 0 || data.compare(0, 3, "hex") == 0) {
    v.type = Type::kOther;
    // Kept as written, so ValueLine gives the same text back.
    v.data = data;
  } else {
    return false;
  }
  SetValue(**current, v);
  return true;
}

}  // namespace tessel
