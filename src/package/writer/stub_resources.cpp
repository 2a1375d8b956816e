#include "package/writer/stub_resources.h"

#include "package/layout.h"
#include "package/strings.h"
#include "package/writer/pe_image.h"

namespace tessel::writer {

namespace {

bool ResourceSectionOf(const PeImage& image, const PeSection** rsrc, std::string* error) {
  uint32_t size = 0;
  uint32_t rva = image.Directory(kDirectoryResource, &size);
  *rsrc = rva ? image.AtRva(rva) : nullptr;
  if (!*rsrc || (*rsrc)->name != ".rsrc" || (*rsrc)->virtual_address != rva) {
    *error = "the stub has no resource section of its own (.rsrc, named by the resource directory)";
    return false;
  }
  if (&image.sections.back() != *rsrc) {
    *error = "the stub's resource section is not its last, so it cannot grow";
    return false;
  }
  return true;
}

}  // namespace

bool ReadFileResources(const std::string& file, std::vector<Resource>* resources, std::string* error) {
  PeImage image;
  if (!PeImage::Parse(file, &image, error)) return false;
  uint32_t size = 0;
  uint32_t rva = image.Directory(kDirectoryResource, &size);
  const PeSection* section = rva ? image.AtRva(rva) : nullptr;
  if (!section) {
    *error = "no resource section";
    return false;
  }
  std::string bytes = section->raw.substr(rva - section->virtual_address);
  return ReadResourceSection(bytes, rva, resources, error);
}

bool WriteStubResources(const std::string& stub, const PackageIdentity& identity, uint8_t scope,
                        std::string* out, uint16_t* entry_texts, std::string* error) {
  *entry_texts = 0;
  PeImage image;
  if (!PeImage::Parse(stub, &image, error)) {
    *error = "the stub: " + *error;
    return false;
  }
  const PeSection* rsrc = nullptr;
  if (!ResourceSectionOf(image, &rsrc, error)) return false;
  std::vector<Resource> own;
  if (!ReadResourceSection(rsrc->raw, rsrc->virtual_address, &own, error)) {
    *error = "the stub's " + *error;
    return false;
  }

  std::vector<Resource> resources;
  const Resource* manifest = FindResource(own, kRtManifest, kOwnResourceId);
  if (!manifest || manifest->data.find(kAdministratorLevel) == std::string::npos) {
    *error = "the stub's manifest resource (1) is missing or asks for no administrator level";
    return false;
  }
  Resource level = *manifest;
  if (scope == kScopeUser) {
    // A per-user install writes only the user's own places.
    const std::string from = kAdministratorLevel;
    level.data.replace(level.data.find(from), from.size(), kInvokerLevel);
  }
  resources.push_back(level);

  std::vector<IconImage> images;
  if (!identity.icon.empty()) {
    if (!ParseIco(identity.icon, &images, error)) return false;
  } else {
    IconOf(own, kOwnResourceId, &images);  // none: the package has no icon either
  }
  if (!images.empty()) AddIcon(images, &resources);

  VersionInfo info;
  for (int i = 0; i < 4; ++i) info.version[i] = identity.version[i];
  info.version_text = identity.version_text;
  info.product = identity.product;
  info.company = identity.company;
  info.description = identity.description;
  info.copyright = identity.copyright;
  info.original_filename = identity.original_filename;
  resources.push_back({kRtVersion, kOwnResourceId, kResourceLanguage, VersionResource(info)});

  std::string texts;
  if (identity.full_entry) {
    std::string version, publisher;
    if (!EncodeScrambledString(identity.display_version, &version) ||
        !EncodeScrambledString(identity.publisher, &publisher)) {
      *error = "the uninstall entry's version or publisher is longer than 255 bytes";
      return false;
    }
    texts = version + publisher;
    resources.push_back({kRtRcData, kOwnResourceId, kResourceLanguage, texts});
  }

  PeSection* section = image.Find(".rsrc");
  const uint32_t rva = section->virtual_address;
  std::string bytes = ResourceSection(&resources, rva);
  const uint32_t old_raw = static_cast<uint32_t>(section->raw.size());
  section->virtual_size = static_cast<uint32_t>(bytes.size());
  section->raw = bytes;
  section->raw.resize(AlignUp(static_cast<uint32_t>(bytes.size()), image.FileAlignment()), '\0');
  image.SetDirectory(kDirectoryResource, rva, static_cast<uint32_t>(bytes.size()));
  *out = image.Write();
  if (out->size() > static_cast<size_t>(kPayloadOffset)) {
    const int64_t room = kPayloadOffset - static_cast<int64_t>(out->size() - section->raw.size());
    *error = "the resources do not fit: the icon and version information need " +
             DecimalText(static_cast<int64_t>(section->raw.size())) + " bytes, the stub has " +
             DecimalText(room) + " for them (its own take " + DecimalText(old_raw) +
             "); use an icon with fewer or smaller images";
    return false;
  }
  if (identity.full_entry) {
    // The last section's bytes end the file.
    const size_t section_at = out->size() - section->raw.size();
    *entry_texts = static_cast<uint16_t>(section_at + FindResource(resources, kRtRcData, kOwnResourceId)->offset);
  }
  return true;
}

}  // namespace tessel::writer
