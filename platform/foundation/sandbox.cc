/*
 * Picks the home folder lazily from the environment and keeps it, with the last error, in two
 * globals behind one mutex. The path methods all go through home(), which takes that mutex itself,
 * so no caller may hold it while building a path. setHome stores the new home first and then calls
 * createFolders, because createFolders reads the home back through home().
 */
#include "platform/foundation/sandbox.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/console.h"
#include "platform/foundation/files.h"

namespace platform::foundation {

namespace {
constexpr char kNoHome[] =
    "no home folder: HOME is not set (or not absolute); give one with --home or FERNQUILL_HOME";

// Never destroyed: threads still running while the process exits build
// sandbox paths.
std::mutex& g_mu = *new std::mutex;
std::string& g_home = *new std::string;   // empty until chosen
std::string& g_error = *new std::string;  // of the last setHome / createFolders

void setLastError(const std::string& error) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_error = error;
}

// defaultHome runs under the lock, so threads racing for the first use agree on one home. An empty
// answer is not kept: the next call asks the environment again.
std::string chosenHome() {
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_home.empty()) g_home = Sandbox::defaultHome();
  return g_home;
}
}  // namespace

std::string Sandbox::defaultHome() {
  if (const char* env = std::getenv("FERNQUILL_HOME"); env && *env) return env;
  // Relative values are ignored, as the base directory convention says.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return std::string(xdg) + "/fernquill";
  }
  const char* user = std::getenv("HOME");
  if (!user || *user != '/') return {};
  return std::string(user) + "/.local/share/fernquill";
}

std::string Sandbox::home() {
  std::string home = chosenHome();
  if (home.empty()) {
    // Paths under an empty home would lie in the file system's root.
    Console::log("sandbox: " + std::string(kNoHome));
    std::abort();
  }
  return home;
}

bool Sandbox::setHome(const std::string& path) {
  std::string clean = path;
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  // A lone "/" keeps its one character, so it is not refused here, while "/a//" has become "/a".
  if (clean.empty()) {
    setLastError(kNoHome);
    Console::log("sandbox: " + std::string(kNoHome));
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_home = clean;
  }
  return createFolders();
}

bool Sandbox::createFolders() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string root = home();
  fs::path parent = fs::path(root).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  // A new home is made private; an existing one must already be the user's alone.
  std::string why;
  // mkdir answers "new or existing" in a single step, and EEXIST is no failure yet. Both cases
  // then pass through isPrivateItem, so a folder that was already there is checked before its mode
  // is changed below.
  if ((::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) ||
      !FileManager::isPrivateItem(root, true, &why)) {
    // When mkdir itself failed, isPrivateItem was not called and why is still empty, so errno
    // supplies the reason.
    if (why.empty()) why = "cannot create " + root + ": " + std::strerror(errno);
    setLastError("home folder refused: " + why);
    Console::log("sandbox: home folder refused: " + why);
    return false;
  }
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace, ec);
  for (const std::string& dir : {documentsPath(), preferencesPath(), cachesPath(), tmpPath()}) {
    fs::create_directories(dir, ec);
    if (ec) {
      setLastError("cannot create " + dir + ": " + ec.message());
      return false;
    }
  }
  setLastError("");
  return true;
}

std::string Sandbox::lastError() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_error;
}

std::string Sandbox::documentsPath() { return home() + "/Documents"; }
std::string Sandbox::libraryPath() { return home() + "/Library"; }
std::string Sandbox::preferencesPath() { return home() + "/Library/Preferences"; }
std::string Sandbox::cachesPath() { return home() + "/Library/Caches"; }
std::string Sandbox::tmpPath() { return home() + "/tmp"; }

}  // namespace platform::foundation
