/*
 * Keeps preferences in memory as two dictionaries, stored values and registered defaults, and
 * mirrors the stored one to a plist file. Construction loads the file; afterwards each effective
 * change marks the object dirty and saves while mu_ is still held. Typed getters all go through
 * objectForKey, which prefers a stored value over a registered one. A failed save leaves dirty_
 * set, so a later change or synchronize() writes the whole dictionary again.
 */
#include "platform/foundation/user_defaults.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/sandbox.h"

namespace platform::foundation {

namespace {

// Never destroyed: threads still running while the process exits use them.
std::mutex& g_standardMu = *new std::mutex;
std::shared_ptr<UserDefaults>& g_standard = *new std::shared_ptr<UserDefaults>;

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  std::lock_guard<std::mutex> lock(g_standardMu);
  if (!g_standard) {
    std::string id = Bundle::main()->bundleIdentifier();
    // The identifier becomes a file name, so one that is empty or contains a slash, which would
    // name another directory, is replaced by a fixed name.
    if (id.empty() || id.find('/') != std::string::npos) id = "fernquill";
    g_standard = std::make_shared<UserDefaults>(Sandbox::preferencesPath() + "/" + id + ".plist");
  }
  return g_standard;
}

void UserDefaults::resetStandard() {
  std::lock_guard<std::mutex> lock(g_standardMu);
  g_standard.reset();
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

void UserDefaults::load() {
  std::lock_guard<std::mutex> lock(mu_);
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return;  // nothing stored yet
  PlistResult r = readPlistFile(path_);
  if (r.ok() && r.value.isDictionary()) {
    values_ = r.value;
    return;
  }
  std::string why = r.ok() ? "the file does not hold a dictionary" : r.error;
  // The unreadable file is moved before anything can be saved; otherwise the first change would
  // overwrite it.
  std::string aside = setAsideCorruptFile(path_);
  lastError_ = "user defaults " + path_ + " unreadable (" + why + "); " +
               (aside.empty() ? "could not be moved aside" : "moved to " + aside);
  Console::logf("%s", lastError_.c_str());
}

Value UserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mu_);
  // v refers into values_, so the copy must be made before the lock is released. The copy is deep
  // because containers share their storage between Values.
  const Value& v = values_[key];
  return (v.isNull() ? registered_[key] : v).copy();
}

std::string UserDefaults::stringForKey(std::string_view key) const {
  Value v = objectForKey(key);
  return v.isString() || v.isNumber() ? v.stringValue() : std::string();
}

int64_t UserDefaults::integerForKey(std::string_view key) const { return objectForKey(key).integerValue(); }
double UserDefaults::doubleForKey(std::string_view key) const { return objectForKey(key).doubleValue(); }
bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).boolValue(); }

Value UserDefaults::dataForKey(std::string_view key) const {
  Value v = objectForKey(key);
  return v.isData() ? v : Value();
}

Value UserDefaults::arrayForKey(std::string_view key) const {
  Value v = objectForKey(key);
  return v.isArray() ? v : Value();
}

Value UserDefaults::dictionaryForKey(std::string_view key) const {
  Value v = objectForKey(key);
  return v.isDictionary() ? v : Value();
}

bool UserDefaults::setObject_forKey(const Value& value, std::string_view key) {
  if (value.isNull()) {
    // Called without holding mu_, since removeObjectForKey locks it itself and the mutex is not
    // recursive.
    removeObjectForKey(key);
    return true;
  }
  // A value the file cannot hold would block every later save.
  std::string why;
  // A trial encoding whose bytes are discarded; only an empty result matters. It runs before the
  // lock is taken, so other threads are not held up by it.
  if (writePlist(value, PlistFormat::Binary, &why).empty()) {
    std::lock_guard<std::mutex> lock(mu_);
    lastError_ = "user defaults refused the value for key " + std::string(key) + ": " + why;
    return false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  values_.set(std::string(key), value.copy());
  dirty_ = true;
  saveLocked();
  // True means the value was accepted in memory. A failed write shows in lastError() and in
  // synchronize().
  return true;
}

void UserDefaults::removeObjectForKey(std::string_view key) {
  std::lock_guard<std::mutex> lock(mu_);
  // An absent key causes no write. Once a stored key is gone, its registered default, if there is
  // one, is answered again.
  if (!values_.remove(key)) return;
  dirty_ = true;
  saveLocked();
}

void UserDefaults::registerDefaults(const Value& dictionary) {
  std::lock_guard<std::mutex> lock(mu_);
  // Merges into earlier registrations: a repeated key takes the new value, other keys stay.
  for (const auto& [k, v] : dictionary.dictionaryItems()) registered_.set(k, v.copy());
}

bool UserDefaults::synchronize() {
  std::lock_guard<std::mutex> lock(mu_);
  return !dirty_ || saveLocked();
}

// The caller must hold mu_.
bool UserDefaults::saveLocked() {
  std::string error;
  std::error_code ec;
  // The error code is not examined, because a missing directory makes the write below fail and
  // that error is reported.
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  if (!writePlistFile(path_, values_, PlistFormat::Binary, &error, 0600)) {
    lastError_ = "user defaults not saved: " + error;
    Console::logf("%s", lastError_.c_str());
    return false;
  }
  dirty_ = false;
  return true;
}

Value UserDefaults::dictionaryRepresentation() const {
  std::lock_guard<std::mutex> lock(mu_);
  Value out = registered_.copy();
  // Stored values go in second so that they replace registered ones with the same key.
  for (const auto& [k, v] : values_.dictionaryItems()) out.set(k, v.copy());
  return out;
}

std::string UserDefaults::lastError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lastError_;
}

}  // namespace platform::foundation
