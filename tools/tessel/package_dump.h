// What a package (installer or uninstaller) holds, read the way the runtime
// reads it but without trusting any length: every count is checked against the
// bytes that are left, and the first thing that cannot be followed is reported
// with its offset and the reason, after which the dump stops.
#pragma once
#include <memory>
#include <string>
#include <utility>

#include "json.h"
#include "platform/stream.h"

namespace tessel {

struct DumpOptions {
  // Inflate every packaged file and compare its size and CRC with its entry.
  bool verify = false;
};

// Where a dump goes as it is made: its members in order, a few at a time (an
// object), and the lists that grow with the package ("files", "notes",
// "problems") an element at a time, so that nothing of the size of its file
// table is held.
class DumpSink {
 public:
  virtual ~DumpSink() = default;
  virtual void Members(const Value& members) = 0;
  virtual void BeginList(const std::string& key) = 0;
  virtual void Element(const Value& v) = 0;
  virtual void EndList() = 0;
};

// The dump printed as it is made, after a first member "package" naming the
// file. JSON carries UTF-8 when the package records its code page, which the
// first members say.
class PrintedDump final : public DumpSink {
 public:
  PrintedDump(const std::string& package, bool json, ObjectWriter::Out out)
      : package_(package), json_(json), out_(std::move(out)) {}
  void Members(const Value& members) override;
  void BeginList(const std::string& key) override;
  void Element(const Value& v) override { writer_->Element(v); }
  void EndList() override { writer_->EndArray(); }
  // After the dump.
  void End();

 private:
  void Start(bool utf8);
  std::string package_;
  bool json_;
  ObjectWriter::Out out_;
  std::unique_ptr<ObjectWriter> writer_;
};

// The dump: "kind", "header", "settings", then for an installer "file_table",
// "files", "tail", for an uninstaller "file_list", "tail"; "trailing", and the
// lists "notes" (odd but readable) and "problems" (where reading stopped).
// Returns the number of problems.
size_t DumpPackage(Stream& package, const DumpOptions& options, DumpSink& sink);
// The same, whole.
Value DumpPackage(Stream& package, const DumpOptions& options);

// A read-only stream over a host file; null with a reason when it cannot open.
StreamPtr OpenHostFileForReading(const std::string& path, std::string* error);

}  // namespace tessel
