/*
 * Opens resource folders, reads Info.plist once at construction, and answers lookups of files and
 * translated texts. File lookups probe the disk on every call, while strings files are parsed on
 * first use and cached per bundle under that bundle's own mutex. The main bundle, its explicit
 * path and the language list are process-wide state behind a separate mutex, so a change of
 * languages applies from the next lookup. A text lookup goes from
 * localizedStringForKey_value_table through stringsTable to parsePlist or StringsParser.
 */
#include "platform/foundation/bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"

#ifndef FQ_SOURCE_ROOT
#define FQ_SOURCE_ROOT "."
#endif

namespace platform::foundation {

namespace {

// 16 * 1,048,576 = 16,777,216 bytes, passed to contentsAtPath by stringsTable.
constexpr uint64_t kMaxStringsFileBytes = 16u << 20;

// The main bundle's state is never destroyed: threads that outlive main()
// may still ask for the main bundle while the process exits.
struct MainBundleState {
  std::mutex mu;
  std::shared_ptr<Bundle> main;
  std::string path;  // explicit path, or empty
  std::vector<std::string> languages = {"zh-Hans", "en"};
};
MainBundleState& mainState() {
  static MainBundleState* s = new MainBundleState;
  return *s;
}

// Follows symbolic links and is true for folders too; a failing stat for whatever reason counts as
// absent.
bool exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

bool isDirectory(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string programFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length must come from n.
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string locateMainBundle() {
  std::string beside = programFolder() + "/resources";
  if (exists(beside + "/Info.plist")) return beside;
  return std::string(FQ_SOURCE_ROOT) + "/resources";
}

// Encodes one code point, six bits per trailing byte: 0x4E2D takes the three-byte branch and gives
// E4 B8 AD. Surrogates must be ruled out by the caller, as token does.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One-pass parser over a view, so the text must outlive it. i_ is the next unread byte, and error_
// is set just for an unclosed comment, which then takes precedence over the "expected" messages.
class StringsParser {
 public:
  explicit StringsParser(std::string_view t) : t_(t) {}

  Dictionary parse(std::string* error) {
    Dictionary out;
    if (t_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;  // byte order mark
    for (;;) {
      if (!skip()) break;
      if (i_ >= t_.size()) break;
      // token moves i_ even when it fails, so the start of the entry is saved to report a bad key
      // there.
      size_t at = i_;
      std::string key, value;
      if (!token(key)) return fault(out, error, "a key", at);
      if (!skip() || i_ >= t_.size() || t_[i_] != '=') return fault(out, error, "'='", i_);
      ++i_;
      // For `"a" = ;` token stops without moving at the semicolon, giving "expected a value at
      // byte 6".
      if (!skip() || !token(value)) return fault(out, error, "a value", i_);
      if (!skip() || i_ >= t_.size() || t_[i_] != ';') return fault(out, error, "';'", i_);
      ++i_;
      // Reached only after the semicolon, so an entry cut off earlier leaves nothing in the
      // result.
      out.set(std::move(key), Value(std::move(value)));
    }
    // skip also ends the loop when a comment between entries is unclosed; error_ tells that apart
    // from a normal end. It is non-empty here, which is why fault can take a null `expected`.
    if (!error_.empty()) return fault(out, error, nullptr, i_);
    if (error) error->clear();
    return out;
  }

 private:
  Dictionary fault(Dictionary& out, std::string* error, const char* expected, size_t at) {
    if (error) {
      *error = !error_.empty() ? error_
                               : std::string("expected ") + expected + " at byte " + std::to_string(at);
    }
    // `out` is a reference, so without the move the whole dictionary would be copied.
    return std::move(out);
  }

  // Skips white space and comments; false on an unclosed comment.
  bool skip() {
    while (i_ < t_.size()) {
      char c = t_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++i_;
      } else if (t_.substr(i_, 2) == "//") {
        while (i_ < t_.size() && t_[i_] != '\n') ++i_;
      } else if (t_.substr(i_, 2) == "/*") {
        size_t end = t_.find("*/", i_ + 2);
        if (end == std::string_view::npos) {
          error_ = "unclosed comment at byte " + std::to_string(i_);
          i_ = t_.size();
          return false;
        }
        i_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  static bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == '/' || c == ':' || c == '-';
  }

  // Reads exactly four hex digits, high digit first, and leaves i_ behind them; fewer than four
  // remaining bytes fail before anything is read.
  bool hex4(uint32_t& out) {
    if (i_ + 4 > t_.size()) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      char c = t_[i_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  bool token(std::string& out) {
    if (i_ >= t_.size()) return false;
    if (t_[i_] != '"') {
      size_t start = i_;
      while (i_ < t_.size() && isWordChar(t_[i_])) ++i_;
      out.assign(t_.substr(start, i_ - start));
      // A bare word needs at least one character, whereas the quoted form "" is a valid empty
      // text.
      return !out.empty();
    }
    ++i_;
    while (i_ < t_.size()) {
      char c = t_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (i_ >= t_.size()) return false;
      char e = t_[i_++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'u':
        case 'U': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t lo;
            if (t_.substr(i_, 2) != "\\u" && t_.substr(i_, 2) != "\\U") return false;
            i_ += 2;
            if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low surrogate without a high one before it is no character and has no valid UTF-8
            // form.
            return false;
          }
          appendUtf8(out, cp);
          break;
        }
        default: out.push_back(e);  // unknown escapes stand for the character
      }
    }
    return false;  // unterminated
  }

  std::string_view t_;
  size_t i_ = 0;
  std::string error_;
};

// An empty b adds no slash, so an empty sub-folder yields the bundle folder itself.
std::string joinPath(std::string_view a, std::string_view b) {
  std::string out(a);
  if (!b.empty()) {
    out.push_back('/');
    out.append(b);
  }
  return out;
}

}  // namespace

Dictionary parseStringsFile(std::string_view text, std::string* error) {
  return StringsParser(text).parse(error);
}

Bundle::Bundle(std::string path) : path_(std::move(path)) {
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  std::string infoPath = path_ + "/Info.plist";
  // A missing Info.plist is normal: info_ stays an empty dictionary, infoError_ stays empty and
  // nothing is logged.
  if (!exists(infoPath)) return;
  PlistResult r = readPlistFile(infoPath);
  if (!r.ok()) {
    infoError_ = r.error;
  } else if (!r.value.isDictionary()) {
    infoError_ = infoPath + " does not hold a dictionary";
  } else {
    info_ = r.value;
    return;
  }
  Console::logf("bundle info unreadable: %s", infoError_.c_str());
}

std::shared_ptr<Bundle> Bundle::main() {
  MainBundleState& s = mainState();
  std::lock_guard<std::mutex> lock(s.mu);
  // Built under the lock, so threads racing on the first call get the same instance. The Bundle
  // constructor must therefore not use mainState, whose mutex is not recursive.
  if (!s.main) s.main = std::make_shared<Bundle>(s.path.empty() ? locateMainBundle() : s.path);
  return s.main;
}

void Bundle::setMainBundlePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mainState().mu);
  mainState().path = path;
  // Dropping the cached bundle makes the next main() call build one from the new path.
  mainState().main.reset();
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path) {
  if (path.empty() || !isDirectory(path)) return nullptr;
  return std::make_shared<Bundle>(path);
}

void Bundle::setPreferredLocalizations(std::vector<std::string> languages) {
  std::lock_guard<std::mutex> lock(mainState().mu);
  mainState().languages = std::move(languages);
}

std::vector<std::string> Bundle::preferredLocalizations() {
  std::lock_guard<std::mutex> lock(mainState().mu);
  // Returns a copy, so callers can walk the list and touch the disk without holding the lock.
  return mainState().languages;
}

std::string Bundle::pathForResource_ofType(std::string_view name, std::string_view type) const {
  return pathForResource_ofType_inDirectory(name, type, {});
}

std::string Bundle::pathForResource_ofType_inDirectory(std::string_view name, std::string_view type,
                                                       std::string_view directory) const {
  if (name.empty()) return {};
  std::string file(name);
  if (!type.empty()) {
    // Accepts "png" and ".png" alike; name "icon" becomes "icon.png" with either.
    if (type.front() != '.') file.push_back('.');
    file.append(type);
  }
  std::string base = joinPath(path_, directory);
  std::string direct = base + "/" + file;
  // A file directly in the folder wins over localised ones, the reverse of the order used for
  // texts.
  if (exists(direct)) return direct;
  std::vector<std::string> langs = preferredLocalizations();
  langs.push_back("Base");
  for (const std::string& lang : langs) {
    std::string p = base + "/" + lang + ".lproj/" + file;
    if (exists(p)) return p;
  }
  return {};
}

// Lists one folder level without looking into .lproj folders; sub-folders whose names match are
// included. An iteration error ends the walk and keeps what was found, so a missing folder gives
// an empty list.
std::vector<std::string> Bundle::pathsForResourcesOfType_inDirectory(
    std::string_view type, std::string_view directory) const {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::string suffix;
  if (!type.empty() && type.front() != '.') suffix.push_back('.');
  suffix.append(type);
  std::error_code ec;
  for (fs::directory_iterator it(joinPath(path_, directory), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The strict size test leaves out a file named just ".png" when the type is "png"; with an
    // empty type each entry passes.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      out.push_back(it->path().string());
    }
  }
  // directory_iterator promises no order, so sorting is what makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// Returns null when the file is absent or unreadable. The pointer stays valid as long as the
// bundle, because tables_ owns the dictionary and entries are never replaced or removed.
const Dictionary* Bundle::stringsTable(const std::string& file) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = tables_.find(file);
  if (it != tables_.end()) return it->second.get();
  std::shared_ptr<Dictionary> table;
  std::string why;
  std::optional<std::string> bytes;
  // Checking existence first keeps absent files quiet, since most languages need not supply each
  // table.
  if (exists(file) && !(bytes = FileManager::contentsAtPath(file, &why, kMaxStringsFileBytes))) {
    Console::logf("strings file unreadable: %s", why.c_str());
  }
  if (bytes) {
    const std::string& text = *bytes;
    table = std::make_shared<Dictionary>();
    if (text.rfind("<?xml", 0) == 0 || text.rfind("bplist", 0) == 0) {
      PlistResult r = parsePlist(text.data(), text.size());
      if (r.ok() && r.value.isDictionary()) {
        *table = r.value.dictionaryItems();
      } else {
        Console::logf("strings file %s unreadable: %s", file.c_str(),
                      r.ok() ? "not a dictionary" : r.error.c_str());
      }
    } else {
      std::string error;
      *table = parseStringsFile(text, &error);
      if (!error.empty()) {
        Console::logf("strings file %s: %s", file.c_str(), error.c_str());
      }
    }
  }
  // Null results are cached as well, so a missing file is probed once per bundle; one that appears
  // later is not seen by this instance.
  tables_[file] = table;
  return table.get();
}

std::string Bundle::localizedStringForKey_value_table(std::string_view key, std::string_view value,
                                                      std::string_view table) const {
  std::string file = std::string(table.empty() ? "Localizable" : table) + ".strings";
  std::vector<std::string> langs = preferredLocalizations();
  langs.push_back("Base");
  std::vector<std::string> candidates;
  for (const std::string& lang : langs) candidates.push_back(path_ + "/" + lang + ".lproj/" + file);
  // With the default languages the order is zh-Hans.lproj, en.lproj, Base.lproj, then the bundle
  // folder.
  candidates.push_back(path_ + "/" + file);
  for (const std::string& c : candidates) {
    if (const Dictionary* d = stringsTable(c)) {
      // A missing key or a value that is not a string moves on to the next candidate, so languages
      // fall back key by key, not file by file.
      if (const Value* v = d->find(key); v && v->isString()) return v->string();
    }
  }
  return std::string(value.empty() ? key : value);
}

}  // namespace platform::foundation
