// The stub's resource section written for one package: its own manifest
// (asInvoker for a per-user package), the package's icon or the stub's own,
// a version resource, and with a full uninstall entry its texts (RCDATA 1).
// .rsrc is the stub's last section, so it may grow into the room before the
// payload offset; nothing but the resource directory points into it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "package/writer.h"
#include "package/writer/resources.h"

namespace tessel::writer {

// The stub with its resources replaced. *entry_texts is the file offset of
// the entry texts' data, or 0. False with the reason: no resource section,
// no manifest, a malformed icon, or resources that do not fit.
bool WriteStubResources(const std::string& stub, const PackageIdentity& identity, uint8_t scope,
                        std::string* out, uint16_t* entry_texts, std::string* error);

// The resources of a PE file (a stub, a package, an uninstaller); false with
// the reason.
bool ReadFileResources(const std::string& file, std::vector<Resource>* resources, std::string* error);

// The manifest's execution levels.
constexpr const char* kAdministratorLevel = "level=\"requireAdministrator\"";
constexpr const char* kInvokerLevel = "level=\"asInvoker\"";

}  // namespace tessel::writer
