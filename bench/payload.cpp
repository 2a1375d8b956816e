// tessel-bench-payload: the benchmark payload, the same bytes for the same seed
// on every machine (mt19937 is fixed by the standard; the distributions are
// our own, since the library's are not).
//
//   tessel-bench-payload tree FOLDER [SEED]       ~140 MB in three folder levels
//   tessel-bench-payload single FILE MIB [SEED]   one text-like file of MIB MiB
//   tessel-bench-payload many FOLDER COUNT [SEED [MIN MAX]]
//                                                 COUNT text files of MIN to MAX
//                                                 bytes (1 to 4 KB), 100 a folder
//   tessel-bench-payload deep FOLDER [SEED]       1,001 files, 1,000 of them at
//                                                 the end of 50 chains of 20 folders
//
// The tree: 300 small text files (1 to 50 KB) under docs/<topic>/, 20 medium
// files (1 to 5 MB, half text, half random bytes) under data/text and
// data/bin, and two large ones of 40 MB (one text, one random) under media/.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDefaultSeed = 20240611;

// Uniform in [lo, hi], without std::uniform_int_distribution (not portable).
uint64_t Between(std::mt19937_64& rng, uint64_t lo, uint64_t hi) {
  return lo + rng() % (hi - lo + 1);
}

// Prose-like text: a vocabulary of made-up words drawn with a Zipf law,
// sentences, CR LF line wrapping, paragraphs, now and then numbers and
// "key = value" lines, so deflate meets what documentation and config files hold.
class TextMaker {
 public:
  explicit TextMaker(uint64_t seed) : rng_(seed) {
    static const char* const kOnsets[] = {"", "b", "c", "d", "f", "g", "h", "l", "m", "n", "p",
                                          "r", "s", "t", "v", "w", "st", "tr", "pl", "ch", "sh", "gr"};
    static const char* const kVowels[] = {"a", "e", "i", "o", "u", "ea", "io", "ou", "y"};
    static const char* const kCodas[] = {"", "", "n", "r", "s", "t", "l", "nd", "ng", "ck", "x"};
    std::vector<std::string> words;
    std::set<std::string> seen;
    while (words.size() < 6000) {
      std::string w;
      int syllables = 1 + static_cast<int>(Between(rng_, 0, 3));
      for (int i = 0; i < syllables; ++i) {
        w += kOnsets[Between(rng_, 0, 21)];
        w += kVowels[Between(rng_, 0, 8)];
        w += kCodas[Between(rng_, 0, 10)];
      }
      if (seen.insert(w).second) words.push_back(w);
    }
    // Frequent words are short, as in real prose.
    std::stable_sort(words.begin(), words.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    words_ = words;
    double total = 0;
    for (size_t i = 0; i < words_.size(); ++i) total += 1.0 / std::pow(static_cast<double>(i + 1), 1.07);
    double run = 0;
    for (size_t i = 0; i < words_.size(); ++i) {
      run += 1.0 / std::pow(static_cast<double>(i + 1), 1.07) / total;
      cdf_.push_back(static_cast<uint64_t>(run * 18446744073709551615.0));
    }
    cdf_.back() = UINT64_MAX;
  }

  // Appends about `size` bytes (exactly `size` after the caller trims).
  void Append(std::string* out, size_t size) {
    size_t line_start = out->size();
    const size_t end = out->size() + size;
    while (out->size() < end) {
      uint64_t kind = Between(rng_, 0, 99);
      if (kind < 4) {
        *out += "\r\n";
      } else if (kind < 8) {
        if (out->size() != line_start) *out += "\r\n";
        *out += Word() + "." + Word() + " = " + std::to_string(Between(rng_, 0, 99999)) + "\r\n";
      } else {
        Sentence(out, &line_start);
        continue;
      }
      line_start = out->size();
    }
    out->resize(end);
  }

 private:
  const std::string& Word() {
    uint64_t u = rng_();
    size_t i = static_cast<size_t>(std::lower_bound(cdf_.begin(), cdf_.end(), u) - cdf_.begin());
    return words_[i];
  }

  void Put(std::string* out, size_t* line_start, const std::string& piece) {
    if (out->size() - *line_start + piece.size() + 1 > 76) {
      *out += "\r\n";
      *line_start = out->size();
    } else if (out->size() != *line_start) {
      *out += ' ';
    }
    *out += piece;
  }

  // A fresh sentence, or now and then one of the recent ones again, as
  // boilerplate recurs in real documents.
  void Sentence(std::string* out, size_t* line_start) {
    std::vector<std::string> sentence;
    if (!recent_.empty() && Between(rng_, 0, 99) < kRepeatPercent) {
      sentence = recent_[Between(rng_, 0, recent_.size() - 1)];
    } else {
      int n = 4 + static_cast<int>(Between(rng_, 0, 14));
      for (int i = 0; i < n; ++i) {
        std::string w = Word();
        if (i == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
        if (Between(rng_, 0, 40) == 0) w = std::to_string(Between(rng_, 1, 4096));
        if (i + 1 == n) {
          w += Between(rng_, 0, 5) == 0 ? "?" : ".";
        } else if (Between(rng_, 0, 9) == 0) {
          w += ",";
        }
        sentence.push_back(w);
      }
      if (recent_.size() < kRecent) {
        recent_.push_back(sentence);
      } else {
        recent_[Between(rng_, 0, kRecent - 1)] = sentence;
      }
    }
    for (const std::string& w : sentence) Put(out, line_start, w);
  }

  static constexpr int kRepeatPercent = 35;
  static constexpr size_t kRecent = 200;
  std::vector<std::vector<std::string>> recent_;
  std::mt19937_64 rng_;
  std::vector<std::string> words_;
  std::vector<uint64_t> cdf_;
};

bool MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

void RandomBytes(std::mt19937_64& rng, std::string* out, size_t size) {
  size_t start = out->size();
  out->resize(start + size);
  for (size_t i = 0; i < size; i += 8) {
    uint64_t v = rng();
    std::memcpy(&(*out)[start + i], &v, std::min<size_t>(8, size - i));
  }
}

struct Totals {
  int files = 0;
  uint64_t bytes = 0;
};

bool Emit(const std::string& path, const std::string& bytes, Totals* t) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && !MakeFolders(path.substr(0, slash))) return false;
  if (!WriteFile(path, bytes)) return false;
  ++t->files;
  t->bytes += bytes.size();
  return true;
}

int MakeTree(const std::string& root, uint64_t seed) {
  static const char* const kTopics[] = {"guide", "reference", "samples", "locale", "help", "licences"};
  std::mt19937_64 rng(seed);
  TextMaker text(seed ^ 0x5DEECE66Dull);
  Totals t;
  std::string bytes;
  char name[64];
  for (int i = 0; i < 300; ++i) {
    const char* topic = kTopics[i % 6];
    bytes.clear();
    text.Append(&bytes, Between(rng, 1000, 50000));
    std::snprintf(name, sizeof name, "/docs/%s/section%02d/page%03d.txt", topic, (i / 6) % 5, i);
    if (!Emit(root + name, bytes, &t)) return 1;
  }
  for (int i = 0; i < 20; ++i) {
    bytes.clear();
    size_t size = Between(rng, 1000000, 5000000);
    if (i % 2 == 0) {
      text.Append(&bytes, size);
      std::snprintf(name, sizeof name, "/data/text/table%02d.dat", i);
    } else {
      RandomBytes(rng, &bytes, size);
      std::snprintf(name, sizeof name, "/data/bin/blob%02d.bin", i);
    }
    if (!Emit(root + name, bytes, &t)) return 1;
  }
  bytes.clear();
  text.Append(&bytes, 40000000);
  if (!Emit(root + "/media/manual.txt", bytes, &t)) return 1;
  bytes.clear();
  RandomBytes(rng, &bytes, 40000000);
  if (!Emit(root + "/media/archive.bin", bytes, &t)) return 1;
  std::printf("%d files, %llu bytes\n", t.files, static_cast<unsigned long long>(t.bytes));
  return 0;
}

// Written in pieces: the 500 MiB file is never held whole.
int MakeSingle(const std::string& path, uint64_t mib, uint64_t seed) {
  TextMaker text(seed);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 1;
  std::string piece;
  for (uint64_t i = 0; i < mib; ++i) {
    piece.clear();
    text.Append(&piece, 1 << 20);
    if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) return 1;
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

// Many small files: the per-file cost of an install, nothing else.
int MakeMany(const std::string& root, uint64_t count, uint64_t seed, uint64_t lo, uint64_t hi) {
  std::mt19937_64 rng(seed);
  TextMaker text(seed ^ 0x5DEECE66Dull);
  Totals t;
  std::string bytes;
  char name[64];
  for (uint64_t i = 0; i < count; ++i) {
    bytes.clear();
    text.Append(&bytes, Between(rng, lo, hi));
    std::snprintf(name, sizeof name, "/files/d%04llu/f%06llu.txt", static_cast<unsigned long long>(i / 100),
                  static_cast<unsigned long long>(i));
    if (!Emit(root + name, bytes, &t)) return 1;
  }
  std::printf("%d files, %llu bytes\n", t.files, static_cast<unsigned long long>(t.bytes));
  return 0;
}

// Deep folders: every file but one sits 20 levels down, so each one walks a
// long folder chain.
int MakeDeep(const std::string& root, uint64_t seed) {
  std::mt19937_64 rng(seed);
  TextMaker text(seed ^ 0x5DEECE66Dull);
  Totals t;
  std::string bytes;
  text.Append(&bytes, 2000);
  if (!Emit(root + "/readme.txt", bytes, &t)) return 1;
  for (int chain = 0; chain < 50; ++chain) {
    std::string folder = root;
    char level[32];
    for (int depth = 1; depth <= 20; ++depth) {
      // Short names: the whole path stays well below MAX_PATH.
      if (depth == 1) {
        std::snprintf(level, sizeof level, "/c%02d", chain);
      } else {
        std::snprintf(level, sizeof level, "/l%02d", depth);
      }
      folder += level;
    }
    for (int i = 0; i < 20; ++i) {
      bytes.clear();
      text.Append(&bytes, Between(rng, 1000, 4000));
      std::snprintf(level, sizeof level, "/file%02d.txt", i);
      if (!Emit(folder + level, bytes, &t)) return 1;
    }
  }
  std::printf("%d files, %llu bytes\n", t.files, static_cast<unsigned long long>(t.bytes));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "tree" && (argc == 3 || argc == 4))
    return MakeTree(argv[2], argc == 4 ? std::strtoull(argv[3], nullptr, 10) : kDefaultSeed);
  if (mode == "single" && (argc == 4 || argc == 5))
    return MakeSingle(argv[2], std::strtoull(argv[3], nullptr, 10),
                      argc == 5 ? std::strtoull(argv[4], nullptr, 10) : kDefaultSeed);
  if (mode == "many" && argc >= 4 && argc <= 7 && argc != 6)
    return MakeMany(argv[2], std::strtoull(argv[3], nullptr, 10),
                    argc >= 5 ? std::strtoull(argv[4], nullptr, 10) : kDefaultSeed,
                    argc == 7 ? std::strtoull(argv[5], nullptr, 10) : 1000,
                    argc == 7 ? std::strtoull(argv[6], nullptr, 10) : 4000);
  if (mode == "deep" && (argc == 3 || argc == 4))
    return MakeDeep(argv[2], argc == 4 ? std::strtoull(argv[3], nullptr, 10) : kDefaultSeed);
  std::fprintf(stderr,
               "usage: %s tree FOLDER [SEED] | single FILE MIB [SEED] | many FOLDER COUNT [SEED [MIN MAX]] |"
               " deep FOLDER [SEED]\n",
               argv[0]);
  return 2;
}
