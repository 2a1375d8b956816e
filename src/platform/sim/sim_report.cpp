/*
 * Turns two machine snapshots into a text list of differences. Files and shortcuts are first
 * indexed by folded path, while the registry maps are looked up by the keys they already have.
 * Each of the three parts writes removals first, then walks the new state for additions and
 * changes, so line order follows map keys and not the order of events. Equal snapshots give an
 * empty string.
 */
#include "platform/sim/sim_report.h"

#include <cstdio>

#include "platform/sim/sim_names.h"

namespace tessel {

namespace {

// Pads to two digits, so 1 prints as 0x01; the longest result, 0xFFFFFFFF, fits the buffer with
// its terminator.
std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%02X", v);
  return buffer;
}

std::string FileLine(const char* mark, const SimFileRecord& r) {
  if (r.folder) return std::string(mark) + " folder " + r.path + "\n";
  return std::string(mark) + " file " + r.path + " (" + std::to_string(r.size) + " bytes)\n";
}

// The data part of a .reg value line ("name"=data).
std::string ValueData(const std::string& line) {
  size_t at = 0;
  if (!line.empty() && line[0] == '"') {
    // A backslash skips the character after it, so an escaped quote does not end the name. For
    // "Dir"="x" the loop stops at 4, and the step past the quote puts at on the equals sign.
    for (at = 1; at < line.size() && line[at] != '"'; ++at)
      if (line[at] == '\\') ++at;
    ++at;
  } else {
    // An unquoted name is taken to be one character long, as in @="x", with the equals sign at 1.
    at = 1;
  }
  return at < line.size() ? line.substr(at + 1) : std::string();
}

}  // namespace

std::string DiffSnapshots(const SimSnapshot& before, const SimSnapshot& after) {
  std::string out;
  // The pointers refer into the two snapshots, which outlive this call. If two records fold to the
  // same name, the later one wins.
  std::map<std::string, const SimFileRecord*> old_files, new_files;
  for (const SimFileRecord& r : before.files) old_files[FoldName(r.path)] = &r;
  for (const SimFileRecord& r : after.files) new_files[FoldName(r.path)] = &r;
  for (const auto& o : old_files)
    if (!new_files.count(o.first)) out += FileLine("-", *o.second);
  for (const auto& n : new_files) {
    auto o = old_files.find(n.first);
    const SimFileRecord& r = *n.second;
    if (o == old_files.end()) {
      out += FileLine("+", r);
      continue;
    }
    const SimFileRecord& p = *o->second;
    // A file that became a folder, or the reverse, counts as a removal plus an addition, with no
    // further comparison.
    if (p.folder != r.folder) {
      out += FileLine("-", p) + FileLine("+", r);
      continue;
    }
    // The hash catches an edit that keeps the size, which then prints as 10 -> 10 bytes. The
    // attribute test below is separate, so one file can yield two lines.
    if (!r.folder && (p.size != r.size || p.hash != r.hash))
      out +=
          "* file " + r.path + " (" + std::to_string(p.size) + " -> " + std::to_string(r.size) + " bytes)\n";
    if (p.attributes != r.attributes)
      out += "* attributes " + r.path + " (" + Hex(p.attributes) + " -> " + Hex(r.attributes) + ")\n";
  }

  // A removed key is one line without its values; an added key lists them too.
  for (const auto& o : before.registry)
    if (!after.registry.count(o.first)) out += "- key " + o.second.section + "\n";
  for (const auto& n : after.registry) {
    auto o = before.registry.find(n.first);
    if (o == before.registry.end()) {
      out += "+ key " + n.second.section + "\n";
      for (const auto& v : n.second.values) out += "+ value " + n.second.section + " " + v.second + "\n";
      continue;
    }
    for (const auto& v : o->second.values)
      if (!n.second.values.count(v.first)) out += "- value " + n.second.section + " " + v.second + "\n";
    for (const auto& v : n.second.values) {
      auto ov = o->second.values.find(v.first);
      if (ov == o->second.values.end())
        out += "+ value " + n.second.section + " " + v.second + "\n";
      else if (ov->second != v.second)
        out += "* value " + n.second.section + " " + v.second + " (was " + ValueData(ov->second) + ")\n";
    }
  }

  // Holds the shortcut's path as written and its target. Only the target is compared, so a change
  // of arguments or icon alone adds no shortcut line.
  std::map<std::string, std::pair<std::string, std::string>> old_links, new_links;
  for (const auto& l : before.shortcuts) old_links[FoldName(l.first)] = {l.first, l.second.path};
  for (const auto& l : after.shortcuts) new_links[FoldName(l.first)] = {l.first, l.second.path};
  for (const auto& o : old_links)
    if (!new_links.count(o.first)) out += "- shortcut " + o.second.first + " -> " + o.second.second + "\n";
  for (const auto& n : new_links) {
    auto o = old_links.find(n.first);
    if (o == old_links.end())
      out += "+ shortcut " + n.second.first + " -> " + n.second.second + "\n";
    else if (o->second.second != n.second.second)
      out += "* shortcut " + n.second.first + " -> " + n.second.second + " (was " + o->second.second + ")\n";
  }
  return out;
}

}  // namespace tessel
