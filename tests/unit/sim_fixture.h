// The simulated Windows' own tests share one fixture: a fresh platform on a
// host folder per test, and helpers that read back what it holds.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace tessel {

// Gives a test its own SimPlatform on a new mkdtemp folder, so nothing it writes reaches the next
// test. Google Test calls SetUp, the body and TearDown in that order; the accessors dereference
// sim_, so they work only while it is set. The reading helpers turn a failure into a marker such
// as "<no file>", which then shows up in the failed comparison.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessel-sim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    sim_ = std::make_unique<SimPlatform>(root_);
  }
  void TearDown() override {
    // The platform goes before its host folder, so it never outlives the files it works on.
    sim_.reset();
    std::filesystem::remove_all(root_);
  }
  SimFiles& files() { return sim_->files(); }
  SimRegistry& reg() { return sim_->registry(); }
  SimShell& shell() { return sim_->shell(); }
  SimUi& ui() { return sim_->ui(); }
  SimFaults& faults() { return sim_->faults(); }

  std::vector<std::string> Names(const std::string& folder) {
    std::vector<DirEntry> entries;
    std::vector<std::string> names;
    if (!files().ListFolder(folder, &entries)) return {"<fails>"};
    for (const DirEntry& e : entries) names.push_back(e.name);
    return names;
  }
  std::string Attributes(const std::string& path) {
    uint32_t a = 0;
    if (!files().GetAttributes(path, &a)) return "missing";
    char text[16];
    snprintf(text, sizeof text, "%02X", a);
    return text;
  }
  std::string ReadAll(const std::string& path) {
    StreamPtr s = files().OpenRead(path);
    if (!s) return "<no file>";
    std::string bytes(static_cast<size_t>(s->Size()), '\0');
    // An empty file skips the read, and a read that stops early gives a marker instead of
    // zero-padded bytes.
    if (!bytes.empty() && s->Read(&bytes[0], s->Size()) != s->Size()) return "<short>";
    return bytes;
  }
  bool Write(const std::string& path, const std::string& bytes) {
    StreamPtr s = files().OpenWrite(path);
    return s && WriteAll(*s, bytes);
  }

  std::string root_;
  std::unique_ptr<SimPlatform> sim_;
};

}  // namespace tessel
