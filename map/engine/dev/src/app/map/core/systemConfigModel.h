// The map kit's small settings file, Documents + "kestuplist/
// config_kestumapsdk.plist": one dictionary, of which the kit uses the
// installed resource-pack version "respackversion". Each write replaces the
// whole file with the one entry written. Thread-safe: every operation holds
// the model's lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

class systemConfigModel {
 public:
  // The shared model, made on first use (which creates the folder and, when
  // missing, the file with its defaults, marked as excluded from backup).
  static std::shared_ptr<systemConfigModel> getInstance();
  // Lets the shared model go; the next getInstance makes a new one.
  static void releaseInstance();

  // The key's value read anew from the file as a float; 0 when absent or
  // unreadable.
  float getStringValuebyKey(const std::string& key);
  // Writes {key: value} as the whole file, atomically. False when it could
  // not be written.
  bool setStringValue_byKey(const std::string& value, const std::string& key);
  // Writes {"respackversion": 0.0}.
  bool setDefaultSettingConfig();

  const std::string& path() const { return path_; }

  systemConfigModel();

 private:
  std::mutex lock_;
  std::string path_;
};
