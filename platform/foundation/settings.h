// The settings of the application bundle: every host, key, secret and fixed
// word the system reads by name.
//
// Sources, read on first use (and again after reload()):
//   <main bundle>/Info.plist     non-secret settings (and the CFBundle* keys)
//   secrets file                 secrets: FERNQUILL_SECRETS if set, else the
//                                path given to setSecretsPath, else
//                                <main bundle>/Secrets.plist (test values)
//   overrides                    override() from tests, applySetOption() for
//                                the program's "--set KEY=VALUE" options
//
// Lookup of KEY (first found wins):
//   1. an override of KEY
//   2. KEY.prod or KEY.test, as chosen by setProduction (override, then file)
//   3. KEY.env<N> for the environment number N (override, then file)
//   4. KEY in the files
// A name that already carries a variant ("FERNQUILL_HOST.prod") is read as
// it is, so code that must use one variant names it.
// Texts in the files may refer to other settings as "${OTHER_KEY}"; the
// reference is replaced by OTHER_KEY's value, looked up as above (so an
// override of OTHER_KEY is followed). Override values are taken literally.
//
// Secrets (the keys of the secrets file and the names listed in isSecret) are
// never logged: describeForLog masks them.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

namespace platform::foundation {

class Settings {
 public:
  // The production/test switch, decided once at start. Until set it follows
  // the bundle: production unless "Offline Debug" is true.
  static void setProduction(bool production);
  static bool isProduction();
  // The environment number of the ".env<N>" variants (default 1).
  static void setEnvironment(int environment);
  static int environment();

  // The value of key as looked up above; null when there is none.
  static Value valueForKey(std::string_view key);
  static bool has(std::string_view key) { return !valueForKey(key).isNull(); }
  // Lenient typed readers on valueForKey ("" / 0 / false when absent).
  static std::string stringForKey(std::string_view key);
  static int64_t integerForKey(std::string_view key);
  static double doubleForKey(std::string_view key);
  static bool boolForKey(std::string_view key);
  // Data as stored; a text (from an override) gives its bytes.
  static Bytes dataForKey(std::string_view key);

  // Test and program overrides. An override value replaces every file value
  // of that exact name; clearOverrides removes all of them.
  static void override(const std::string& key, Value value);
  static void removeOverride(const std::string& key);
  static void clearOverrides();
  // Applies "KEY=VALUE" (the argument of a "--set" option) as a text
  // override. Answers false and sets *error for a text without "=" or an empty key.
  static bool applySetOption(std::string_view keyEqualsValue, std::string* error = nullptr);
  // Consumes every "--set KEY=VALUE" and "--set=KEY=VALUE" of argv and
  // answers the other arguments (argv[0] included) in order. On a bad or
  // missing operand answers false with *error set.
  static bool applyCommandLine(int argc, const char* const* argv, std::vector<std::string>* rest,
                               std::string* error = nullptr);

  // Uses another secrets file (deployment); "" goes back to the default.
  static void setSecretsPath(const std::string& path);
  // Re-reads the files of the current main bundle (after Bundle::setMainBundlePath).
  static void reload();
  // Moves on with every change that may alter what a key reads (overrides,
  // the production switch, the environment, the files): a reader that keeps
  // values reads them again when it differs from the one it read them at.
  static uint64_t generation();

  // True for a secret: a key of the secrets file, or a name the settings
  // catalogue calls secret (with or without a variant suffix).
  static bool isSecret(std::string_view key);
  // Every key of the files (variant names as stored), sorted.
  static std::vector<std::string> allKeys();
  // "KEY = value" lines of every setting in effect, secrets as "<secret>".
  static std::string describeForLog();
  // Problems found while reading the files ("" when none).
  static std::string loadErrors();

  // Back to the state at start: no overrides, the production switch following
  // the bundle, environment 1, the default secrets file, files re-read (tests).
  static void resetForTesting();
};

}  // namespace platform::foundation
