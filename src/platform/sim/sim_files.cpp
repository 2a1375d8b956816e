/*
 * Presents a tree of folders in a SimStore as the drives of a Windows machine, with Windows' name
 * rules, attributes, share modes and error codes. A path passes through Normalize, which folds it
 * into a drive and components, and then Locate, which walks the store and fills a Where; the
 * operations decide from that record and then act on the store. What the store does not hold sits
 * in maps keyed by host path (attributes_, handles_ and the listing cache dirs_), so code that
 * creates or removes an item must update them too. Where an operation has a fault kind, it asks
 * the fault layer before it looks at the path. The Put, Get, hold, snapshot and whole-file helpers
 * go past that layer.
 */
#include "platform/sim/sim_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/name_chars.h"
#include "platform/sim/sim_names.h"

namespace tessel {

namespace {

// The longest path the runtime's ANSI calls take, files and folders alike:
// 260 characters under Wine, measured with a package (261 fails, "File name
// is too long."). Windows itself stops files at 259 and folders at 247;
// `tessel build` warns before either.
constexpr size_t kMaxPath = 260;
// The bits SetAttributes takes from a caller. The directory bit is never stored: StoredAttributes
// adds it from the kind of item.
constexpr uint32_t kStoredBits = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
// Passed by DeleteFile as its own share mode, so that only what the open handles allow can cause a
// conflict.
constexpr uint32_t kShareAll = SimFiles::kAccessRead | SimFiles::kAccessWrite | SimFiles::kAccessDelete;
// Upper bound for one store call, 1 GiB; Transfer loops over larger requests.
constexpr int64_t kChunk = 1 << 30;

// A plain byte test, right only for a byte that starts a character. Normalize uses it on the first
// byte of a path, or on one that follows a separator or the drive colon.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// By characters of the system's code page: a second byte may be 5C or 7C.
bool ValidName(const std::string& name) {
  const unsigned codepage = SimAnsiCodePage();
  for (size_t i = 0; i < name.size(); i = CharEnd(codepage, name, i)) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // CharEnd then steps over the whole character, so its second byte never reaches the switch.
    if (IsLeadByte(codepage, c)) continue;
    if (c < 32) return false;
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
      case '\\':
      case '/': return false;
      default: break;
    }
  }
  // An empty name passes; Normalize drops empty components before it asks.
  return true;
}

// 8.3 rules: base of 1..8 and extension of 0..3 characters, one dot at most,
// none of the characters a short name may not hold.
bool ShortNameChar(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '-':
    case '@':
    case '^':
    case '_':
    case '`':
    case '{':
    case '}':
    case '~': return true;
    default: return false;
  }
}

// Lower case counts as well, so "readme.txt" passes. ".txt" fails for its empty base, "a.b.c" for
// its second dot and "name." for its empty extension.
bool IsShortName(const std::string& name) {
  size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (unsigned char c : base + ext)
    if (!ShortNameChar(c)) return false;
  return true;
}

// First `limit` bytes of the short-name characters of `part`, never cutting a
// two-byte character in half.
std::string ShortPart(const std::string& part, size_t limit) {
  std::string out;
  for (size_t i = 0; i < part.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (c == ' ' || c == '.') continue;
    // A lead byte at the very end has no partner and is handled as a single byte.
    bool pair = IsLeadByte(SimAnsiCodePage(), c) && i + 1 < part.size();
    size_t width = pair ? 2 : 1;
    // Stops instead of trying a narrower character further on: with a limit of 6 and five bytes
    // out, a two-byte character ends the result at five.
    if (out.size() + width > limit) break;
    if (pair) {
      out += part.substr(i, 2);
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else {
      out.push_back(ShortNameChar(c) ? static_cast<char>(c) : '_');
    }
  }
  return out;
}

// "Program Files" gives "PROGRA~1". "archive.tar.gz" has two dots, so it is split at the last one
// and gives "ARCHIV~1.GZ". A name that already fits 8.3 comes back unchanged.
std::string ShortName(const std::string& name) {
  if (IsShortName(name)) return name;
  size_t dot = name.rfind('.');
  if (dot == 0) dot = std::string::npos;  // ".profile" has no extension
  std::string base = ShortPart(name.substr(0, dot), 6);
  std::string ext = dot == std::string::npos ? "" : ShortPart(name.substr(dot + 1), 3);
  std::string out = base + "~1";
  if (!ext.empty()) out += "." + ext;
  return out;
}

// A folder's on-disk names in the order Windows lists them.
std::vector<std::string> SortedNames(const std::map<std::string, std::string>& folded) {
  std::vector<std::string> names;
  for (const auto& n : folded) names.push_back(n.second);
  std::sort(names.begin(), names.end(), NameLess);
  return names;
}

// Eight bytes a step: a snapshot hashes every file of the simulated disk,
// and a byte at a time was most of a large `tessel simulate`. The size is
// compared separately, so the zero padding of the last word is harmless.
uint64_t HashFile(SimStore& store, const std::string& host) {
  uint64_t h = 1469598103934665603ull;
  int fd = store.Open(host, SimStore::Mode::kRead);
  if (fd < 0) return 0;
  // Kept between calls, so that a snapshot does not allocate for each file. Its size is a multiple
  // of 8, so the padding below cannot run past its end.
  static thread_local std::vector<unsigned char> buffer(1 << 20);
  for (uint64_t at = 0;;) {
    ssize_t got = store.ReadAt(fd, buffer.data(), buffer.size(), at);
    if (got <= 0) break;
    at += static_cast<uint64_t>(got);
    // Rounds up to whole words: 13 bytes make 2 words, and the memset clears the 3 bytes after
    // them, which may still hold data from an earlier read.
    size_t words = (static_cast<size_t>(got) + 7) / 8;
    std::memset(buffer.data() + got, 0, words * 8 - static_cast<size_t>(got));
    for (size_t i = 0; i < words; ++i) {
      uint64_t w;
      std::memcpy(&w, buffer.data() + i * 8, 8);
      h = (h ^ w) * 1099511628211ull;
    }
  }
  store.Close(fd);
  return h;
}

}  // namespace

// A handle on a host file with the Windows handle's access rights.
class SimFileStream final : public Stream {
 public:
  // `counted`: reads and writes go through the fault layer.
  SimFileStream(SimFiles* owner, int fd, int id, bool writable, bool counted)
      : owner_(owner), store_(owner->store_), fd_(fd), id_(id), writable_(writable), counted_(counted) {
    // The set serves two purposes: ~SimFiles detaches the streams still in it, and DeleteOpened
    // recognises its own streams by it.
    owner_->streams_.insert(this);
  }
  ~SimFileStream() override {
    // The order matters: the descriptor is closed, then the handle record goes, and only then is a
    // file marked by DeleteOpened removed.
    store_->Close(fd_);
    if (owner_) {
      owner_->streams_.erase(this);
      owner_->RemoveHandle(id_);
      if (!delete_host_.empty()) owner_->RemoveClosed(delete_host_);
    }
  }
  // Called by ~SimFiles for streams still open. From then on they work on the store alone, with no
  // faults, no last error and no removal on close.
  void Detach() { owner_ = nullptr; }

  int64_t Read(void* buffer, int64_t count) override {
    if (count < 0) return -1;
    SimFault fault;
    // A fault with a transfer count shortens the call instead of failing it: 100 bytes asked for
    // with a transfer of 10 become a read of at most 10. The last error is set in both cases.
    if (owner_ && counted_ && owner_->faults_.Check(SimOp::kRead, &fault)) {
      owner_->SetLastError(fault.error);
      if (fault.transfer < 0) return -1;
      count = std::min(count, fault.transfer);
    }
    return Transfer(buffer, count, false);
  }

  int64_t Write(const void* buffer, int64_t count) override {
    if (count < 0) return -1;
    // Refused before the fault layer is asked, so a write to a read-only handle is not counted and
    // does not use up an armed countdown.
    if (!writable_) {
      if (owner_) owner_->SetLastError(SimError::kAccessDenied);
      return -1;
    }
    SimFault fault;
    if (owner_ && counted_ && owner_->faults_.Check(SimOp::kWrite, &fault)) {
      owner_->SetLastError(fault.error);
      if (fault.transfer < 0) return -1;
      count = std::min(count, fault.transfer);
    }
    // Transfer takes one pointer type for both directions; with its last argument true it hands
    // the buffer to WriteAt only.
    return Transfer(const_cast<void*>(buffer), count, true);
  }

  // Only moves position_, which Transfer passes to the store with each call. It is not compared
  // with the file's size.
  bool Seek(int64_t position) override {
    if (position < 0) return false;
    position_ = position;
    return true;
  }
  int64_t Position() override { return position_; }
  int64_t Size() override { return store_->HandleSize(fd_); }
  int Id() const { return id_; }
  void DeleteOnClose(const std::string& host) { delete_host_ = host; }
  // Makes the current position the new size, so a caller seeks first.
  bool Truncate() override { return writable_ && store_->Resize(fd_, static_cast<uint64_t>(position_)); }

 private:
  // Repeats store calls until `count` bytes are through or the store returns 0, as a read does at
  // the end of the file, so the result can be short. An interrupted call is simply tried again.
  int64_t Transfer(void* buffer, int64_t count, bool write) {
    char* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      size_t step = static_cast<size_t>(std::min(count - done, kChunk));
      uint64_t at = static_cast<uint64_t>(position_ + done);
      ssize_t n = write ? store_->WriteAt(fd_, p + done, step, at) : store_->ReadAt(fd_, p + done, step, at);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (owner_) owner_->SetLastError(errno == ENOSPC ? SimError::kDiskFull : SimError::kAccessDenied);
        // Leaves position_ where it was, even when earlier steps of this call went through.
        return -1;
      }
      if (n == 0) break;
      done += n;
    }
    position_ += done;
    return done;
  }

  // Null after Detach, so it is tested before each use.
  SimFiles* owner_;
  std::shared_ptr<SimStore> store_;  // outlives the SimFiles when the stream does
  int fd_;
  // Key of this stream's entry in the owner's handle tables.
  int id_;
  bool writable_;
  bool counted_;
  int64_t position_ = 0;
  std::string delete_host_;  // set: the file goes when the stream is closed
};

// What Locate learned about a path. A missing item is not an error here: error stays kNone and
// exists is false. Then parent_ok tells whether just the last component is missing, and only in
// that case are host and parent_host set. With C:\App there but empty, C:\App\x.dll has parent_ok,
// while C:\App\sub\x.dll does not. For a drive root, parent_ok stays false and parent_host empty.
struct SimFiles::Where {
  SimError error = SimError::kNone;
  char drive = 'C';
  std::vector<std::string> parts;  // below the drive root, in the given case
  bool trailing = false;           // the path ended in a separator
  std::string full;                // normalised, given case: "C:\App\x.dll"
  bool exists = false;
  bool is_dir = false;
  bool parent_ok = false;  // the folder that holds it exists
  std::string host;        // the item, or where it would be created
  std::string parent_host;
  uint64_t size = 0;
  // Also true of a record whose path was rejected, since its parts are empty; test error first.
  bool IsRoot() const { return parts.empty(); }
  // The error Windows gives for a missing item.
  SimError Missing() const { return parent_ok ? SimError::kFileNotFound : SimError::kPathNotFound; }
};

SimFiles::SimFiles(const std::string& host_root, SimFaults& faults) : SimFiles(HostStore(), host_root, faults) {}

// Trailing slashes are cut because root_ begins the host paths that serve as map keys. The results
// of MakeFolder are not looked at, as the upper folders usually exist already.
SimFiles::SimFiles(std::shared_ptr<SimStore> store, const std::string& root, SimFaults& faults)
    : store_(std::move(store)), root_(root), faults_(faults) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  // mkdir -p of the root itself: the caller names a scratch folder.
  for (size_t i = 1; i <= root_.size(); ++i)
    if (i == root_.size() || root_[i] == '/') store_->MakeFolder(root_.substr(0, i));
  AddDrive('C');
}

// Streams may outlive this object. They share ownership of the store, but must not reach back into
// the maps destroyed here.
SimFiles::~SimFiles() {
  for (SimFileStream* s : streams_) s->Detach();
}

// Can be repeated for the same letter, in either case: a folder that already exists counts as
// success.
bool SimFiles::AddDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return false;
  std::string host = root_ + "/" + letter;
  return store_->MakeFolder(host) || errno == EEXIST;
}

// Keeps the first link met; later ones do not replace it.
void SimFiles::NoteLink(const std::string& host) {
  if (link_.empty()) link_ = host;
}

// Returns false so that a caller can write `return Fail(code)`. Those that return a stream or a
// string put their empty value after a comma.
bool SimFiles::Fail(SimError error) {
  last_error_ = error;
  return false;
}

// Counts the call even when no fault fires, so an operation must ask exactly once. last_error_
// changes only on a hit.
bool SimFiles::FaultHit(SimOp op) {
  SimFault fault;
  if (!faults_.Check(op, &fault)) return false;
  last_error_ = fault.error;
  return true;
}

// GetFullPathName's rules: "/" is a separator too, a relative path starts at
// the current directory, "." and ".." fold away, trailing dots and blanks of
// a component are dropped.
bool SimFiles::Normalize(const std::string& path, Where* w) {
  if (path.empty() || (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))) {
    w->error = SimError::kPathNotFound;  // no UNC names on this machine
    return false;
  }
  std::string rest = path;
  std::string base = current_;
  char drive = current_[0];
  if (path.size() >= 2 && path[1] == ':') {
    char d = path[0];
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (d < 'A' || d > 'Z') {
      w->error = SimError::kInvalidName;
      return false;
    }
    rest = path.substr(2);
    // Only the current drive has a current directory: with C:\App current, "C:x" is C:\App\x but
    // "D:x" is D:\x.
    if (d != drive) base = std::string(1, d) + ":\\";
    drive = d;
  }
  std::vector<std::string> parts;
  if (rest.empty() || !IsSeparator(rest[0])) {
    // Relative: start from the current directory of that drive.
    std::string from = base.substr(3);
    // Skips the "C:\" in front. The rest comes from a path that was normalised when it became
    // current, so splitting at backslashes is enough.
    size_t start = 0;
    while (start < from.size()) {
      size_t end = FindFirstChar(SimAnsiCodePage(), from, "\\", start);
      if (end == std::string::npos) end = from.size();
      if (end > start) parts.push_back(from.substr(start, end - start));
      start = end + 1;
    }
  }
  // Noted now because the split below drops the empty last component. Locate needs it to refuse
  // "file.txt\", and ShortPath to give the separator back.
  w->trailing = LastCharIs(SimAnsiCodePage(), rest, '\\') || LastCharIs(SimAnsiCodePage(), rest, '/');
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = FindFirstChar(SimAnsiCodePage(), rest, "\\/", start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // At the root there is nothing left to take off, so C:\..\x is C:\x.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    // Stripping can leave nothing, as with "..." or a lone blank; such a component vanishes, so
    // C:\App\...\x is C:\App\x.
    if (part.empty()) continue;
    // Checked after stripping. Only the drive's colon was taken off before, so a further one, as
    // in C:\a:b, is refused here.
    if (!ValidName(part)) {
      w->error = SimError::kInvalidName;
      return false;
    }
    parts.push_back(part);
  }
  w->drive = drive;
  w->parts = parts;
  w->full = std::string(1, drive) + ":\\";
  for (size_t i = 0; i < parts.size(); ++i) w->full += (i ? "\\" : "") + parts[i];
  // Measured on the full path, drive and current directory included, so a short relative name can
  // fail too.
  if (w->full.size() > kMaxPath) {
    w->error = SimError::kFilenameTooLong;
    return false;
  }
  return true;
}

// Walks down from the drive's folder one component at a time. A plain missing item leaves error at
// kNone, and callers turn it into a code with Missing().
SimFiles::Where SimFiles::Locate(const std::string& path) {
  Where w;
  if (!Normalize(path, &w)) return w;
  std::string host = root_ + "/" + w.drive;
  SimStat st;
  if (!store_->Stat(host, &st) || !st.folder) {
    w.error = SimError::kPathNotFound;  // no such drive
    return w;
  }
  for (size_t i = 0; i < w.parts.size(); ++i) {
    std::string actual;
    bool last = i + 1 == w.parts.size();
    bool found = FindEntry(host, w.parts[i], &actual, &st);
    // The walk ends at a link wherever it stands in the path, so no operation that goes through
    // Locate acts on it or on anything below it.
    if (found && st.link) {
      NoteLink(host + "/" + actual);
      w.error = SimError::kAccessDenied;
      return w;
    }
    if (!found) {
      // Only a missing last component can be created. Its host path takes the caller's spelling,
      // which becomes the name on disk.
      if (last) {
        w.parent_ok = true;
        w.parent_host = host;
        w.host = host + "/" + w.parts[i];
      }
      return w;
    }
    // parent_ok is still false here, so Missing() reports a path not found, not a file not found.
    if (!last && !st.folder) return w;  // a file where a folder should be
    if (last) {
      w.parent_ok = true;
      w.parent_host = host;
    }
    // Uses the spelling found on disk: with only App there, a request for APP continues in App and
    // meets the same map keys.
    host += "/" + actual;
  }
  w.exists = true;
  w.host = host;
  w.is_dir = st.folder;
  w.size = st.size;
  // exists stays true beside this error, one more reason to test error first.
  if (w.trailing && !w.is_dir) w.error = SimError::kInvalidName;
  return w;
}

// Gives the folder's names by their folded form, read again only when the folder's identity or
// change stamp differs from the cached one. Null means that it could not be read. The pointer
// leads into dirs_, so it must not be kept once that folder's entry may be erased.
SimFiles::DirCache* SimFiles::ScanDir(const std::string& host_dir) {
  SimStat st;
  if (!store_->Stat(host_dir, &st)) {
    dirs_.erase(host_dir);
    return nullptr;
  }
  auto it = dirs_.find(host_dir);
  if (it != dirs_.end() && it->second.id == st.id && it->second.changed == st.changed) return &it->second;
  std::vector<std::string> names;
  if (!store_->ListNames(host_dir, &names)) return nullptr;
  DirCache cache;
  cache.id = st.id;
  cache.changed = st.changed;
  for (const std::string& name : names) {
    // A host name that Windows could not hold, such as "a:b", stays out of the cache and so out of
    // listings and snapshots.
    if (!ValidName(name)) continue;
    cache.names.emplace(FoldName(name), name);  // the first of two case twins wins
  }
  DirCache& slot = dirs_[host_dir];
  slot = std::move(cache);
  return &slot;
}

// On the host the disk is a folder itself, and a link planted in it must not
// carry a run's writes out of it. A drive's own folder may be a link (the
// simulate command's --root); nothing below it is followed: names are looked
// up with LinkStat, and the host store opens no file through a link.
bool SimFiles::FindEntry(const std::string& host_dir, const std::string& name, std::string* actual, SimStat* st) {
  // Most lookups repeat the case the name was created with.
  if (store_->LinkStat(host_dir + "/" + name, st)) {
    *actual = name;
    return true;
  }
  // Reached when the exact spelling is not there: the folded name then leads to the spelling on
  // disk.
  DirCache* cache = ScanDir(host_dir);
  if (!cache) return false;
  auto it = cache->names.find(FoldName(name));
  // The second LinkStat fills *st and confirms that the cached name is still there.
  if (it == cache->names.end() || !store_->LinkStat(host_dir + "/" + it->second, st)) return false;
  *actual = it->second;
  return true;
}

// Called right after an item is created. It adds the name and takes over the folder's new change
// stamp, so that the program's own change does not force a full listing. A folder not yet cached
// is left for ScanDir to read.
void SimFiles::NoteAdded(const std::string& host_dir, const std::string& name) {
  auto it = dirs_.find(host_dir);
  if (it == dirs_.end()) return;
  SimStat st;
  if (!store_->Stat(host_dir, &st)) {
    dirs_.erase(it);
    return;
  }
  it->second.names.emplace(FoldName(name), name);
  it->second.changed = st.changed;
}

// Counterpart of NoteAdded. It also drops the cached listing of the removed item itself, which
// matters when that was a folder.
void SimFiles::NoteRemoved(const std::string& host_dir, const std::string& name) {
  dirs_.erase(host_dir + "/" + name);
  auto it = dirs_.find(host_dir);
  if (it == dirs_.end()) return;
  SimStat st;
  if (!store_->Stat(host_dir, &st)) {
    dirs_.erase(it);
    return;
  }
  it->second.names.erase(FoldName(name));
  it->second.changed = st.changed;
}

// Without a record a file reads as archive and a folder as plain.
uint32_t SimFiles::StoredAttributes(const std::string& host, bool folder) const {
  auto it = attributes_.find(host);
  uint32_t bits = it != attributes_.end() ? it->second : (folder ? 0u : static_cast<uint32_t>(kAttrArchive));
  if (folder) return bits | kAttrDirectory;
  // A file with no bits set reads as normal, as in Windows: after SetAttributes with 0,
  // GetAttributes gives kAttrNormal.
  return bits ? bits : kAttrNormal;
}

// Windows' share check: the new handle must allow what the open handles do,
// and every open handle must allow what the new one asks for.
bool SimFiles::ShareConflict(const std::string& host, uint32_t access, uint32_t share) const {
  // Two OpenRead streams get along, each reading and sharing read. After OpenWrite, a later
  // OpenRead is refused: the open handle has write access, which the new one does not share.
  auto it = handles_.find(host);
  if (it == handles_.end()) return false;
  for (const Handle& h : it->second)
    if ((access & ~h.share) || (h.access & ~share)) return true;
  return false;
}

// Entered twice: by host path for share checks, and by id so that RemoveHandle finds the path
// again.
int SimFiles::AddHandle(const std::string& host, uint32_t access, uint32_t share) {
  int id = next_handle_++;
  handles_[host].push_back({id, access, share});
  handle_paths_[id] = host;
  return id;
}

// An unknown id is ignored, so releasing the same one twice does no harm.
void SimFiles::RemoveHandle(int id) {
  auto p = handle_paths_.find(id);
  if (p == handle_paths_.end()) return;
  auto it = handles_.find(p->second);
  if (it != handles_.end()) {
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [id](const Handle& h) { return h.id == id; }), list.end());
    if (list.empty()) handles_.erase(it);
  }
  handle_paths_.erase(p);
}

StreamPtr SimFiles::OpenRead(const std::string& path) {
  if (FaultHit(SimOp::kOpen)) return nullptr;
  return OpenForRead(path, true);
}

// The handle also holds delete access, which OpenRead and OpenWrite streams do not share. It is
// refused while one of them has the file open, and they are refused while it is open.
StreamPtr SimFiles::OpenReadToDelete(const std::string& path) {
  if (FaultHit(SimOp::kOpen)) return nullptr;
  return OpenForRead(path, true, kAccessRead | kAccessDelete);
}

// SetFileInformationByHandle's FileDispositionInfo: refused for a read-only
// file and through a handle opened without delete access.
bool SimFiles::DeleteOpened(Stream& opened) {
  if (FaultHit(SimOp::kDeleteFile)) return false;
  // The cast is unproven until streams_ is found to hold the pointer, so s is not used before
  // that.
  SimFileStream* s = static_cast<SimFileStream*>(&opened);
  if (!streams_.count(s)) return Fail(SimError::kAccessDenied);
  auto p = handle_paths_.find(s->Id());
  if (p == handle_paths_.end()) return Fail(SimError::kAccessDenied);
  const std::string host = p->second;
  bool may_delete = false;
  for (const Handle& h : handles_[host]) may_delete = may_delete || (h.id == s->Id() && (h.access & kAccessDelete));
  if (!may_delete) return Fail(SimError::kAccessDenied);
  if (StoredAttributes(host, false) & kAttrReadOnly) return Fail(SimError::kAccessDenied);
  // Only marks the stream. The file stays in place and readable until the stream is destroyed,
  // which ends in RemoveClosed.
  s->DeleteOnClose(host);
  return true;
}

// When the store refuses, the maps stay as they are, since the file is still there.
void SimFiles::RemoveClosed(const std::string& host) {
  if (!store_->Unlink(host)) return;
  attributes_.erase(host);
  size_t cut = host.rfind('/');
  NoteRemoved(host.substr(0, cut), host.substr(cut + 1));
}

StreamPtr SimFiles::OpenWrite(const std::string& path) {
  if (FaultHit(SimOp::kOpen)) return nullptr;
  return OpenForWrite(path, true);
}

StreamPtr SimFiles::OpenForRead(const std::string& path, bool counted, uint32_t access) {
  Where w = Locate(path);
  if (w.error != SimError::kNone) return Fail(w.error), nullptr;
  if (!w.exists) return Fail(w.Missing()), nullptr;
  if (w.is_dir) return Fail(SimError::kAccessDenied), nullptr;
  if (ShareConflict(w.host, access, kAccessRead)) return Fail(SimError::kSharingViolation), nullptr;
  int fd = store_->Open(w.host, SimStore::Mode::kRead);
  if (fd < 0) return Fail(SimError::kAccessDenied), nullptr;
  // Recorded only after the store has opened the file, so a failed open leaves nothing behind to
  // block others.
  int id = AddHandle(w.host, access, kAccessRead);
  return StreamPtr(new SimFileStream(this, fd, id, false, counted));
}

// CreateFile with CREATE_ALWAYS and FILE_ATTRIBUTE_NORMAL: a read-only file
// is refused, and so is a hidden or system one, since the call does not ask
// for those attributes back.
StreamPtr SimFiles::OpenForWrite(const std::string& path, bool counted) {
  Where w = Locate(path);
  if (w.error != SimError::kNone) return Fail(w.error), nullptr;
  if (w.IsRoot() || w.is_dir) return Fail(SimError::kAccessDenied), nullptr;
  if (!w.exists && !w.parent_ok) return Fail(SimError::kPathNotFound), nullptr;
  if (!w.exists && w.trailing) return Fail(SimError::kInvalidName), nullptr;
  uint32_t access = kAccessRead | kAccessWrite;
  if (w.exists) {
    if (StoredAttributes(w.host, false) & (kAttrReadOnly | kAttrHidden | kAttrSystem))
      return Fail(SimError::kAccessDenied), nullptr;
    if (ShareConflict(w.host, access, kAccessRead)) return Fail(SimError::kSharingViolation), nullptr;
  }
  // All refusals come before this line, because replacing gives up the old contents.
  int fd = store_->Open(w.host, SimStore::Mode::kReplace);
  if (fd < 0) return Fail(errno == ENOSPC ? SimError::kDiskFull : SimError::kAccessDenied), nullptr;
  // A replaced file loses its former attributes, just as a new one starts with archive alone.
  attributes_[w.host] = kAttrArchive;
  if (!w.exists) NoteAdded(w.parent_host, w.parts.back());
  int id = AddHandle(w.host, access, kAccessRead);
  return StreamPtr(new SimFileStream(this, fd, id, true, counted));
}

bool SimFiles::GetAttributes(const std::string& path, uint32_t* attributes) {
  Where w = Locate(path);
  if (w.error != SimError::kNone) return Fail(w.error);
  if (!w.exists) return Fail(w.Missing());
  // NTFS reports a drive root as a hidden system folder.
  *attributes = w.IsRoot() ? (kAttrDirectory | kAttrHidden | kAttrSystem) : StoredAttributes(w.host, w.is_dir);
  return true;
}

// Bits outside kStoredBits are dropped without an error: read-only with directory stores read-only
// alone.
bool SimFiles::SetAttributes(const std::string& path, uint32_t attributes) {
  Where w = Locate(path);
  if (w.error != SimError::kNone) return Fail(w.error);
  if (!w.exists) return Fail(w.Missing());
  if (w.IsRoot()) return Fail(SimError::kAccessDenied);
  // SetFileAttributes cannot make or unmake a reparse point.
  attributes_[w.host] = (attributes & kStoredBits) | (StoredAttributes(w.host, w.is_dir) & kAttrReparsePoint);
  return true;
}

bool SimFiles::CreateFolder(const std::string& path) {
  if (FaultHit(SimOp::kCreateFolder)) return false;
  Where w = Locate(path);
  if (w.error != SimError::kNone) return Fail(w.error);
  if (w.IsRoot()) return Fail(SimError::kAccessDenied);
  if (w.exists) return Fail(SimError::kAlreadyExists);
  if (!w.parent_ok) return Fail(SimError::kPathNotFound);
  if (!store_->MakeFolder(w.host)) return Fail(errno == ENOSPC ? SimError::kDiskFull : SimError::kAccessDenied);
  // A record left from an earlier item at this path must not carry over to the new folder.
  attributes_.erase(w.host);
  NoteAdded(w.parent_host, w.parts.back());
  return true;
}

bool SimFiles::DeleteFile(const std::string& path) {
  if (FaultHit(SimOp::kDeleteFile)) return false;
  Where w = Locate(path);
  if (w.error != SimError::kNone) return Fail(w.error);
  if (!w.exists) return Fail(w.Missing());
  if (w.is_dir) return Fail(SimError::kAccessDenied);
  if (StoredAttributes(w.host, false) & kAttrReadOnly) return Fail(SimError::kAccessDenied);
  // Streams opened here share only read, so any of them blocks the deletion; a HoldOpen that
  // shares delete does not.
  if (ShareConflict(w.host, kAccessDelete, kShareAll)) return Fail(SimError::kSharingViolation);
  if (!store_->Unlink(w.host)) return Fail(SimError::kAccessDenied);
  attributes_.erase(w.host);
  // Takes the name from the host path, not from w.parts, because the cached listings are keyed by
  // the spelling on disk.
  NoteRemoved(w.parent_host, w.host.substr(w.parent_host.size() + 1));
  return true;
}

bool SimFiles::RemoveFolder(const std::string& path) {
  if (FaultHit(SimOp::kRemoveFolder)) return false;
  Where w = Locate(path);
  if (w.error != SimError::kNone) return Fail(w.error);
  if (!w.exists) return Fail(w.Missing());
  if (!w.is_dir) return Fail(SimError::kDirectoryInvalid);
  if (w.IsRoot()) return Fail(SimError::kAccessDenied);
  if (StoredAttributes(w.host, true) & kAttrReadOnly) return Fail(SimError::kAccessDenied);
  // The process holds its current directory open.
  Where cur = Locate(current_);
  // Host paths are compared, so another spelling of the current directory is caught as well. The
  // folders above it are not empty and fail the next check.
  if (cur.exists && cur.host == w.host) return Fail(SimError::kSharingViolation);
  DirCache* cache = ScanDir(w.host);
  if (cache && !cache->names.empty()) return Fail(SimError::kDirNotEmpty);
  // The store has the last word: the folder may hold a name that ScanDir leaves out, and that
  // gives the same error.
  if (!store_->RemoveFolder(w.host))
    return Fail(errno == ENOTEMPTY || errno == EEXIST ? SimError::kDirNotEmpty : SimError::kAccessDenied);
  attributes_.erase(w.host);
  NoteRemoved(w.parent_host, w.host.substr(w.parent_host.size() + 1));
  return true;
}

bool SimFiles::ListFolder(const std::string& folder, std::vector<DirEntry>* entries) {
  entries->clear();
  if (FaultHit(SimOp::kListFolder)) return false;
  // The pattern is folder + "\*.*", so an empty folder is the drive root.
  Where w = Locate(folder + "\\");
  // The added backslash makes Locate answer kInvalidName for a file, so listing "a.txt" reports a
  // path not found.
  if (w.error != SimError::kNone) return Fail(w.error == SimError::kInvalidName ? SimError::kPathNotFound : w.error);
  if (!w.exists || !w.is_dir) return Fail(SimError::kPathNotFound);
  DirCache* cache = ScanDir(w.host);
  if (!cache) return Fail(SimError::kAccessDenied);
  if (!w.IsRoot()) {
    entries->push_back({".", StoredAttributes(w.host, true), 0});
    // With a single component the parent is the drive root, shown here as a plain folder.
    uint32_t parent = w.parts.size() == 1 ? kAttrDirectory : StoredAttributes(w.parent_host, true);
    entries->push_back({"..", parent, 0});
  }
  for (const std::string& name : SortedNames(cache->names)) {
    std::string host = w.host + "/" + name;
    SimStat st;
    if (!store_->LinkStat(host, &st)) continue;
    if (st.link) {
      NoteLink(host);
      continue;
    }
    entries->push_back({name, StoredAttributes(host, st.folder), st.size});
  }
  return true;
}

bool SimFiles::SetCurrentDirectory(const std::string& path) {
  if (FaultHit(SimOp::kChangeFolder)) return false;
  Where w = Locate(path);
  if (w.error != SimError::kNone) return Fail(w.error);
  if (!w.exists) return Fail(w.Missing());
  if (!w.is_dir) return Fail(SimError::kDirectoryInvalid);
  // Always the full form with drive and backslash; Normalize relies on that when it reads the
  // first character and skips three.
  current_ = w.full;
  return true;
}

// "c:\Program Files\readme.txt" gives "c:\PROGRA~1\readme.txt".
std::string SimFiles::ShortPath(const std::string& path) {
  Where w = Locate(path);
  if (w.error != SimError::kNone) return Fail(w.error), std::string();
  if (!w.exists) return Fail(w.Missing()), std::string();
  // The drive letter comes back as it was given.
  bool given = path.size() >= 2 && path[1] == ':';
  std::string out = std::string(1, given ? path[0] : w.drive) + ":";
  std::string host = root_ + "/" + w.drive;
  // Looks each component up again for its spelling on disk. Locate has just found them all, so the
  // result is not tested.
  for (const std::string& part : w.parts) {
    std::string actual;
    SimStat st;
    FindEntry(host, part, &actual, &st);
    host += "/" + actual;
    // A name that is already 8.3 has no other short form and keeps its case.
    out += "\\" + (IsShortName(part) ? part : ShortName(actual));
  }
  if (w.IsRoot() || w.trailing) out += "\\";
  return out;
}

bool SimFiles::FileSize(const std::string& path, uint32_t* size, uint32_t* attributes) {
  // Counted as a folder listing, so faults armed for kListFolder hit this call too.
  if (FaultHit(SimOp::kListFolder)) return false;
  Where w = Locate(path);
  if (w.error != SimError::kNone) return Fail(w.error);
  if (!w.exists) return Fail(w.Missing());
  if (w.is_dir) return Fail(SimError::kFileNotFound);
  *size = static_cast<uint32_t>(w.size & 0xFFFFFFFFu);
  *attributes = StoredAttributes(w.host, false);
  return true;
}

// Empty when the path is bad or nothing is there; last_error_ is left alone.
std::string SimFiles::HostPath(const std::string& path) {
  Where w = Locate(path);
  return w.error == SimError::kNone && w.exists ? w.host : std::string();
}

// Sets only the attribute: Locate walks through such a folder as through any other. SetAttributes
// keeps the bit.
bool SimFiles::MarkReparsePoint(const std::string& path) {
  Where w = Locate(path);
  if (w.error != SimError::kNone || !w.exists || !w.is_dir || w.IsRoot()) return false;
  attributes_[w.host] = (StoredAttributes(w.host, true) & kStoredBits) | kAttrReparsePoint;
  return true;
}

// Makes the drive and every missing folder on the way, from the top down. Each step is located
// afresh, since its parent may have been made only a step before. A file in the way ends it.
bool SimFiles::PutFolder(const std::string& path) {
  Where w;
  if (!Normalize(path, &w) || !AddDrive(w.drive)) return false;
  std::string sofar = std::string(1, w.drive) + ":";
  for (const std::string& part : w.parts) {
    sofar += "\\" + part;
    Where step = Locate(sofar);
    if (step.exists) {
      if (!step.is_dir) return false;
      continue;
    }
    if (!step.parent_ok || !store_->MakeFolder(step.host)) return false;
    NoteAdded(step.parent_host, part);
  }
  return true;
}

// Goes past share modes, attributes and faults, so a file can be set up whatever its state.
bool SimFiles::PutFile(const std::string& path, const std::string& bytes) {
  Where w;
  if (!Normalize(path, &w) || w.IsRoot()) return false;
  std::string folder = std::string(1, w.drive) + ":\\";
  for (size_t i = 0; i + 1 < w.parts.size(); ++i) folder += (i ? "\\" : "") + w.parts[i];
  if (!PutFolder(folder)) return false;
  // Located again, now that the folders above it exist and parent_ok can be true.
  w = Locate(path);
  if (w.error != SimError::kNone || w.is_dir || !w.parent_ok) return false;
  int fd = store_->Open(w.host, SimStore::Mode::kReplace);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = store_->WriteAt(fd, bytes.data() + done, bytes.size() - done, done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  store_->Close(fd);
  // A file that was there before keeps its attributes.
  if (!w.exists) {
    attributes_[w.host] = kAttrArchive;
    NoteAdded(w.parent_host, w.parts.back());
  }
  return done == bytes.size();
}

bool SimFiles::GetFile(const std::string& path, std::string* bytes) {
  Where w = Locate(path);
  if (w.error != SimError::kNone || !w.exists || w.is_dir) return false;
  int fd = store_->Open(w.host, SimStore::Mode::kRead);
  if (fd < 0) return false;
  bytes->clear();
  char buffer[65536];
  ssize_t n;
  while ((n = store_->ReadAt(fd, buffer, sizeof buffer, bytes->size())) > 0)
    bytes->append(buffer, static_cast<size_t>(n));
  store_->Close(fd);
  // The loop ends on 0 at the end of the file or on a negative result after a failure. In the
  // second case *bytes holds only what came before.
  return n == 0;
}

// Enters a handle without opening anything, as if another program had the file open. The id goes
// to ReleaseHold; 0 means that it could not be held.
int SimFiles::HoldOpen(const std::string& path, uint32_t access, uint32_t share) {
  Where w = Locate(path);
  if (w.error != SimError::kNone || !w.exists || w.is_dir) return 0;
  if (ShareConflict(w.host, access, share)) return 0;
  return AddHandle(w.host, access, share);
}

void SimFiles::ReleaseHold(int id) { RemoveHandle(id); }

// The shell's own file access is not a Files call and passes the fault layer by.
bool SimFiles::ReadWholeFile(const std::string& path, std::string* bytes) {
  StreamPtr s = OpenForRead(path, false);
  if (!s) return false;
  int64_t size = s->Size();
  if (size < 0) return false;
  bytes->assign(static_cast<size_t>(size), '\0');
  // An empty file is done here, without a read.
  return size == 0 || s->Read(&(*bytes)[0], size) == size;
}

bool SimFiles::WriteWholeFile(const std::string& path, const std::string& bytes) {
  StreamPtr s = OpenForWrite(path, false);
  return s && WriteAll(*s, bytes);
}

// A folder's record comes before those of its contents. Links are noted and skipped, so the
// recursion stays inside the drive.
void SimFiles::SnapshotFolder(const std::string& host, const std::string& win, std::vector<SimFileRecord>* out) {
  DirCache* cache = ScanDir(host);
  if (!cache) return;
  for (const std::string& name : SortedNames(cache->names)) {
    std::string h = host + "/" + name;
    std::string p = win + (LastCharIs(SimAnsiCodePage(), win, '\\') ? "" : "\\") + name;
    SimStat st;
    if (!store_->LinkStat(h, &st)) continue;
    if (st.link) {
      NoteLink(h);
      continue;
    }
    SimFileRecord r;
    r.path = p;
    r.folder = st.folder;
    r.attributes = StoredAttributes(h, r.folder);
    if (r.folder) {
      out->push_back(r);
      SnapshotFolder(h, p, out);
    } else {
      r.size = st.size;
      r.hash = HashFile(*store_, h);
      out->push_back(r);
    }
  }
}

// Goes through the drives in letter order; a root gets no record of its own.
std::vector<SimFileRecord> SimFiles::Snapshot() {
  std::vector<SimFileRecord> out;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string host = root_ + "/" + d;
    SimStat st;
    if (store_->Stat(host, &st) && st.folder) SnapshotFolder(host, std::string(1, d) + ":\\", &out);
  }
  return out;
}

}  // namespace tessel
