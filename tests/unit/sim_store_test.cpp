// The disk in memory answers every Windows call as the host folder does: one
// script of calls runs on both, and each call's result, its error and the
// disk it leaves must be the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_report.h"

namespace tessel {
namespace {

std::string ReadText(SimFiles& f, const std::string& path) {
  StreamPtr s = f.OpenRead(path);
  if (!s) return "<no file>";
  std::string bytes(static_cast<size_t>(s->Size()), '\0');
  if (!bytes.empty() && s->Read(&bytes[0], s->Size()) != s->Size()) return "<short>";
  return bytes;
}

std::string Listing(SimFiles& f, const std::string& folder) {
  std::vector<DirEntry> entries;
  if (!f.ListFolder(folder, &entries)) return "<fails>";
  std::string out;
  for (const DirEntry& e : entries)
    out += e.name + "/" + std::to_string(e.attributes) + "/" + std::to_string(e.size) + " ";
  return out;
}

std::string Written(SimFiles& f, const std::string& path, const std::string& bytes) {
  StreamPtr s = f.OpenWrite(path);
  return s && WriteAll(*s, bytes) ? "written" : "refused";
}

struct Call {
  const char* name;
  std::function<std::string(SimFiles&)> run;
};

std::string Yes(bool ok) { return ok ? "ok" : "fails"; }

const std::vector<Call>& Script() {
  static const std::vector<Call> calls = {
      {"a folder one level at a time",
       [](SimFiles& f) { return Yes(f.CreateFolder("C:\\App")) + Yes(f.CreateFolder("C:\\App\\Sub")); }},
      {"two levels at once", [](SimFiles& f) { return Yes(f.CreateFolder("C:\\Two\\Levels")); }},
      {"the folder again", [](SimFiles& f) { return Yes(f.CreateFolder("c:\\APP")); }},
      {"a file", [](SimFiles& f) { return Written(f, "C:\\App\\ReadMe.txt", "hello"); }},
      {"read in another case", [](SimFiles& f) { return ReadText(f, "c:\\app\\README.TXT"); }},
      {"rewritten shorter", [](SimFiles& f) { return Written(f, "C:\\App\\readme.txt", "hi"); }},
      {"kept its first case", [](SimFiles& f) { return Listing(f, "C:\\App"); }},
      {"an empty file", [](SimFiles& f) { return Written(f, "C:\\App\\Sub\\empty.dat", ""); }},
      {"a file over a folder", [](SimFiles& f) { return Written(f, "C:\\App\\Sub", "x"); }},
      {"a file in a missing folder", [](SimFiles& f) { return Written(f, "C:\\Missing\\x.txt", "x"); }},
      {"read-only refuses a rewrite and a delete",
       [](SimFiles& f) {
         return Yes(f.SetAttributes("C:\\App\\readme.txt", kAttrReadOnly)) + Written(f, "C:\\App\\readme.txt", "x") +
                Yes(f.DeleteFile("C:\\App\\readme.txt")) + Yes(f.SetAttributes("C:\\App\\readme.txt", kAttrNormal));
       }},
      {"an open file stays",
       [](SimFiles& f) {
         StreamPtr s = f.OpenRead("C:\\App\\readme.txt");
         std::string out = Yes(f.DeleteFile("C:\\App\\readme.txt"));
         s.reset();
         return out;
       }},
      {"written at an offset and cut",
       [](SimFiles& f) {
         StreamPtr s = f.OpenWrite("C:\\App\\part.bin");
         if (!s) return std::string("<no file>");
         WriteAll(*s, "0123456789");
         s->Seek(20);
         WriteAll(*s, "end");
         s->Seek(4);
         s->Truncate();
         return std::to_string(s->Size());
       }},
      {"a folder that is not empty", [](SimFiles& f) { return Yes(f.RemoveFolder("C:\\App\\Sub")); }},
      {"emptied, then removed",
       [](SimFiles& f) {
         return Yes(f.DeleteFile("C:\\App\\Sub\\empty.dat")) + Yes(f.RemoveFolder("C:\\App\\Sub")) +
                Yes(f.RemoveFolder("C:\\App\\Sub"));
       }},
      {"gone twice",
       [](SimFiles& f) { return Yes(f.DeleteFile("C:\\App\\part.bin")) + Yes(f.DeleteFile("C:\\App\\part.bin")); }},
      {"a long name's short form",
       [](SimFiles& f) {
         return Written(f, "C:\\App\\Long File Name.text", "x") + f.ShortPath("C:\\App\\Long File Name.text");
       }},
      {"the size of a file and of a folder",
       [](SimFiles& f) {
         uint32_t size = 0, attributes = 0;
         std::string out = Yes(f.FileSize("C:\\App\\readme.txt", &size, &attributes)) + std::to_string(size);
         return out + Yes(f.FileSize("C:\\App", &size, &attributes));
       }},
      {"the current folder is held",
       [](SimFiles& f) {
         return Yes(f.CreateFolder("C:\\Here")) + Yes(f.SetCurrentDirectory("C:\\Here")) +
                Yes(f.RemoveFolder("C:\\Here")) + Yes(f.SetCurrentDirectory("C:\\")) + Yes(f.RemoveFolder("C:\\Here"));
       }},
      {"a second drive",
       [](SimFiles& f) { return Yes(f.AddDrive('d')) + Written(f, "D:\\x.txt", "d") + Listing(f, "D:"); }},
      {"the root", [](SimFiles& f) { return Listing(f, "C:"); }},
  };
  return calls;
}

// Each call's answer and error, then the disk: one line each.
std::vector<std::string> Trace(SimPlatform& sim) {
  std::vector<std::string> lines;
  for (const Call& c : Script()) {
    sim.files().SetLastError(SimError::kNone);
    std::string answer = c.run(sim.files());
    lines.push_back(std::string(c.name) + ": " + answer + " (" + SimErrorText(sim.files().LastError()) + ")");
  }
  for (const SimFileRecord& r : sim.files().Snapshot())
    lines.push_back(r.path + " " + std::to_string(r.attributes) + " " + std::to_string(r.size) + " " +
                    std::to_string(r.hash));
  return lines;
}

TEST(SimStore, TheDiskInMemoryAnswersAsTheHostFolder) {
  char pattern[] = "/tmp/tessel-store-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::vector<std::string> on_host;
  {
    SimPlatform host(pattern);
    on_host = Trace(host);
  }
  std::filesystem::remove_all(pattern);
  SimPlatform memory(MemoryStore(), "");
  EXPECT_EQ(Trace(memory), on_host);
}

TEST(SimStore, AStreamOutlivesItsMachine) {
  StreamPtr s;
  {
    SimPlatform sim(MemoryStore(), "");
    ASSERT_EQ(Written(sim.files(), "C:\\kept.txt", "still here"), "written");
    s = sim.files().OpenRead("C:\\kept.txt");
    ASSERT_TRUE(s);
  }
  char text[16] = {};
  EXPECT_EQ(s->Read(text, 10), 10);
  EXPECT_EQ(std::string(text), "still here");
}

TEST(SimStore, ACopyIsADiskOfItsOwn) {
  std::shared_ptr<SimStore> first = MemoryStore();
  SimPlatform a(first, "");
  ASSERT_EQ(Written(a.files(), "C:\\a.txt", "one"), "written");
  SimPlatform b(first->Copy(), "");
  ASSERT_EQ(Written(b.files(), "C:\\a.txt", "two"), "written");
  ASSERT_EQ(Written(b.files(), "C:\\b.txt", "b"), "written");
  a.files().ForgetCache();
  EXPECT_EQ(ReadText(a.files(), "C:\\a.txt"), "one");
  EXPECT_EQ(ReadText(a.files(), "C:\\b.txt"), "<no file>");
  EXPECT_EQ(ReadText(b.files(), "C:\\a.txt"), "two");
}

}  // namespace
}  // namespace tessel
