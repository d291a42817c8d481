// The application's sandbox: one home folder holding Documents, Library
// (with Preferences and Caches) and tmp.
#pragma once

#include <string>

namespace platform::foundation {

class Sandbox {
 public:
  // The home folder, without a trailing "/". Chosen on first use from
  // FERNQUILL_HOME, else $XDG_DATA_HOME/fernquill, else ~/.local/share/fernquill.
  // When none of them gives one (HOME unset), the process stops with a
  // message: there is no folder to fall back to.
  static std::string home();
  // Makes `path` the home folder and creates its folders. Thread-safe, but
  // meant for start-up and tests. Answers false, with lastError() and a log
  // line saying why, when path is empty or the folders cannot be made.
  static bool setHome(const std::string& path);
  // Creates the folders of the current home. A new home is made 0700; an
  // existing one is refused (reported, not changed) unless it is a folder, not
  // a symbolic link, owned by the user and writable by no one else.
  static bool createFolders();
  // Why the last setHome or createFolders failed; "" after a success.
  static std::string lastError();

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

  // The default home described at home(), ignoring any setHome; "" when
  // there is none (HOME unset or not absolute).
  static std::string defaultHome();
};

}  // namespace platform::foundation
