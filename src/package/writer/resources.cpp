#include "package/writer/resources.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "package/strings.h"

namespace tessel::writer {

namespace {

uint32_t Get(const std::string& b, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}
// The first eight bytes of an icon's directory entry, which a file's
// directory and a group resource share.
IconImage ReadIconEntry(const std::string& b, size_t e) {
  IconImage image;
  image.width = static_cast<uint8_t>(b[e]);
  image.height = static_cast<uint8_t>(b[e + 1]);
  image.colours = static_cast<uint8_t>(b[e + 2]);
  image.planes = static_cast<uint16_t>(Get(b, e + 4, 2));
  image.bits = static_cast<uint16_t>(Get(b, e + 6, 2));
  return image;
}
void Put(std::string* b, uint32_t v, int width) {
  for (int i = 0; i < width; ++i, v >>= 8) b->push_back(static_cast<char>(v & 0xFF));
}
void PutAt(std::string* b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i, v >>= 8) (*b)[at + i] = static_cast<char>(v & 0xFF);
}
void PadTo(std::string* b, size_t step) { b->resize((b->size() + step - 1) / step * step, '\0'); }

constexpr size_t kIcoHeader = 6, kIcoEntry = 16, kGroupEntry = 14;
constexpr size_t kBitmapHeader = 40;
const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};

// UTF-8 (checked by the manifest reader) to UTF-16LE, and back.
std::string Utf16(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t c = static_cast<uint8_t>(utf8[i]);
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = more ? c & (0x3F >> more) : c;
    ++i;
    for (int k = 0; k < more && i < utf8.size(); ++k, ++i) cp = cp << 6 | (static_cast<uint8_t>(utf8[i]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      Put(&out, 0xD800 | cp >> 10, 2);
      Put(&out, 0xDC00 | (cp & 0x3FF), 2);
    } else {
      Put(&out, cp, 2);
    }
  }
  return out;
}
std::string Utf8(const std::string& b, size_t at, size_t units) {
  std::string out;
  for (size_t k = 0; k < units; ++k) {
    uint32_t cp = Get(b, at + 2 * k, 2);
    if (cp >= 0xD800 && cp < 0xDC00 && k + 1 < units) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (Get(b, at + 2 * k + 2, 2) - 0xDC00);
      ++k;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

bool ParseIco(const std::string& file, std::vector<IconImage>* images, std::string* error) {
  images->clear();
  if (file.size() < kIcoHeader) {
    *error = "not an icon: " + DecimalText(static_cast<int64_t>(file.size())) + " bytes, less than its 6-byte header";
    return false;
  }
  if (Get(file, 0, 2) != 0 || Get(file, 2, 2) != 1) {
    *error = "not an icon: the header does not start with 0 and type 1";
    return false;
  }
  const uint32_t count = Get(file, 4, 2);
  if (count == 0) {
    *error = "the icon holds no image (count 0)";
    return false;
  }
  if (kIcoHeader + count * kIcoEntry > file.size()) {
    *error = "the icon says " + DecimalText(count) + " images, but its " +
             DecimalText(static_cast<int64_t>(file.size())) + " bytes hold the directory of " +
             DecimalText(static_cast<int64_t>((file.size() - kIcoHeader) / kIcoEntry)) + " at most";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = kIcoHeader + i * kIcoEntry;
    IconImage image = ReadIconEntry(file, e);
    const uint64_t size = Get(file, e + 8, 4), offset = Get(file, e + 12, 4);
    const std::string which = "image " + DecimalText(i + 1) + " of " + DecimalText(count) + ": ";
    if (size == 0) {
      *error = which + "size 0";
      return false;
    }
    if (offset < kIcoHeader + count * kIcoEntry) {
      *error = which + "offset " + DecimalText(static_cast<int64_t>(offset)) + " lies in the icon's directory";
      return false;
    }
    if (offset + size > file.size()) {
      *error = which + DecimalText(static_cast<int64_t>(size)) + " bytes at offset " +
               DecimalText(static_cast<int64_t>(offset)) + " reach beyond the file's " +
               DecimalText(static_cast<int64_t>(file.size())) + " bytes";
      return false;
    }
    image.data = file.substr(offset, size);
    image.png = size >= sizeof kPngSignature && image.data.compare(0, 8, kPngSignature, 8) == 0;
    if (!image.png && (size < kBitmapHeader || Get(image.data, 0, 4) != kBitmapHeader)) {
      *error = which + "neither a PNG nor a bitmap (a DIB starts with its 40-byte header)";
      return false;
    }
    images->push_back(std::move(image));
  }
  return true;
}

std::string IcoFile(const std::vector<IconImage>& images) {
  std::string out;
  Put(&out, 0, 2);
  Put(&out, 1, 2);
  Put(&out, static_cast<uint32_t>(images.size()), 2);
  uint32_t offset = static_cast<uint32_t>(kIcoHeader + images.size() * kIcoEntry);
  for (const IconImage& image : images) {
    out.push_back(static_cast<char>(image.width));
    out.push_back(static_cast<char>(image.height));
    out.push_back(static_cast<char>(image.colours));
    out.push_back('\0');
    Put(&out, image.planes, 2);
    Put(&out, image.bits, 2);
    Put(&out, static_cast<uint32_t>(image.data.size()), 4);
    Put(&out, offset, 4);
    offset += static_cast<uint32_t>(image.data.size());
  }
  for (const IconImage& image : images) out += image.data;
  return out;
}

std::string ResourceSection(std::vector<Resource>* list, uint32_t rva) {
  std::vector<Resource>& resources = *list;
  std::sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    return std::tie(a.type, a.id, a.language) < std::tie(b.type, b.id, b.language);
  });
  // type -> id -> language -> index into resources
  std::map<uint16_t, std::map<uint16_t, std::map<uint16_t, size_t>>> tree;
  for (size_t i = 0; i < resources.size(); ++i) tree[resources[i].type][resources[i].id][resources[i].language] = i;

  // Sizes first: directories, then data entries, then the data.
  auto directory_size = [](size_t entries) { return 16 + 8 * entries; };
  size_t dirs = directory_size(tree.size());
  for (auto& [type, ids] : tree) {
    dirs += directory_size(ids.size());
    for (auto& [id, languages] : ids) dirs += directory_size(languages.size());
  }
  const size_t entries_at = dirs;
  const size_t data_at = (entries_at + 16 * resources.size() + 7) / 8 * 8;

  std::string out(data_at, '\0');
  std::vector<uint32_t> entry_of(resources.size());
  size_t next_entry = entries_at;
  for (size_t i = 0; i < resources.size(); ++i) {
    entry_of[i] = static_cast<uint32_t>(next_entry);
    next_entry += 16;
    PutAt(&out, entry_of[i], rva + static_cast<uint32_t>(out.size()), 4);
    PutAt(&out, entry_of[i] + 4, static_cast<uint32_t>(resources[i].data.size()), 4);
    resources[i].offset = static_cast<uint32_t>(out.size());
    out += resources[i].data;
    PadTo(&out, 8);
  }

  // The directories, breadth by level: root, the types' id directories, the
  // ids' language directories.
  size_t next_dir = 0;
  auto open_directory = [&](size_t entries) {
    size_t at = next_dir;
    PutAt(&out, at + 14, static_cast<uint32_t>(entries), 2);  // all by id
    next_dir += directory_size(entries);
    return at;
  };
  const size_t root = open_directory(tree.size());
  std::vector<size_t> type_dirs;
  size_t k = 0;
  for (auto& [type, ids] : tree) {
    size_t dir = open_directory(ids.size());
    PutAt(&out, root + 16 + 8 * k, type, 4);
    PutAt(&out, root + 16 + 8 * k + 4, 0x80000000u | static_cast<uint32_t>(dir), 4);
    type_dirs.push_back(dir);
    ++k;
  }
  k = 0;
  for (auto& [type, ids] : tree) {
    size_t j = 0;
    for (auto& [id, languages] : ids) {
      size_t dir = open_directory(languages.size());
      PutAt(&out, type_dirs[k] + 16 + 8 * j, id, 4);
      PutAt(&out, type_dirs[k] + 16 + 8 * j + 4, 0x80000000u | static_cast<uint32_t>(dir), 4);
      size_t l = 0;
      for (auto& [language, index] : languages) {
        PutAt(&out, dir + 16 + 8 * l, language, 4);
        PutAt(&out, dir + 16 + 8 * l + 4, entry_of[index], 4);
        ++l;
      }
      ++j;
    }
    ++k;
  }
  return out;
}

bool ReadResourceSection(const std::string& section, uint32_t rva, std::vector<Resource>* out,
                         std::string* error) {
  out->clear();
  auto fail = [&](const std::string& why) {
    *error = "resource section: " + why;
    return false;
  };
  // Three levels: type, id, language; entries are counted against the bytes.
  struct Walk {
    const std::string& s;
    uint32_t rva;
    std::vector<Resource>* out;
    std::string why;
    int directories = 0;
    bool Dir(size_t at, int level, Resource r) {
      if (++directories > 4096) return Bad("more directories than a stub holds");
      if (at + 16 > s.size()) return Bad("a directory at " + DecimalText(static_cast<int64_t>(at)) + " beyond its end");
      size_t named = Get(s, at + 12, 2), ids = Get(s, at + 14, 2);
      if (at + 16 + 8 * (named + ids) > s.size()) return Bad("a directory's entries beyond its end");
      for (size_t i = named; i < named + ids; ++i) {
        size_t e = at + 16 + 8 * i;
        uint32_t name = Get(s, e, 4), target = Get(s, e + 4, 4);
        if (level == 0) r.type = static_cast<uint16_t>(name);
        if (level == 1) r.id = static_cast<uint16_t>(name);
        if (level == 2) r.language = static_cast<uint16_t>(name);
        bool sub = target & 0x80000000u;
        target &= 0x7FFFFFFFu;
        if (level < 2) {
          if (!sub) return Bad("data where a directory belongs");
          if (!Dir(target, level + 1, r)) return false;
          continue;
        }
        if (sub || target + 16 > s.size()) return Bad("a data entry beyond the section");
        uint32_t data = Get(s, target, 4), size = Get(s, target + 4, 4);
        if (data < rva || uint64_t{data} - rva + size > s.size())
          return Bad("data of " + DecimalText(size) + " bytes at RVA " + DecimalText(data) + " outside the section");
        r.data = s.substr(data - rva, size);
        out->push_back(r);
      }
      return true;
    }
    bool Bad(const std::string& w) {
      why = w;
      return false;
    }
  } walk{section, rva, out, "", 0};
  if (!walk.Dir(0, 0, Resource{})) return fail(walk.why);
  return true;
}

const Resource* FindResource(const std::vector<Resource>& resources, uint16_t type, uint16_t id) {
  for (const Resource& r : resources)
    if (r.type == type && r.id == id) return &r;
  return nullptr;
}

void AddIcon(const std::vector<IconImage>& images, std::vector<Resource>* out) {
  Resource group{kRtGroupIcon, kOwnResourceId, kResourceLanguage, ""};
  Put(&group.data, 0, 2);
  Put(&group.data, 1, 2);
  Put(&group.data, static_cast<uint32_t>(images.size()), 2);
  uint16_t id = 1;
  for (const IconImage& image : images) {
    group.data.push_back(static_cast<char>(image.width));
    group.data.push_back(static_cast<char>(image.height));
    group.data.push_back(static_cast<char>(image.colours));
    group.data.push_back('\0');
    Put(&group.data, image.planes, 2);
    Put(&group.data, image.bits, 2);
    Put(&group.data, static_cast<uint32_t>(image.data.size()), 4);
    Put(&group.data, id, 2);
    out->push_back({kRtIcon, id++, kResourceLanguage, image.data});
  }
  out->push_back(std::move(group));
}

bool IconOf(const std::vector<Resource>& resources, uint16_t id, std::vector<IconImage>* images) {
  images->clear();
  const Resource* group = FindResource(resources, kRtGroupIcon, id);
  if (!group || group->data.size() < kIcoHeader) return false;
  const std::string& g = group->data;
  size_t count = Get(g, 4, 2);
  if (kIcoHeader + count * kGroupEntry > g.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    size_t e = kIcoHeader + i * kGroupEntry;
    const Resource* data = FindResource(resources, kRtIcon, static_cast<uint16_t>(Get(g, e + 12, 2)));
    if (!data) return false;
    IconImage image = ReadIconEntry(g, e);
    image.data = data->data;
    image.png = image.data.compare(0, 8, std::string(kPngSignature, 8)) == 0;
    images->push_back(std::move(image));
  }
  return true;
}

namespace {

// One node of a version resource: u16 length, u16 value length, u16 type
// (1: text), its key in UTF-16 with a 0, padding to 4, the value, then its
// children, each starting on a 4-byte step. The length counts no padding
// after the node.
std::string VersionNode(const std::string& key, const std::string& value, uint16_t value_length, bool text,
                        const std::vector<std::string>& children) {
  std::string n(6, '\0');
  n += Utf16(key);
  Put(&n, 0, 2);
  PadTo(&n, 4);
  n += value;
  for (const std::string& child : children) {
    PadTo(&n, 4);
    n += child;
  }
  PutAt(&n, 0, static_cast<uint32_t>(n.size()), 2);
  PutAt(&n, 2, value_length, 2);
  PutAt(&n, 4, text ? 1 : 0, 2);
  return n;
}

}  // namespace

std::string VersionResource(const VersionInfo& info) {
  const std::pair<const char*, const std::string*> kStrings[] = {
      {"CompanyName", &info.company},          {"FileDescription", &info.description},
      {"FileVersion", &info.version_text},     {"LegalCopyright", &info.copyright},
      {"OriginalFilename", &info.original_filename}, {"ProductName", &info.product},
      {"ProductVersion", &info.version_text},
  };
  std::vector<std::string> strings;
  for (const auto& [key, value] : kStrings) {
    if (value->empty()) continue;
    std::string text = Utf16(*value);
    Put(&text, 0, 2);
    strings.push_back(VersionNode(key, text, static_cast<uint16_t>(text.size() / 2), true, {}));
  }
  // US English, Unicode: the language and code page the table is named for.
  std::string table = VersionNode("040904B0", "", 0, true, strings);
  std::string string_info = VersionNode("StringFileInfo", "", 0, true, {table});
  std::string translation;
  Put(&translation, 0x0409, 2);
  Put(&translation, 1200, 2);
  std::string var = VersionNode("Translation", translation, 4, false, {});
  std::string var_info = VersionNode("VarFileInfo", "", 0, true, {var});

  std::string fixed;
  Put(&fixed, 0xFEEF04BDu, 4);  // signature
  Put(&fixed, 0x00010000u, 4);  // structure version
  const uint32_t high = static_cast<uint32_t>(info.version[0]) << 16 | info.version[1];
  const uint32_t low = static_cast<uint32_t>(info.version[2]) << 16 | info.version[3];
  for (int twice = 0; twice < 2; ++twice) {  // file, then product
    Put(&fixed, high, 4);
    Put(&fixed, low, 4);
  }
  Put(&fixed, 0x3F, 4);        // flags mask
  Put(&fixed, 0, 4);           // flags
  Put(&fixed, 0x00040004u, 4); // VOS_NT_WINDOWS32
  Put(&fixed, 1, 4);           // VFT_APP
  Put(&fixed, 0, 4);           // subtype
  Put(&fixed, 0, 4);           // date, high
  Put(&fixed, 0, 4);           // date, low
  return VersionNode("VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false, {string_info, var_info});
}

bool ReadVersionResource(const std::string& data, std::vector<std::pair<std::string, std::string>>* strings,
                         uint16_t version[4]) {
  strings->clear();
  // Returns the node's end, or 0 when it does not fit; `visit` gets the
  // node's key, its value's offset and length (in bytes) and its children's
  // start.
  struct Node {
    size_t end = 0, value = 0, value_bytes = 0, children = 0;
    std::string key;
  };
  auto read = [&](size_t at, size_t limit, Node* n) {
    if (at + 6 > limit) return false;
    size_t length = Get(data, at, 2), value_length = Get(data, at + 2, 2), text = Get(data, at + 4, 2);
    if (length < 6 || at + length > limit) return false;
    n->end = at + length;
    size_t k = at + 6;
    while (k + 2 <= n->end && Get(data, k, 2) != 0) k += 2;
    if (k + 2 > n->end) return false;
    n->key = Utf8(data, at + 6, (k - at - 6) / 2);
    n->value = (k + 2 + 3) / 4 * 4;
    n->value_bytes = text ? value_length * 2 : value_length;
    if (n->value + n->value_bytes > n->end) {
      if (n->value > n->end) return false;
      n->value_bytes = n->end - n->value;
    }
    n->children = (n->value + n->value_bytes + 3) / 4 * 4;
    return true;
  };
  Node root;
  if (!read(0, data.size(), &root) || root.key != "VS_VERSION_INFO" || root.value_bytes < 52 ||
      Get(data, root.value, 4) != 0xFEEF04BDu)
    return false;
  uint32_t high = Get(data, root.value + 8, 4), low = Get(data, root.value + 12, 4);
  version[0] = static_cast<uint16_t>(high >> 16);
  version[1] = static_cast<uint16_t>(high);
  version[2] = static_cast<uint16_t>(low >> 16);
  version[3] = static_cast<uint16_t>(low);
  for (size_t at = root.children; at < root.end;) {
    Node info;
    if (!read(at, root.end, &info)) return false;
    if (info.key == "StringFileInfo") {
      for (size_t t = info.children; t < info.end;) {
        Node table;
        if (!read(t, info.end, &table)) return false;
        for (size_t s = table.children; s < table.end;) {
          Node str;
          if (!read(s, table.end, &str)) return false;
          size_t units = str.value_bytes / 2;
          while (units && Get(data, str.value + 2 * (units - 1), 2) == 0) --units;
          strings->emplace_back(str.key, Utf8(data, str.value, units));
          s = (str.end + 3) / 4 * 4;
        }
        t = (table.end + 3) / 4 * 4;
      }
    }
    at = (info.end + 3) / 4 * 4;
  }
  return true;
}

}  // namespace tessel::writer
