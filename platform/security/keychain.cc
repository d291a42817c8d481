/*
 * Stores generic-password items as individually sealed files under a root folder, one subfolder
 * per access group. An operation takes the instance mutex, then openStore checks the root, locks
 * the lock file and loads the store key, and only then are items read or written. Searches go
 * through findMatches, which has loadGroup open the files of a group and then sorts and filters
 * the decoded items; writes go through writeItem, which seals an item and renames it into place.
 * The private helpers rely on their caller holding mu_, and those that seal or open items also
 * need key_ as loaded by openStore. Process-wide settings (shared instance, root, default group)
 * sit behind a separate mutex, which may be taken while mu_ is held.
 */
#include "platform/security/keychain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"

namespace platform::security {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr char kMagic[4] = {'F', 'Q', 'K', 'C'};
constexpr uint8_t kFormatVersion = 1;
constexpr size_t kKeySize = 32;
// 4 magic bytes, 1 version byte and the 12-byte nonce make 17; the ciphertext and its tag start at
// that offset.
constexpr size_t kHeaderSize = sizeof kMagic + 1 + kGcmNonceSize;
constexpr char kKeyFile[] = "master.key";
constexpr char kLockFile[] = ".lock";
constexpr char kItemSuffix[] = ".item";

// Never destroyed: kit workers still write items while the process exits.
std::mutex& g_sharedMu = *new std::mutex;
std::string& g_sharedRoot = *new std::string;  // empty: the default root
std::shared_ptr<Keychain>& g_shared = *new std::shared_ptr<Keychain>;
// Empty means that the group is worked out from the main bundle.
std::string& g_defaultGroup = *new std::string;

// Call it right after the failing call, before anything else can change errno.
std::string errnoText() { return std::strerror(errno); }

// Makes `path` a folder with mode 0700 (parents as needed). An existing
// folder must be the user's alone (see FileManager::isPrivateItem): anything
// else is refused (notAvailable) and left as it is. *why tells a failure.
KeychainStatus makePrivateDir(const std::string& path, std::string* why) {
  std::error_code ec;
  fs::path p(path);
  // An error in making the parents is not looked at here, because the mkdir below then fails and
  // reports it.
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  // EEXIST goes on to the check below, since the path may be a usable folder, but also a plain
  // file or a link.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = "cannot make " + path + ": " + errnoText();
    return KeychainStatus::ioError;
  }
  if (!foundation::FileManager::isPrivateItem(path, true, why)) {
    *why = "refused the folder " + *why;
    return KeychainStatus::notAvailable;
  }
  struct stat st;
  // Brings an accepted folder to exactly 0700; one found with mode 0750, for example, loses its
  // group access. The umask can also have taken bits from a folder made just above.
  if (::lstat(path.c_str(), &st) == 0 && (st.st_mode & 0777) != 0700) ::chmod(path.c_str(), 0700);
  return KeychainStatus::success;
}

// Item and key files are small; links are never followed.
constexpr uint64_t kMaxFileBytes = 16u << 20;

// Callers look at errno after a false result to tell a missing file (ENOENT) or a link (ELOOP)
// from other failures, so nothing that changes errno may come between the failed read and the
// return.
bool readFile(const std::string& path, Bytes* out) {
  auto bytes = foundation::FileManager::contentsAtPath(path, nullptr, kMaxFileBytes, false);
  if (!bytes) return false;
  out->assign(bytes->begin(), bytes->end());
  std::fill(bytes->begin(), bytes->end(), '\0');
  return true;
}

// write may take only part of the data, so the loop goes on from the first unwritten byte. A
// signal before any byte is written means a retry, while a result of 0 counts as failure, which
// prevents an endless loop. Empty data succeeds without a write.
bool writeAll(int fd, ByteView data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Writes a new 0600 file beside `path` and answers its name, or "" on failure.
std::string writeTemp(const std::string& path, ByteView data) {
  std::string tmp = path + ".tmp-" + hexLower(randomBytes(8));
  // O_EXCL makes the call fail if the name exists, even as a link, so an existing file is not
  // written to.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  // The data is flushed before the caller gives the file its final name, so that the name does not
  // come to stand for contents that have not reached the disk.
  bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  // close stands first in the condition so that the descriptor is closed even after a failed
  // write; its own error counts as a failure too.
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return {};
  }
  return tmp;
}

// Readers see either the old file or the complete new one, because rename replaces the target in
// one step. The temporary file lies in the same folder since rename does not work across file
// systems.
bool writeFileAtomic(const std::string& path, ByteView data) {
  std::string tmp = writeTemp(path, data);
  if (tmp.empty()) return false;
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Finds a free name, so that an earlier file set aside in the same second is not overwritten:
// "x.item.corrupt-1700000000" is followed by "x.item.corrupt-1700000000-1". Such names no longer
// end in ".item", so loadGroup passes over them.
std::string setAsideName(const std::string& path) {
  long seconds = long(std::floor(foundation::nowEpochSeconds()));
  std::string aside = path + ".corrupt-" + std::to_string(seconds);
  for (int i = 1; fs::exists(aside); ++i) {
    aside = path + ".corrupt-" + std::to_string(seconds) + "-" + std::to_string(i);
  }
  return aside;
}

// This text is authenticated with each item but not stored in it. Sealing and opening must build
// it identically; a changed prefix would make the existing item files fail to open.
Bytes aadFor(const std::string& group) {
  return toBytes(std::string("fernquill-keychain/1/") + group);
}

// The keys and value types must stay in step with fromJson. The two byte fields go in as Base64
// because JSON strings hold text, not arbitrary bytes.
json toJson(const KeychainItem& item) {
  return json{{"service", item.service},
              {"account", item.account},
              {"accessGroup", item.accessGroup},
              {"label", item.label},
              {"description", item.description},
              {"comment", item.comment},
              {"generic", base64Encode(item.generic)},
              {"accessible", item.accessible},
              {"data", base64Encode(item.data)},
              {"creationDate", item.creationDate},
              {"modificationDate", item.modificationDate}};
}

// Every field is required and must have the right type. A file that lacks one is treated as
// damaged by loadGroup, so a field added here as required would cause existing items to be set
// aside. On false, *item may be partly filled.
bool fromJson(const json& j, KeychainItem* item) {
  if (!j.is_object()) return false;
  auto text = [&](const char* key, std::string* out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
  };
  auto bytes = [&](const char* key, Bytes* out) {
    std::string b64;
    if (!text(key, &b64)) return false;
    auto decoded = base64Decode(b64);
    if (!decoded) return false;
    *out = std::move(*decoded);
    return true;
  };
  auto number = [&](const char* key, double* out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    *out = it->get<double>();
    return true;
  };
  return text("service", &item->service) && text("account", &item->account) &&
         text("accessGroup", &item->accessGroup) && text("label", &item->label) &&
         text("description", &item->description) && text("comment", &item->comment) &&
         bytes("generic", &item->generic) && text("accessible", &item->accessible) &&
         bytes("data", &item->data) && number("creationDate", &item->creationDate) &&
         number("modificationDate", &item->modificationDate);
}

template <typename T>
bool same(const std::optional<T>& want, const T& have) {
  // An absent value accepts anything, but a present empty value matches only an empty one: account
  // "" does not find account "joe".
  return !want || *want == have;
}

bool matches(const KeychainItem& item, const KeychainAttributes& m) {
  return same(m.service, item.service) && same(m.account, item.account) &&
         same(m.accessGroup, item.accessGroup) && same(m.label, item.label) &&
         same(m.description, item.description) && same(m.comment, item.comment) &&
         same(m.generic, item.generic) && same(m.accessible, item.accessible);
}

// A present value overwrites even when it is empty; an absent one leaves the item's value, which
// for a new item is the default of KeychainItem. The dates are left to the caller.
void apply(const KeychainAttributes& c, KeychainItem* item) {
  if (c.service) item->service = *c.service;
  if (c.account) item->account = *c.account;
  if (c.accessGroup) item->accessGroup = *c.accessGroup;
  if (c.label) item->label = *c.label;
  if (c.description) item->description = *c.description;
  if (c.comment) item->comment = *c.comment;
  if (c.generic) item->generic = *c.generic;
  if (c.accessible) item->accessible = *c.accessible;
  if (c.data) item->data = *c.data;
}

// Holds the store's lock file locked for one operation.
class StoreLock {
 public:
  StoreLock() = default;
  // A copy would unlock and close the same descriptor a second time.
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  ~StoreLock() {
    if (fd >= 0) {
      ::flock(fd, LOCK_UN);
      ::close(fd);
    }
  }
  // Negative while nothing is held; openStore fills it in, and the destructor then releases the
  // lock on whichever path the operation returns.
  int fd = -1;
};

}  // namespace

const char* keychainStatusMessage(KeychainStatus status) {
  switch (status) {
    case KeychainStatus::success: return "success";
    case KeychainStatus::unimplemented: return "function or operation not implemented";
    case KeychainStatus::ioError: return "I/O error";
    case KeychainStatus::param: return "one or more parameters passed to a function were not valid";
    case KeychainStatus::allocate: return "failed to allocate memory";
    case KeychainStatus::notAvailable: return "no keychain is available";
    case KeychainStatus::authFailed: return "authorization/authentication failed";
    case KeychainStatus::duplicateItem: return "the specified item already exists in the keychain";
    case KeychainStatus::itemNotFound: return "the specified item could not be found in the keychain";
    case KeychainStatus::interactionNotAllowed: return "user interaction is not allowed";
    case KeychainStatus::decode: return "unable to decode the provided data";
    case KeychainStatus::missingEntitlement: return "a required entitlement is missing";
  }
  // Reached for a number cast to KeychainStatus that is none of its enumerators.
  return "unknown status";
}

Keychain::Keychain(std::string root, std::string defaultAccessGroup)
    : root_(std::move(root)), ownDefaultGroup_(std::move(defaultAccessGroup)) {}

// The environment is read anew on each call unless a root was set. A relative XDG_DATA_HOME such
// as "data" is passed over in favour of HOME, whereas FQ_KEYCHAIN_HOME is taken as it stands.
std::string Keychain::defaultRoot() {
  {
    std::lock_guard<std::mutex> lock(g_sharedMu);
    if (!g_sharedRoot.empty()) return g_sharedRoot;
  }
  if (const char* env = std::getenv("FQ_KEYCHAIN_HOME"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return std::string(xdg) + "/fernquill-keychain";
  }
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return {};
  return std::string(home) + "/.local/share/fernquill-keychain";
}

std::shared_ptr<Keychain> Keychain::shared() {
  // Must come before the lock below: defaultRoot takes the same mutex, which is not recursive.
  std::string root = defaultRoot();
  std::lock_guard<std::mutex> lock(g_sharedMu);
  // When the root has changed, a new instance replaces the old one. Holders of the old pointer
  // keep working on the old store, and extra groups or a problem handler set on the old instance
  // do not carry over.
  if (!g_shared || g_shared->root() != root) g_shared = std::make_shared<Keychain>(root);
  return g_shared;
}

void Keychain::setSharedRoot(std::string root) {
  std::lock_guard<std::mutex> lock(g_sharedMu);
  g_sharedRoot = std::move(root);
}

void Keychain::setDefaultAccessGroup(std::string group) {
  std::lock_guard<std::mutex> lock(g_sharedMu);
  g_defaultGroup = std::move(group);
}

std::string Keychain::processDefaultAccessGroup() {
  {
    std::lock_guard<std::mutex> lock(g_sharedMu);
    if (!g_defaultGroup.empty()) return g_defaultGroup;
  }
  auto bundle = foundation::Bundle::main();
  // The setting ends in a ".", which is stripped here and put back once when joining: "TEAM." and
  // "com.x" give "TEAM.com.x". A setting made only of dots counts as absent.
  std::string team = bundle->objectForInfoDictionaryKey("AppIdentifierPrefix").string();
  while (!team.empty() && team.back() == '.') team.pop_back();
  if (team.empty()) team = kFallbackTeamIdentifier;
  std::string bundleId = bundle->bundleIdentifier();
  if (bundleId.empty()) bundleId = kFallbackBundleIdentifier;
  return team + "." + bundleId;
}

std::string Keychain::defaultAccessGroup() const {
  return ownDefaultGroup_.empty() ? processDefaultAccessGroup() : ownDefaultGroup_;
}

void Keychain::setAccessGroups(std::vector<std::string> groups) {
  std::lock_guard<std::mutex> lock(mu_);
  extraGroups_ = std::move(groups);
}

// The name becomes a folder directly under the root, so "/" must not occur in it; refusing a
// leading "." also rules out ".", ".." and the lock file's name. The explicit ranges keep the test
// independent of the locale.
bool Keychain::isValidAccessGroup(const std::string& group) {
  if (group.empty() || group.size() > 200 || group[0] == '.') return false;
  return std::all_of(group.begin(), group.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
  });
}

void Keychain::setProblemHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> lock(mu_);
  problemHandler_ = std::move(handler);
}

// Reads problemHandler_ without locking, because the operations that lead here already hold mu_;
// taking it again would deadlock.
void Keychain::report(const std::string& problem) {
  if (problemHandler_) {
    problemHandler_(problem);
  } else {
    foundation::Console::log("keychain: " + problem);
  }
}

std::string Keychain::itemPath(const std::string& group, const std::string& service,
                               const std::string& account) const {
  // The zero byte keeps the two parts apart: service "ab" with account "c" and service "a" with
  // account "bc" would otherwise both hash "abc" and share one file.
  std::string identity = service;
  identity.push_back('\0');
  identity += account;
  return root_ + "/" + group + "/" + hexLower(sha256(view(identity))) + kItemSuffix;
}

// Checks the folder first, then locks, then loads the key, so that no two processes using this
// lock create a key at once. The descriptor is handed to the caller before loadKey runs; if the
// key fails to load, the caller's StoreLock still releases the lock.
KeychainStatus Keychain::openStore(int* lockFd) {
  if (root_.empty()) {
    report("no store folder: HOME is not set (or not absolute); give one with FQ_KEYCHAIN_HOME");
    return KeychainStatus::notAvailable;
  }
  std::string why;
  if (KeychainStatus st = makePrivateDir(root_, &why); st != KeychainStatus::success) {
    report("store " + why);
    return st;
  }
  std::string lockPath = root_ + "/" + kLockFile;
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    report("cannot open " + lockPath + ": " + errnoText());
    return KeychainStatus::ioError;
  }
  // The lock belongs to this open of the file, so it also shuts out another Keychain object in the
  // same process, which mu_ does not. The call blocks until the lock is free and is retried after
  // a signal.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return KeychainStatus::ioError;
    }
  }
  *lockFd = fd;
  return loadKey();
}

// Runs for each operation that opens the store, so a key replaced by another process is picked up.
// A missing or wrong-sized key file leads to a new key; other read errors end the operation,
// because a fresh key could not open the existing items.
KeychainStatus Keychain::loadKey() {
  std::string path = root_ + "/" + kKeyFile;
  Bytes key;
  std::string why;
  struct stat st;
  // A key someone else could have planted or changed is never used.
  if (::lstat(path.c_str(), &st) == 0 && !foundation::FileManager::isPrivateItem(path, false, &why)) {
    report("refused the store key " + why);
    return KeychainStatus::notAvailable;
  }
  if (readFile(path, &key)) {
    if (key.size() == kKeySize) {
      key_ = std::move(key);
      return KeychainStatus::success;
    }
    // Moving the damaged file away frees its name, which the link below needs in order to succeed.
    std::string aside = setAsideName(path);
    ::rename(path.c_str(), aside.c_str());
    report("store key " + path + " is damaged; set aside as " + aside +
           " and replaced, items sealed with it no longer open");
  } else if (errno != ENOENT) {
    report("cannot read " + path + ": " + errnoText());
    return KeychainStatus::ioError;
  }
  key = randomBytes(kKeySize);
  if (key.size() != kKeySize) return KeychainStatus::allocate;
  // The key is written in full under a temporary name first, so the final name never shows a
  // partial key.
  std::string tmp = writeTemp(path, key);
  if (tmp.empty()) {
    report("cannot write " + path + ": " + errnoText());
    return KeychainStatus::ioError;
  }
  // link() never replaces a key that another writer made meanwhile.
  int rc = ::link(tmp.c_str(), path.c_str());
  // Saved because the unlink that follows may change errno.
  int linkErrno = errno;
  ::unlink(tmp.c_str());
  if (rc != 0) {
    // Another writer's key came first, so that one is adopted, after the same ownership and size
    // checks, and the key generated here is dropped.
    if (linkErrno == EEXIST && foundation::FileManager::isPrivateItem(path, false) &&
        readFile(path, &key) && key.size() == kKeySize) {
      key_ = std::move(key);
      return KeychainStatus::success;
    }
    report("cannot install " + path);
    return KeychainStatus::ioError;
  }
  key_ = std::move(key);
  return KeychainStatus::success;
}

std::vector<std::string> Keychain::searchGroups(const KeychainAttributes& match) const {
  // A named group is the only one searched; the extra groups do not widen such a query.
  if (match.accessGroup) return {*match.accessGroup};
  std::vector<std::string> groups{defaultAccessGroup()};
  for (const auto& g : extraGroups_) {
    // Invalid extra groups are skipped silently, and repeats are dropped so that an item is not
    // returned twice. The default group is not checked here; findMatches answers param if it is
    // invalid.
    if (isValidAccessGroup(g) && std::find(groups.begin(), groups.end(), g) == groups.end()) {
      groups.push_back(g);
    }
  }
  return groups;
}

KeychainStatus Keychain::loadGroup(const std::string& group, std::vector<Located>* out) {
  std::string dir = root_ + "/" + group;
  std::error_code ec;
  std::string why;
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return KeychainStatus::success;  // no items yet
  if (!foundation::FileManager::isPrivateItem(dir, true, &why)) {
    report("refused the group folder " + why);
    return KeychainStatus::notAvailable;
  }
  // The names are collected before any file is handled, since setting a file aside renames it
  // within the folder being listed.
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    // ".item" has 5 characters, so a name needs at least one more in front. Temporary files
    // ("….item.tmp-…") and files set aside do not end in the suffix and are left out.
    if (name.size() > 5 && name.ends_with(kItemSuffix)) paths.push_back(entry.path().string());
  }
  if (ec) {
    report("cannot list " + dir + ": " + ec.message());
    return KeychainStatus::ioError;
  }
  Bytes aad = aadFor(group);
  for (const std::string& path : paths) {
    Bytes file;
    // A link in place of an item is set aside like a damaged item.
    if (!readFile(path, &file) && errno != ELOOP) {
      // The file went away between the listing and the read, so it is simply no longer an item.
      if (errno == ENOENT) continue;
      report("cannot read " + path + ": " + errnoText());
      return KeychainStatus::ioError;
    }
    KeychainItem item;
    // The length test comes first because the next two read the first 5 bytes. 17 header bytes and
    // a 16-byte tag make 33 the smallest length accepted. For a link, `file` is still empty here
    // and fails this test.
    bool ok = file.size() >= kHeaderSize + kGcmTagSize &&
              std::equal(kMagic, kMagic + sizeof kMagic, file.begin()) &&
              file[sizeof kMagic] == kFormatVersion;
    if (ok) {
      ByteView all(file);
      auto plain = aesGcmOpen(key_, all.subspan(sizeof kMagic + 1, kGcmNonceSize), aad,
                              all.subspan(kHeaderSize));
      ok = plain.has_value();
      if (ok) {
        // With exceptions switched off, a parse error gives a discarded value instead of a throw.
        json j = json::parse(plain->begin(), plain->end(), nullptr, false);
        // The contents must also belong to this file name, so an item copied to another name
        // within its group is rejected. Paths are compared as text: `dir` and itemPath must go on
        // spelling root and group the same way, or good items would be set aside.
        ok = !j.is_discarded() && fromJson(j, &item) && item.accessGroup == group &&
             itemPath(group, item.service, item.account) == path;
      }
    }
    // Even a plain search can therefore rename files, for instance items sealed with a store key
    // that has since been replaced. The load goes on, so one bad file does not fail the whole
    // search.
    if (!ok) {
      std::string aside = setAsideName(path);
      if (::rename(path.c_str(), aside.c_str()) == 0) {
        report("item file " + path + " does not open; set aside as " + aside);
      } else {
        report("item file " + path + " does not open and cannot be set aside: " + errnoText());
      }
      continue;
    }
    out->push_back(Located{std::move(item), path});
  }
  return KeychainStatus::success;
}

namespace {
// The attributes that identify an item: service, account and group.
KeychainAttributes identityOf(const KeychainItem& item) {
  KeychainAttributes identity;
  identity.service = item.service;
  identity.account = item.account;
  // Naming the group also limits findMatches to that one folder.
  identity.accessGroup = item.accessGroup;
  return identity;
}
}  // namespace

// Adds matches to *out group by group, the default group first when the query names none. Creation
// order holds within a group, not across groups. A failure in one group ends the search, and *out
// may by then hold matches from earlier groups.
KeychainStatus Keychain::findMatches(const KeychainAttributes& match, std::vector<Located>* out) {
  for (const std::string& group : searchGroups(match)) {
    if (!isValidAccessGroup(group)) return KeychainStatus::param;
    std::vector<Located> items;
    KeychainStatus st = loadGroup(group, &items);
    if (st != KeychainStatus::success) return st;
    std::sort(items.begin(), items.end(), [](const Located& a, const Located& b) {
      if (a.item.creationDate != b.item.creationDate) {
        return a.item.creationDate < b.item.creationDate;
      }
      // Items created at the same moment are ordered by path, which keeps the order, and so the
      // choice of a single match, the same from call to call.
      return a.path < b.path;
    });
    for (auto& located : items) {
      if (matches(located.item, match)) out->push_back(std::move(located));
    }
  }
  return KeychainStatus::success;
}

KeychainStatus Keychain::writeItem(const KeychainItem& item) {
  std::string dir = root_ + "/" + item.accessGroup;
  std::string why;
  if (KeychainStatus st = makePrivateDir(dir, &why); st != KeychainStatus::success) {
    report(why);
    return st;
  }
  std::string plain = toJson(item).dump();
  // A new nonce for each write, also when an item is rewritten: GCM loses its protection if a
  // nonce is used twice with the same key.
  Bytes nonce = randomBytes(kGcmNonceSize);
  if (nonce.size() != kGcmNonceSize) return KeychainStatus::allocate;
  auto sealed = aesGcmSeal(key_, nonce, aadFor(item.accessGroup), view(plain));
  std::fill(plain.begin(), plain.end(), '\0');
  if (!sealed) return KeychainStatus::allocate;
  // The order magic, version, nonce, sealed data is what loadGroup takes apart by fixed offsets; a
  // change of layout needs a new version number.
  Bytes file(kMagic, kMagic + sizeof kMagic);
  file.push_back(kFormatVersion);
  file.insert(file.end(), nonce.begin(), nonce.end());
  file.insert(file.end(), sealed->begin(), sealed->end());
  std::string path = itemPath(item.accessGroup, item.service, item.account);
  if (!writeFileAtomic(path, file)) {
    report("cannot write " + path + ": " + errnoText());
    return KeychainStatus::ioError;
  }
  return KeychainStatus::success;
}

KeychainStatus Keychain::add(const KeychainAttributes& attrs, KeychainItem* added) {
  std::lock_guard<std::mutex> lock(mu_);
  KeychainItem item;
  apply(attrs, &item);
  // Only an absent group is replaced by the default; a present but empty one fails the check below
  // with param.
  if (!attrs.accessGroup) item.accessGroup = defaultAccessGroup();
  if (!isValidAccessGroup(item.accessGroup)) return KeychainStatus::param;
  // Declared after the mutex guard, so the file lock is released before mu_.
  StoreLock store;
  KeychainStatus st = openStore(&store.fd);
  if (st != KeychainStatus::success) return st;
  std::vector<Located> existing;
  st = findMatches(identityOf(item), &existing);
  if (st != KeychainStatus::success) return st;
  if (!existing.empty()) return KeychainStatus::duplicateItem;
  item.creationDate = item.modificationDate = foundation::nowEpochSeconds();
  st = writeItem(item);
  // *added is left untouched on failure.
  if (st == KeychainStatus::success && added) *added = item;
  return st;
}

KeychainStatus Keychain::copyMatching(const KeychainQuery& query,
                                      std::vector<KeychainItem>* results) {
  std::lock_guard<std::mutex> lock(mu_);
  // Cleared before any check, so a failed call leaves no results from an earlier one.
  if (results) results->clear();
  if (query.match.accessGroup && !isValidAccessGroup(*query.match.accessGroup)) {
    return KeychainStatus::param;
  }
  StoreLock store;
  KeychainStatus st = openStore(&store.fd);
  if (st != KeychainStatus::success) return st;
  std::vector<Located> found;
  st = findMatches(query.match, &found);
  if (st != KeychainStatus::success) return st;
  if (found.empty()) return KeychainStatus::itemNotFound;
  // `found` is not empty here, so this can only shorten it, keeping the first match.
  if (query.limit == MatchLimit::one) found.resize(1);
  // Without a results vector the call is a test for existence.
  if (!results) return KeychainStatus::success;
  for (auto& located : found) {
    KeychainItem out;
    if (query.returnAttributes) out = located.item;
    // Copying the attributes brought the secret along; it is removed here and put back only if the
    // query asks for data. With returnData alone, the other fields keep their defaults, so service
    // is "" whatever the item holds.
    out.data.clear();
    if (query.returnData) out.data = std::move(located.item.data);
    results->push_back(std::move(out));
  }
  return KeychainStatus::success;
}

KeychainStatus Keychain::copyMatchingOne(const KeychainQuery& query, KeychainItem* result) {
  KeychainQuery one = query;
  one.limit = MatchLimit::one;
  std::vector<KeychainItem> results;
  KeychainStatus st = copyMatching(one, &results);
  // front() is valid because copyMatching answers success with a results vector only after putting
  // at least one item in it.
  if (st == KeychainStatus::success && result) *result = std::move(results.front());
  return st;
}

KeychainStatus Keychain::update(const KeychainAttributes& query,
                                const KeychainAttributes& changes) {
  std::lock_guard<std::mutex> lock(mu_);
  if (query.accessGroup && !isValidAccessGroup(*query.accessGroup)) return KeychainStatus::param;
  if (changes.accessGroup && !isValidAccessGroup(*changes.accessGroup)) {
    return KeychainStatus::param;
  }
  StoreLock store;
  KeychainStatus st = openStore(&store.fd);
  if (st != KeychainStatus::success) return st;
  std::vector<Located> found;
  st = findMatches(query, &found);
  if (st != KeychainStatus::success) return st;
  if (found.empty()) return KeychainStatus::itemNotFound;

  // Work out every new item first, so that a collision changes nothing.
  double now = foundation::nowEpochSeconds();
  std::vector<KeychainItem> updated;
  std::vector<std::string> newPaths;
  for (const auto& located : found) {
    KeychainItem item = located.item;
    apply(changes, &item);
    // Set for every match, even when `changes` is empty.
    item.modificationDate = now;
    std::string path = itemPath(item.accessGroup, item.service, item.account);
    // Two matches would end up as one item: with accounts "a" and "b" both changed to "c", the
    // second yields the path already noted for the first.
    if (std::find(newPaths.begin(), newPaths.end(), path) != newPaths.end()) {
      return KeychainStatus::duplicateItem;
    }
    if (path != located.path) {
      bool movedAway = std::any_of(found.begin(), found.end(),
                                   [&](const Located& other) { return other.path == path; });
      // A target path held by another match is not looked up here, because that match gets its own
      // turn in this loop. If "a" and "b" both match and the account becomes "b", "a" passes here,
      // and "b" then meets the same path in the check above.
      if (!movedAway) {
        std::vector<Located> clash;
        st = findMatches(identityOf(item), &clash);
        if (st != KeychainStatus::success) return st;
        if (!clash.empty()) return KeychainStatus::duplicateItem;
      }
    }
    newPaths.push_back(path);
    updated.push_back(std::move(item));
  }
  // New files are written before old ones are deleted, so a moved item's old file is still there
  // if a write fails.
  for (size_t i = 0; i < updated.size(); ++i) {
    st = writeItem(updated[i]);
    if (st != KeychainStatus::success) return st;
  }
  for (const auto& located : found) {
    // An item that kept its identity was rewritten in place; its path is among the new ones and
    // must not be deleted.
    if (std::find(newPaths.begin(), newPaths.end(), located.path) == newPaths.end()) {
      ::unlink(located.path.c_str());
    }
  }
  return KeychainStatus::success;
}

KeychainStatus Keychain::remove(const KeychainAttributes& query) {
  std::lock_guard<std::mutex> lock(mu_);
  if (query.accessGroup && !isValidAccessGroup(*query.accessGroup)) return KeychainStatus::param;
  StoreLock store;
  KeychainStatus st = openStore(&store.fd);
  if (st != KeychainStatus::success) return st;
  std::vector<Located> found;
  st = findMatches(query, &found);
  if (st != KeychainStatus::success) return st;
  if (found.empty()) return KeychainStatus::itemNotFound;
  for (const auto& located : found) {
    // A file that is already gone counts as deleted. Another error stops the loop, and matches
    // deleted before it stay deleted.
    if (::unlink(located.path.c_str()) != 0 && errno != ENOENT) {
      report("cannot delete " + located.path + ": " + errnoText());
      return KeychainStatus::ioError;
    }
  }
  return KeychainStatus::success;
}

}  // namespace platform::security
