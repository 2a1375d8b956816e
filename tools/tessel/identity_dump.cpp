/*
 * Collects what identifies a package into one "identity" object, working from a single in-memory
 * copy of the file's front part. The resource reader, the scope byte and the uninstall entry's
 * texts all use that copy. A file that is too short or whose resources cannot be read leaves `doc`
 * untouched, since the object is attached only at the end. Parts that are not found are left out,
 * but the icon list is then shown empty.
 */
#include "identity_dump.h"

#include <algorithm>

#include "package/layout.h"
#include "package/scrambler.h"
#include "package/strings.h"
#include "package/writer/stub_resources.h"

namespace tessel {

void DumpIdentity(Stream& file, Value* doc) {
  const int64_t size = std::min<int64_t>(file.Size(), kPayloadOffset);
  std::string head(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  // The length check covers the two bytes of the texts' offset, which are read further down
  // without another check.
  if (size < kEntryTextsOffset + 2 || !file.Seek(0) || file.Read(&head[0], size) != size) return;
  std::vector<writer::Resource> resources;
  std::string error;
  if (!writer::ReadFileResources(head, &resources, &error)) return;

  Value id = Value::Object();
  const uint8_t scope = static_cast<uint8_t>(head[kScopeOffset]);
  // Any value but kScopeUser shows as "machine".
  id.Set("scope", scope == kScopeUser ? "user" : "machine");
  if (const writer::Resource* manifest = writer::FindResource(resources, writer::kRtManifest, writer::kOwnResourceId)) {
    const std::string& m = manifest->data;
    size_t at = m.find("level=\"");
    // 7 is the length of level=" and the text runs to the next quote: level="asInvoker" gives
    // asInvoker.
    if (at != std::string::npos) id.Set("level", m.substr(at + 7, m.find('"', at + 7) - at - 7));
  }
  std::vector<writer::IconImage> images;
  Value icon = Value::Array();
  if (writer::IconOf(resources, writer::kOwnResourceId, &images)) {
    for (const writer::IconImage& image : images) {
      Value v = Value::Object();
      // Icon directories keep each side in one byte, where 0 stands for 256.
      v.Set("size", DecimalText(image.width ? image.width : 256) + "x" + DecimalText(image.height ? image.height : 256));
      v.Set("bits", static_cast<int>(image.bits));
      v.Set("format", image.png ? "png" : "bitmap");
      v.Set("bytes", static_cast<int64_t>(image.data.size()));
      icon.Push(v);
    }
  }
  id.Set("icon", icon);
  if (const writer::Resource* version = writer::FindResource(resources, writer::kRtVersion, writer::kOwnResourceId)) {
    std::vector<std::pair<std::string, std::string>> strings;
    uint16_t numbers[4];
    if (writer::ReadVersionResource(version->data, &strings, numbers)) {
      Value v = Value::Object();
      v.Set("numbers", DecimalText(numbers[0]) + "." + DecimalText(numbers[1]) + "." + DecimalText(numbers[2]) + "." +
                           DecimalText(numbers[3]));
      for (const auto& s : strings) v.Set(s.first, s.second);
      id.Set("version", v);
    }
  }
  // Little-endian: the bytes 34 12 give 0x1234, or 4660. Zero means there are no texts.
  const uint32_t texts = static_cast<uint8_t>(head[kEntryTextsOffset]) |
                         static_cast<uint32_t>(static_cast<uint8_t>(head[kEntryTextsOffset + 1])) << 8;
  if (texts) {
    MemoryStream bytes(head);
    Value entry = Value::Object();
    entry.Set("offset", static_cast<int64_t>(texts));
    // An offset outside the copy still shows, without texts. The two texts lie one after the
    // other, so the order of the reads decides which is which.
    if (texts < head.size() && bytes.Seek(texts)) {
      entry.Set("DisplayVersion", ReadTrimmed(bytes));
      entry.Set("Publisher", ReadTrimmed(bytes));
    }
    id.Set("uninstall_entry", entry);
  }
  doc->Set("identity", id);
}

}  // namespace tessel
