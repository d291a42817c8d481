// The application's sandbox: one home folder holding Documents, Library
// (with Preferences and Caches) and tmp.
#pragma once

#include <string>

namespace platform::foundation {

class Sandbox {
 public:
  // The home folder, without a trailing "/". Chosen on first use from
  // FERNQUILL_HOME, else $XDG_DATA_HOME/fernquill, else ~/.local/share/fernquill.
  static std::string home();
  // Makes `path` the home folder and creates its folders. Thread-safe, but
  // meant for start-up and tests. Answers false when the folders cannot be made.
  static bool setHome(const std::string& path);
  // Creates the folders of the current home (mode 0700 for the home).
  static bool createFolders();

  // Folders without a trailing "/".
  static std::string documentsPath();    // home/Documents
  static std::string libraryPath();      // home/Library
  static std::string preferencesPath();  // home/Library/Preferences
  static std::string cachesPath();       // home/Library/Caches
  static std::string tmpPath();          // home/tmp

  // The same with a trailing "/", where callers append names directly.
  static std::string documentsDir() { return documentsPath() + "/"; }
  static std::string libraryDir() { return libraryPath() + "/"; }
  static std::string cachesDir() { return cachesPath() + "/"; }
  static std::string tmpDir() { return tmpPath() + "/"; }

  // The default home described at home(), ignoring any setHome.
  static std::string defaultHome();
};

}  // namespace platform::foundation
