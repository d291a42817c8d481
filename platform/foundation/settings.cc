/*
 * Answers lookups from one process-wide State guarded by a mutex, and fills it from the bundle and
 * the secrets file on first use. Helpers ending in Locked expect the caller to hold that mutex and
 * call one another freely; the public methods that need it take it themselves, so calling them
 * with it held would deadlock. Changes also move an atomic counter that readers can poll without
 * the lock. setSecretsPath and reload read nothing: they clear the loaded flag and leave the
 * reading to the next lookup.
 */
#include "platform/foundation/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/plist.h"

namespace platform::foundation {

namespace {

// Names that are secrets wherever their value comes from.
const char* const kSecretNames[] = {
    "FQ_TOKEN_SEPARATOR",        "FQ_CHECKIN_TOKEN_WORD",   "FQ_UPLOAD_TOKEN_WORD",
    "PEXO_APP_KEY",              "PEXO_DEVICE_ID_ENCRYPT_KEY", "PEXO_DEVICE_ID_ENCRYPT_KEY_DEFAULT",
    "PEXO_WEIBO_APP_KEY",        "PEXO_WEIBO_APP_SECRET",   "PEXO_FALLBACK_AES_KEY",
    "PEXO_VOICE_AES_KEY",        "PEXO_DI_AES_KEY",         "PEXO_SHARE_AES_KEY",
    "PEXO_SHARE_AES_IV",         "MAP_FCRYPT_KEY",          "MAP_FCRYPT_TOKEN_CONSTANT",
    "MAP_FCRYPT_ADDITIVE_TABLE", "MAP_KIT_KEY",             "MAP_CLOUD_AK",
    "KS_API_KEY",                "KS_GEOCODER_AK",          "KS_WEIBO_APP_KEY",
    "MOBSTAT_APP_KEY",           "KPUSH_API_KEY",           "KPUSH_VCODE_CONSTANT",
};

// Ends settings that refer to each other in a circle, such as A = "${B}" with B = "${A}".
// References found at depths 0 to 7 are followed; one found at depth 8 adds an error and is
// replaced by nothing.
constexpr int kMaxReferenceDepth = 8;

struct State {
  std::mutex mu;
  bool loaded = false;
  Value info = Value::dictionary();
  Value secrets = Value::dictionary();
  Dictionary overrides;
  // Empty until setProduction is called; until then productionLocked asks the bundle each time, so
  // a reload can change the answer.
  std::optional<bool> production;
  int environment = 1;
  std::string secretsPath;
  std::string errors;
  // Moves on every change that may alter a lookup.
  std::atomic<uint64_t> generation{1};
};

// Never destroyed: threads that outlive main() (the network thread among
// them) may still read settings while the process exits.
State& state() {
  static State* s = new State;
  return *s;
}

std::string defaultSecretsPath(const Bundle& bundle) {
  if (const char* env = std::getenv("FERNQUILL_SECRETS"); env && *env) return env;
  return bundle.bundlePath() + "/Secrets.plist";
}

void loadLocked(State& s) {
  if (s.loaded) return;
  // Set before the files are read, so a failed read is not tried again on every lookup. reload,
  // setSecretsPath and resetForTesting clear it.
  s.loaded = true;
  s.errors.clear();
  std::shared_ptr<Bundle> bundle = Bundle::main();
  s.info = bundle->infoDictionary();
  if (!bundle->infoError().empty()) s.errors += bundle->infoError() + "";
  std::string path = s.secretsPath.empty() ? defaultSecretsPath(*bundle) : s.secretsPath;
  PlistResult r = readPlistFile(path);
  if (r.ok() && r.value.isDictionary()) {
    s.secrets = r.value;
    struct stat st {};
    bool deployed = path != bundle->bundlePath() + "/Secrets.plist";
    // 077 masks the group and other permission bits: mode 0644 leaves 044 and is logged, 0600
    // leaves 0. This is just a message, since the secrets have been taken over already.
    if (deployed && ::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
      Console::logf("secrets file %s is readable by other users", path.c_str());
    }
  } else {
    // A file that cannot be read, or holds something else, replaces earlier secrets with an empty
    // dictionary. Lookups then go on with the overrides and Info.plist.
    s.secrets = Value::dictionary();
    std::string why = r.ok() ? path + " does not hold a dictionary" : r.error;
    s.errors += why + "";
    Console::logf("secrets unavailable: %s", why.c_str());
  }
}

// "HOST.prod", "HOST.test" and "HOST.env12" have a suffix. "HOST.env" fails for lack of digits,
// and "HOST.environment" because letters follow "env".
bool hasVariantSuffix(std::string_view key) {
  size_t dot = key.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view suffix = key.substr(dot + 1);
  if (suffix == "prod" || suffix == "test") return true;
  return suffix.size() > 3 && suffix.substr(0, 3) == "env" &&
         std::all_of(suffix.begin() + 3, suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view baseName(std::string_view key) {
  return hasVariantSuffix(key) ? key.substr(0, key.rfind('.')) : key;
}

bool productionLocked(State& s) {
  if (s.production) return *s.production;
  // Reads the bundle's dictionary directly. Going through lookupLocked would never end, as that
  // calls this function to choose a variant.
  return !s.info["Offline Debug"].boolValue();
}

Value lookupLocked(State& s, std::string_view key, int depth);

// Replaces "${NAME}" references in a text from the files.
Value expandLocked(State& s, const Value& v, int depth) {
  if (!v.isString() || v.string().find("${") == std::string::npos) return v;
  const std::string& t = v.string();
  std::string out;
  size_t i = 0;
  while (i < t.size()) {
    size_t open = t.find("${", i);
    size_t close = open == std::string::npos ? std::string::npos : t.find('}', open + 2);
    if (close == std::string::npos) {
      // No complete reference is left, so the rest is copied as it stands, including a "${" that
      // is never closed.
      out.append(t, i, std::string::npos);
      break;
    }
    out.append(t, i, open - i);
    std::string name = t.substr(open + 2, close - open - 2);
    if (depth >= kMaxReferenceDepth) {
      s.errors += "setting reference ${" + name + "} nests too deep";
    } else {
      // Uses lookupLocked rather than exactLocked, so "${HOST}" can be filled from HOST.prod or
      // HOST.env1.
      out.append(lookupLocked(s, name, depth + 1).stringValue());
    }
    // Goes on behind the brace in the source text. The inserted value is not scanned again; its
    // own lookup has expanded it.
    i = close + 1;
  }
  return Value(std::move(out));
}

// One exact name: override, then secrets file, then Info.plist.
Value exactLocked(State& s, std::string_view name, int depth) {
  if (const Value* o = s.overrides.find(name)) return *o;
  if (const Value* v = s.secrets.dictionaryItems().find(name)) return expandLocked(s, *v, depth);
  if (const Value* v = s.info.dictionaryItems().find(name)) return expandLocked(s, *v, depth);
  return Value();
}

Value lookupLocked(State& s, std::string_view key, int depth) {
  loadLocked(s);
  if (hasVariantSuffix(key)) return exactLocked(s, key, depth);
  std::string k(key);
  // Must come before the variants, or a KEY.prod in the files would beat an override of plain KEY.
  if (const Value* o = s.overrides.find(k)) return *o;
  const std::string variants[] = {
      k + (productionLocked(s) ? ".prod" : ".test"),
      k + ".env" + std::to_string(s.environment),
  };
  for (const std::string& name : variants) {
    Value v = exactLocked(s, name, depth);
    if (!v.isNull()) return v;
  }
  return exactLocked(s, k, depth);
}

}  // namespace

void Settings::setProduction(bool production) {
  std::lock_guard<std::mutex> lock(state().mu);
  // The counter moves before the value, but both under the lock. A reader that sees the new number
  // and then looks a key up waits for the lock and so gets the new value.
  ++state().generation;
  state().production = production;
}

bool Settings::isProduction() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  loadLocked(s);
  return productionLocked(s);
}

void Settings::setEnvironment(int environment) {
  std::lock_guard<std::mutex> lock(state().mu);
  ++state().generation;
  state().environment = environment;
}

uint64_t Settings::generation() { return state().generation.load(); }

int Settings::environment() {
  std::lock_guard<std::mutex> lock(state().mu);
  return state().environment;
}

Value Settings::valueForKey(std::string_view key) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  return lookupLocked(s, key, 0).copy();
}

std::string Settings::stringForKey(std::string_view key) { return valueForKey(key).stringValue(); }
int64_t Settings::integerForKey(std::string_view key) { return valueForKey(key).integerValue(); }
double Settings::doubleForKey(std::string_view key) { return valueForKey(key).doubleValue(); }
bool Settings::boolForKey(std::string_view key) { return valueForKey(key).boolValue(); }

Bytes Settings::dataForKey(std::string_view key) {
  Value v = valueForKey(key);
  if (v.isData()) return v.bytes();
  const std::string& t = v.string();
  return Bytes(t.begin(), t.end());
}

void Settings::override(const std::string& key, Value value) {
  std::lock_guard<std::mutex> lock(state().mu);
  ++state().generation;
  // A null is not stored: exactLocked returns whatever override it finds, so a stored null would
  // hide the value in the files.
  if (value.isNull()) {
    state().overrides.remove(key);
  } else {
    state().overrides.set(key, value.copy());
  }
}

void Settings::removeOverride(const std::string& key) {
  std::lock_guard<std::mutex> lock(state().mu);
  ++state().generation;
  state().overrides.remove(key);
}

void Settings::clearOverrides() {
  std::lock_guard<std::mutex> lock(state().mu);
  ++state().generation;
  state().overrides.clear();
}

bool Settings::applySetOption(std::string_view keyEqualsValue, std::string* error) {
  // The first "=" splits, so "KEY=a=b" sets KEY to "a=b", and "KEY=" sets it to an empty text.
  size_t eq = keyEqualsValue.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    if (error) *error = "--set needs KEY=VALUE, got \"" + std::string(keyEqualsValue) + "\"";
    return false;
  }
  override(std::string(keyEqualsValue.substr(0, eq)), Value(keyEqualsValue.substr(eq + 1)));
  if (error) error->clear();
  return true;
}

// Options take effect as they are met, so those before a bad one stay applied when this answers
// false. rest is written on success alone, and may be null.
bool Settings::applyCommandLine(int argc, const char* const* argv, std::vector<std::string>* rest,
                                std::string* error) {
  std::vector<std::string> others;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    if (i > 0 && arg == "--set") {
      if (i + 1 >= argc) {
        if (error) *error = "--set needs KEY=VALUE";
        return false;
      }
      // The operand is taken whatever it looks like, even when it begins with "--", and ++i keeps
      // the loop from seeing it again.
      if (!applySetOption(argv[++i], error)) return false;
    } else if (i > 0 && arg.substr(0, 6) == "--set=") {
      if (!applySetOption(arg.substr(6), error)) return false;
    } else {
      others.emplace_back(arg);
    }
  }
  if (rest) *rest = std::move(others);
  if (error) error->clear();
  return true;
}

void Settings::setSecretsPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(state().mu);
  ++state().generation;
  state().secretsPath = path;
  state().loaded = false;
}

void Settings::reload() {
  std::lock_guard<std::mutex> lock(state().mu);
  ++state().generation;
  state().loaded = false;
}

bool Settings::isSecret(std::string_view key) {
  // Comparing without the suffix makes a secret's variants secret too. If the file holds just
  // TOKEN.prod, then TOKEN and TOKEN.test are also masked. The fixed names are tried first because
  // they need neither the lock nor the files.
  std::string_view base = baseName(key);
  for (const char* name : kSecretNames) {
    if (base == name) return true;
  }
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  loadLocked(s);
  const Dictionary& d = s.secrets.dictionaryItems();
  if (d.contains(key)) return true;
  for (const auto& [k, v] : d) {
    if (baseName(k) == base) return true;
  }
  return false;
}

std::vector<std::string> Settings::allKeys() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  loadLocked(s);
  // The set merges names found in both files and gives the sorted order.
  std::set<std::string> keys;
  for (const auto& [k, v] : s.info.dictionaryItems()) keys.insert(k);
  for (const auto& [k, v] : s.secrets.dictionaryItems()) keys.insert(k);
  return std::vector<std::string>(keys.begin(), keys.end());
}

std::string Settings::describeForLog() {
  std::vector<std::string> keys = allKeys();
  {
    // The lock is held in short stretches here because allKeys and isSecret take it themselves.
    std::lock_guard<std::mutex> lock(state().mu);
    for (const auto& [k, v] : state().overrides) {
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
  }
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (const std::string& k : keys) {
    out += k + " = ";
    if (isSecret(k)) {
      out += "<secret>";
    } else {
      State& s = state();
      std::lock_guard<std::mutex> lock(s.mu);
      // An exact lookup shows each stored name with its own value. lookupLocked would print the
      // winning variant's value beside the plain name.
      Value v = exactLocked(s, k, 0);
      out += v.isString() ? v.string() : v.description();
    }
    out += "";
  }
  return out;
}

void Settings::resetForTesting() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  ++state().generation;
  s.overrides.clear();
  s.production.reset();
  s.environment = 1;
  s.secretsPath.clear();
  s.loaded = false;
}

std::string Settings::loadErrors() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mu);
  loadLocked(s);
  return s.errors;
}

}  // namespace platform::foundation
