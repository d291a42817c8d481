// User defaults: the application's small persistent preferences.
//
// One plist file per defaults object, a dictionary of plist values; the
// standard object's file is "<Library/Preferences>/<bundle id>.plist" of the
// sandbox. Every change is written to the file at once (atomically), so a
// value set survives a crash or restart of the program; synchronize() retries
// a write that failed and re-reads nothing.
//
// A file that exists but cannot be read as a dictionary plist is reported on
// standard error and moved aside to "<file>.corrupt-<time>" (kept for
// inspection); the defaults then start empty. lastError() says what happened.
//
// Values are copied in and out (a dictionary read from the defaults is the
// caller's own), and may only be values a plist can hold: the null object (or
// a container holding one), texts with NUL characters or invalid UTF-8 are
// refused. Setting a null value removes the key.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace platform::foundation {

class UserDefaults {
 public:
  // The application's defaults (created on first use under the sandbox of
  // that moment).
  static std::shared_ptr<UserDefaults> standard();
  // Drops the standard object so that the next standard() reads its file
  // again (tests, or after Sandbox::setHome). Holders of the old one keep it.
  static void resetStandard();

  // Defaults kept in the file at `path` (read now).
  explicit UserDefaults(std::string path);

  const std::string& path() const { return path_; }

  // The stored value, or the registered default, or null.
  Value objectForKey(std::string_view key) const;
  // Texts as stored; numbers as their decimal text; "" otherwise.
  std::string stringForKey(std::string_view key) const;
  // Numbers and texts read leniently; 0 / false otherwise.
  int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  bool boolForKey(std::string_view key) const;
  // The value when of that kind, else null.
  Value dataForKey(std::string_view key) const;
  Value arrayForKey(std::string_view key) const;
  Value dictionaryForKey(std::string_view key) const;

  // Stores a copy of value (null removes the key). Answers false when the
  // value has no plist form; the defaults are then unchanged.
  bool setObject_forKey(const Value& value, std::string_view key);
  bool setInteger_forKey(int64_t value, std::string_view key) { return setObject_forKey(Value(value), key); }
  bool setDouble_forKey(double value, std::string_view key) { return setObject_forKey(Value(value), key); }
  bool setBool_forKey(bool value, std::string_view key) { return setObject_forKey(Value(value), key); }
  void removeObjectForKey(std::string_view key);

  // Values answered for keys that were never set (not written to the file).
  void registerDefaults(const Value& dictionary);

  // Writes pending changes; answers true when the file holds every change.
  bool synchronize();

  // Every stored key and value (registered defaults below them).
  Value dictionaryRepresentation() const;

  // What went wrong last ("" when nothing): unreadable file set aside, failed write.
  std::string lastError() const;

  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

 private:
  void load();
  bool saveLocked();

  const std::string path_;
  mutable std::mutex mu_;
  Value values_ = Value::dictionary();
  Value registered_ = Value::dictionary();
  bool dirty_ = false;
  std::string lastError_;
};

}  // namespace platform::foundation
