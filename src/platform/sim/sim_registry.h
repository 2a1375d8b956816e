// The simulated registry: one in-memory key tree per root, with Windows'
// rules (names case-insensitive but kept as created, subkeys enumerated in
// alphabetical order, a key with subkeys cannot be deleted, a key opened for
// reading cannot be written), dumped and loaded as REGEDIT4 text.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/sim/sim_faults.h"

namespace tessel {

// One key of a flattened registry, for diffs: its section header and its
// values, each as the line a .reg file carries, by folded value name.
struct SimRegKeyState {
  std::string section;  // "[HKEY_LOCAL_MACHINE\SOFTWARE\...]"
  std::map<std::string, std::string> values;
};

class SimRegistry final : public Registry {
 public:
  explicit SimRegistry(SimFaults& faults);
  ~SimRegistry() override;

  RegKey OpenRead(RegRoot root, const std::string& path) override;
  RegKey OpenWrite(RegRoot root, const std::string& path) override;
  RegKey Create(RegRoot root, const std::string& path) override;
  void Close(RegKey key) override;
  bool ReadString(RegKey key, const std::string& name, std::string* value) override;
  bool SetString(RegKey key, const std::string& name, const std::string& value) override;
  bool SetNumber(RegKey key, const std::string& name, uint32_t value) override;
  bool DeleteValue(RegKey key, const std::string& name) override;
  bool DeleteSubkey(RegKey key, const std::string& name) override;
  bool SubkeyCount(RegKey key, uint32_t* count) override;
  bool SubkeyName(RegKey key, uint32_t index, std::string* name) override;

  // The machine behind it.
  // REGEDIT4 text of every root: a section per key (in enumeration order,
  // depth first), values in the order they were first set, CR LF lines.
  std::string Dump() const;
  // Merges .reg text as "regedit /s" does: sections create keys, "[-...]"
  // deletes a tree, "name"=- deletes a value. REG_EXPAND_SZ (hex(2):)
  // reads as a string, as the real backend reads it; other types (dword:,
  // hex:) are kept as they are written and do not read as strings. A line it
  // cannot read is left out, and so are the values of a section it cannot
  // read; false when there was one.
  bool Load(const std::string& text);
  void Clear();
  // What a fresh 32-bit Windows has that the installer looks at or writes
  // below: the CurrentVersion key with "ProgramFilesDir", its Uninstall and
  // Run keys, and the class keys that shell verbs go under.
  void AddDefaults();
  size_t OpenHandles() const { return handles_.size(); }
  // Every key by folded full path.
  std::map<std::string, SimRegKeyState> Flatten() const;

 private:
  enum class Type { kString, kExpandString, kOther };
  struct Value {
    std::string name;
    std::string data;  // kOther: the .reg form of the data, as loaded
    Type type = Type::kString;
  };
  struct Node {
    std::string name;
    std::vector<Value> values;
    std::map<std::string, std::shared_ptr<Node>> children;  // by folded name
    bool deleted = false;
  };
  using NodePtr = std::shared_ptr<Node>;
  struct Handle {
    NodePtr node;
    bool write;
  };

  static bool SplitPath(const std::string& path, std::vector<std::string>* parts);
  NodePtr Find(NodePtr from, const std::string& path) const;
  NodePtr MakePath(NodePtr from, const std::string& path);
  RegKey AddHandle(NodePtr node, bool write);
  Node* Live(RegKey key, bool write);
  static Value* FindValue(Node& node, const std::string& name);
  void SetValue(Node& node, const Value& value);
  bool LoadLine(const std::string& line, NodePtr* current);
  static void DeleteTree(Node& node);
  void DumpNode(const Node& node, const std::string& path, std::string* out) const;
  void FlattenNode(const Node& node, const std::string& path,
                   std::map<std::string, SimRegKeyState>* out) const;
  static std::string ValueLine(const Value& v);

  SimFaults& faults_;
  NodePtr roots_[4];
  std::map<RegKey, Handle> handles_;
  RegKey next_handle_ = 0x100;
};

}  // namespace tessel
