#include "viewer/entry_walk.h"

namespace tessel {

namespace {

// Passes reads through and remembers whether any of them failed, which the
// decoder itself does not tell apart from a short block.
class ReadWatch final : public Stream {
 public:
  explicit ReadWatch(Stream& base) : base_(base) {}
  int64_t Read(void* buffer, int64_t count) override {
    int64_t got = base_.Read(buffer, count);
    if (got < 0) failed = true;
    return got;
  }
  int64_t Write(const void*, int64_t) override { return -1; }
  bool Seek(int64_t position) override { return base_.Seek(position); }
  int64_t Position() override { return base_.Position(); }
  int64_t Size() override { return base_.Size(); }
  bool Truncate() override { return false; }

  bool failed = false;

 private:
  Stream& base_;
};

}  // namespace

int64_t BytesLeftFrom(App& app, int64_t start) {
  int64_t size = app.package->Size();
  return size > start ? size - start : 0;
}

DecodeResult DecodePackageBlock(App& app, int64_t start, int64_t length, Stream& destination,
                                bool* read_failed) {
  int64_t left = BytesLeftFrom(app, start);
  BoundedStream block(*app.package, start, length < left ? length : left);
  ReadWatch watch(block);
  DecodeResult result = DecodeBlock(app.p, watch, destination);
  *read_failed = watch.failed;
  return result;
}

}  // namespace tessel
