// The `tessel build` manifest: a TOML file that says every settings item and
// every install tail record of a package. examples/demo/tessel.toml shows all
// of it. Checking is strict: anything the package cannot hold exactly is an
// error naming the field, never a silent change.
#pragma once
#include <stdexcept>
#include <string>

#include "package/writer.h"

namespace tessel {

class ManifestError : public std::runtime_error {
 public:
  // `where` is "file:line:column" or "file"; `field` the dotted key.
  ManifestError(const std::string& where, const std::string& field, const std::string& reason)
      : std::runtime_error(where + ": " + (field.empty() ? "" : field + ": ") + reason),
        field_(field),
        reason_(reason) {}
  const std::string& field() const { return field_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string field_;
  std::string reason_;
};

struct Manifest {
  PackageSpec recipe;      // files from the folder carry host paths, read when written
  std::string output;    // where the package goes
};

// Reads and checks the manifest at `path`. The output is `output_override`
// when given, else the manifest's `output` (relative to its folder), else
// "<manifest name>-setup.exe" in the current folder; it is never packed, even
// when it lies in the source folder. Throws ManifestError.
Manifest LoadManifest(const std::string& path, const std::string& output_override = "");

}  // namespace tessel
